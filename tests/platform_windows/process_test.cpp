// Child processes on Windows, with a small program standing in for java.exe
// in a folder whose name holds spaces. Every wait is for a condition (a
// line, the end of a stream, the end of the process); none is for a time.
#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::Child;
using platform::OutputPipe;
using platform_test::TempFolder;

// A new fixture is built for each test: SetUp copies echo_child.exe into folder_ as java.exe, and
// start() launches that copy with a mode word as its first argument, followed by that mode's own
// arguments.
class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is built from parts holding spaces and parentheses, so every spawn in these tests
    // goes through a program path that needs quoting.
    java_ = folder_ / L"Java Runtime (x64)" / "bin" / "java.exe";
    fs::create_directories(java_.parent_path());
    fs::copy_file(platform_test::program_folder() / "echo_child.exe", java_);
  }

  // An empty working_dir means folder_. A failed spawn is recorded with its error text but does
  // not stop the test here, so the caller gets null and must ASSERT_TRUE before using the child.
  std::unique_ptr<Child> start(std::vector<std::string> args, fs::path working_dir = {}) {
    platform::SpawnResult spawned =
        platform::spawn_child({java_, std::move(args), working_dir.empty() ? folder_.path() : working_dir});
    EXPECT_TRUE(spawned.child) << spawned.error;
    return std::move(spawned.child);
  }

  // Every line of the stream up to its end.
  static std::vector<std::string> lines(std::unique_ptr<OutputPipe> pipe) {
    std::vector<std::string> out;
    std::string line;
    OutputPipe::Read r;
    while ((r = pipe->read_line(line)) == OutputPipe::Read::Line) out.push_back(line);
    EXPECT_EQ(r, OutputPipe::Read::End);
    return out;
  }

  // Gives two lowercase hex digits per byte, high nibble first: a space (0x20) gives "20" and 0xff
  // gives "ff". Arguments holding tabs, newlines or quotes then come back as one plain line each,
  // which lines() can split safely.
  static std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }

  // Holds the copied java.exe and is the working folder start() uses when none is given.
  TempFolder folder_;
  fs::path java_;
};

TEST_F(Process, ArgumentsArriveWhole) {
  // Empty strings, embedded quotes, runs of backslashes before a quote or at the end, and shell
  // metacharacters are the cases where joining arguments into one command line and splitting it
  // again can lose or change bytes.
  const std::vector<std::string> args = {
      "plain",
      "",
      "with space",
      "tab\there",
      "two\nlines",
      "quote\"inside",
      "\"",
      "\"\"",
      "trailing\\",
      "C:\\Program Files\\trailing\\",
      "\\\\server\\share\\",
      "back\\\\\"quote",
      "\\\"",
      "-Djava.library.path=C:\\Users\\A B\\natives",
      "%PATH% ^&|<> !x!",
      "ünïcødé ✓ 🎮",
  };
  // The first argument selects the child's mode; every argument after it is reported back.
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), args.begin(), args.end());
  std::unique_ptr<Child> child = start(command);
  ASSERT_TRUE(child);

  std::vector<std::string> expected;
  // Each argument is expected twice, once after "crt " and once after "shell ", with all "crt "
  // lines first and in argument order. For example, "plain" must come back as "crt 706c61696e\n".
  for (const char* splitter : {"crt ", "shell "})
    for (const std::string& a : args) expected.push_back(splitter + hex(a) + "\n");
  EXPECT_EQ(lines(child->take_stdout()), expected);
  EXPECT_EQ(child->wait(), 0);
}

TEST_F(Process, LinesKeepTheirEndingsAndTheLastUnendedLine) {
  std::unique_ptr<Child> child = start({"lines"});
  ASSERT_TRUE(child);
  // Line endings come back as written. "\r\n" is not turned into "\n", an empty line keeps its
  // ending, and the final "last", which has no ending, is still returned as a line before End.
  const std::vector<std::string> out = {"one\r\n", "\r\n", "two\n", "last"};
  EXPECT_EQ(lines(child->take_stdout()), out);
  // Standard error is a pipe of its own, read here only after standard output has ended.
  EXPECT_EQ(lines(child->take_stderr()), std::vector<std::string>{"problem\r\n"});
  EXPECT_EQ(child->wait(), 0);
}

