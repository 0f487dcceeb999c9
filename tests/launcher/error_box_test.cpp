// The error box on Linux: which tool shows it, with what arguments, and the
// line on standard error. Stub tools first in PATH record how they were run.
#include "platform/error_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder whose bin directory becomes the whole PATH.
// show_error_box can therefore find only the stub tools the test writes there. TearDown puts the
// saved PATH back and deletes the folder.
class ErrorBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the test's name, so two tests of this suite never share stubs or a
    // calls file. remove_all first clears anything an earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("error-box-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    const char* path = std::getenv("PATH");
    // getenv returns null when PATH is unset. The empty string is then saved, so TearDown sets
    // PATH to empty rather than leaving it unset.
    oldPath_ = path ? path : "";
    // Only the stubs and the shell they need.
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // A tool that writes its name and each argument on a line of its own.
  void stub(const std::string& name) {
    // All stubs append to one shared calls file: first the tool's name, then one line per
    // argument. A row's expected vector is therefore the name followed by the arguments in order.
    const fs::path file = dir_ / "bin" / name;
    std::ofstream(file) << "#!/bin/sh\n{ echo \"" << name
                        << "\"; for a in \"$@\"; do echo \"$a\"; done; } >> \""
                        << (dir_ / "calls").string() << "\"\n";
    // Mode 0755 sets the execute bit, so the script can be run as a program found through PATH.
    chmod(file.c_str(), 0755);
  }
  // If no tool ran, the calls file does not exist and the stream reads nothing, giving the empty
  // vector the "none" row expects.
  std::vector<std::string> calls() const {
    std::ifstream in(dir_ / "calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::string oldPath_;
};

const char kText[] = "The launcher backend failed to start.";

TEST_F(ErrorBox, FirstToolThatStartsShowsIt) {
  const struct {
    const char* name;
    std::vector<std::string> stubs;
    std::vector<std::string> expected;
  } rows[] = {
      {"zenity first",
       {"zenity", "kdialog", "xmessage"},
       {"zenity", "--error", "--no-markup", "--title=Tolvane Launcher",
        std::string("--text=") + kText}},
      {"kdialog without zenity",
       {"kdialog", "xmessage"},
       {"kdialog", "--title", "Tolvane Launcher", "--error", kText}},
      {"xmessage last", {"xmessage"}, {"xmessage", "-center", "-title", "Tolvane Launcher", kText}},
      {"none: only the line", {}, {}},
  };
  // Each row starts from an empty bin and no calls file, so stubs and records from the previous
  // row cannot leak in. For example, "kdialog without zenity" has only kdialog and xmessage
  // present.
  for (const auto& r : rows) {
    fs::remove_all(dir_ / "bin");
    fs::create_directories(dir_ / "bin");
    fs::remove(dir_ / "calls");
    for (const std::string& s : r.stubs) stub(s);
    ::testing::internal::CaptureStderr();
    platform::show_error_box("Tolvane Launcher", kText);
    // In every row, even one where a tool shows the box, the text also goes to standard error with
    // a trailing newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(kText) + "\n") << r.name;
    // Only one tool may record a call. With zenity, kdialog and xmessage all stubbed, calls holds
    // just zenity's five lines.
    EXPECT_EQ(calls(), r.expected) << r.name;
  }
}

// The text mixes markup and shell characters. The stub echoes "$a" quoted, so the last recorded
// line matches only if the text arrived as one unsplit argument after the --text= prefix.
TEST_F(ErrorBox, TextReachesTheToolAsOneArgument) {
  stub("zenity");
  ::testing::internal::CaptureStderr();
  platform::show_error_box("Tolvane Launcher", "a <b> & \"c\" $HOME");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls().back(), "--text=a <b> & \"c\" $HOME");
}

}  // namespace