TEST_F(Process, LinesHaveNoLengthLimit) {
  // One line of 300000 characters plus its newline must arrive as a single string, not cut at any
  // buffer size.
  std::unique_ptr<Child> child = start({"long", "300000"});
  ASSERT_TRUE(child);
  EXPECT_EQ(lines(child->take_stdout()), std::vector<std::string>{std::string(300000, 'x') + "\n"});
  EXPECT_EQ(child->wait(), 0);
}

TEST_F(Process, PipesAreHandedOutOnce) {
  std::unique_ptr<Child> child = start({"exit", "0"});
  ASSERT_TRUE(child);
  // id() has a value while the child runs. Each take_ call hands its pipe over on the first call
  // and returns null on any later call.
  EXPECT_TRUE(child->id().has_value());
  EXPECT_TRUE(child->take_stdout());
  EXPECT_FALSE(child->take_stdout());
  EXPECT_TRUE(child->take_stderr());
  EXPECT_FALSE(child->take_stderr());
  EXPECT_EQ(child->wait(), 0);
}

TEST_F(Process, ExitCodesAreSigned32BitNumbers) {
  // Values above 255 and negative values check that the whole signed 32-bit code comes back, not
  // only its low byte.
  const int32_t codes[] = {0, 1, 42, 255, 256, -1, -1073741819 /* an access violation */};
  for (int32_t code : codes) {
    std::unique_ptr<Child> child = start({"exit", std::to_string(code)});
    ASSERT_TRUE(child);
    // wait_or_wake reports Exited first. A later wait must still return the same code, so
    // collecting after that wait is allowed.
    EXPECT_EQ(child->wait_or_wake(), Child::Waited::Exited) << code;
    EXPECT_EQ(child->wait(), code);
  }
}

TEST_F(Process, KillEndsTheChildAndReachesNothingAfterItIsCollected) {
  std::unique_ptr<Child> child = start({"block"});
  ASSERT_TRUE(child);
  std::unique_ptr<OutputPipe> out = child->take_stdout();
  std::string line;
  // Reading "ready" first makes sure the child is running its block mode before it is killed.
  ASSERT_EQ(out->read_line(line), OutputPipe::Read::Line);
  ASSERT_EQ(line, "ready\n");

  // kill returns true while the child is not yet collected, and the killed child's exit code is 1.
  EXPECT_TRUE(child->kill());
  EXPECT_EQ(child->wait_or_wake(), Child::Waited::Exited);
  EXPECT_EQ(child->wait(), 1);
  // Once the child has ended, its write end is closed, so the reader that already passed "ready"
  // now reaches End.
  EXPECT_EQ(out->read_line(line), OutputPipe::Read::End);
  // After wait has collected the child, kill has nothing left to reach and returns false.
  EXPECT_FALSE(child->kill()) << "collected";
}

TEST_F(Process, WakeEndsTheWaitBeforeOrDuringIt) {
  std::unique_ptr<Child> child = start({"block"});
  ASSERT_TRUE(child);
  // A wake with no wait in progress is kept. The next wait_or_wake returns Woken at once, even
  // though the child is still running.
  child->wake();
  EXPECT_EQ(child->wait_or_wake(), Child::Waited::Woken) << "woken before the wait";
  // The thread may call wake before or after the wait starts. Either order must give Woken, so the
  // test needs no timing.
  std::thread waker([&] { child->wake(); });
  EXPECT_EQ(child->wait_or_wake(), Child::Waited::Woken);
  waker.join();
  // The child still blocks after both wakes, so it is killed and collected with code 1.
  EXPECT_TRUE(child->kill());
  EXPECT_EQ(child->wait(), 1);
}

// Regression guard for a child holding handles it was not given: a pipe of
// the launcher's, inheritable, must end as soon as the launcher closes its
// write end, however long the child runs.
TEST_F(Process, InheritsOnlyItsStandardStreams) {
  // bInheritHandle is TRUE, so both pipe ends can be inherited by any child spawned while they are
  // open.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  std::unique_ptr<Child> child = start({"block"});
  ASSERT_TRUE(child);
  std::string line;
  // Waiting for the first line makes sure the child has started, and so would hold any copy of the
  // handles it inherited, before the write end is closed.
  ASSERT_EQ(child->take_stdout()->read_line(line), OutputPipe::Read::Line);

  // After this the launcher holds no write end. A copy held by the child would keep the pipe
  // whole, and PeekNamedPipe would then succeed with nothing available.
  CloseHandle(write_end);
  DWORD available = 0;
  // ERROR_BROKEN_PIPE means no process still has the write end open.
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read_end);
  // The child is in block mode and never ends by itself, so it is killed and collected.
  EXPECT_TRUE(child->kill());
  child->wait();
}

TEST_F(Process, StandardInputIsEmptyAndTheFolderIsTheGivenOne) {
  // This folder name has a space and a non-ASCII letter and is passed as the second child's
  // working folder.
  const fs::path game_dir = folder_ / L"instances" / L"My \u00e9 World";
  fs::create_directories(game_dir);
  std::unique_ptr<Child> in = start({"stdin"});
  ASSERT_TRUE(in);
  EXPECT_EQ(lines(in->take_stdout()), std::vector<std::string>{"0\n"});
  std::unique_ptr<Child> cwd = start({"cwd"}, game_dir);
  ASSERT_TRUE(cwd);
  const std::vector<std::string> out = lines(cwd->take_stdout());
  ASSERT_EQ(out.size(), 1u);
  // The child's working folder must come back as the UTF-8 bytes of the full path, so é is
  // compared as its two UTF-8 bytes.
  const std::u8string expected = game_dir.u8string();
  EXPECT_EQ(out[0], std::string(expected.begin(), expected.end()) + "\n");
  // Both children are collected only after their output has ended.
  in->wait();
  cwd->wait();
}

TEST_F(Process, BareNamesAreLookedUpInPathOnly) {
  // 32767 wide characters is the largest value an environment variable can hold. had is 0 when
  // PATH is unset, and in that case PATH is removed again at the end rather than set to empty.
  wchar_t old_path[32767];
  const DWORD had = GetEnvironmentVariableW(L"PATH", old_path, 32767);
  // A relative entry would be read against whatever the current folder is
  // at the time; it is skipped.
  SetEnvironmentVariableW(L"PATH", (L"relative;" + java_.parent_path().wstring()).c_str());
  // Both spawns run before PATH is restored and before any ASSERT, because an ASSERT returning
  // early would leave the changed PATH in this process.
  platform::SpawnResult found = platform::spawn_child({"java", {"exit", "7"}, folder_.path()});
  // With PATH naming only a folder that lacks java.exe, the bare name cannot be found, and the
  // spawn must give an error with text instead of a child.
  SetEnvironmentVariableW(L"PATH", L"C:\\nowhere");
  platform::SpawnResult missing = platform::spawn_child({"java", {"exit", "7"}, folder_.path()});
  // Passing nullptr deletes PATH, which restores the case where it was unset.
  SetEnvironmentVariableW(L"PATH", had ? old_path : nullptr);

  ASSERT_TRUE(found.child) << found.error;
  // The child found through PATH is the copied echo program, so its "exit 7" mode returns 7.
  EXPECT_EQ(found.child->wait(), 7);
  EXPECT_FALSE(missing.child);
  EXPECT_FALSE(missing.error.empty());
}

TEST_F(Process, WhatCannotStartIsAnErrorWithTheSystemsWords) {
  // A batch file would be read by cmd.exe, whose rules the quoting is not made for.
  const fs::path script = folder_ / "bin" / "java.bat";
  // The batch file sits in a bin folder of its own, outside the java.exe folder set up in SetUp.
  fs::create_directories(script.parent_path());
  { std::FILE* f = _wfopen(script.c_str(), L"wb"); std::fputs("@echo run\r\n", f); std::fclose(f); }
  // Each row is a path that spawn_child must refuse with a message: one that does not exist, a
  // folder, and a batch file.
  const struct {
    const char* name;
    fs::path program;
  } rows[] = {
      {"missing", folder_ / "nothing" / "java.exe"},
      {"a folder", folder_.path()},
      {"a batch file", script},
  };
  for (const auto& r : rows) {
    // Each refusal must give no child and a non-empty error.
    platform::SpawnResult spawned = platform::spawn_child({r.program, {"x"}, folder_.path()});
    EXPECT_FALSE(spawned.child) << r.name;
    EXPECT_FALSE(spawned.error.empty()) << r.name;
  }
}

}  // namespace
