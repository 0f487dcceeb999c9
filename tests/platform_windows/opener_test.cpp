// What the shell's "open" verb is never given. Targets that are handed over
// (a folder, a web address) start another program and are left to manual
// checks.
#include "platform/opener.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace {

TEST(Opener, OnlyFoldersAndWebAddressesReachTheShell) {
  platform_test::TempFolder temp;
  const std::filesystem::path program = temp / "run me.exe";
  std::ofstream(program) << "MZ";
  const std::u8string program_text = program.u8string();
  const std::string rows[] = {
      std::string(program_text.begin(), program_text.end()),
      "C:/Windows/System32/cmd.exe",
      "file:///C:/Windows/System32/cmd.exe",
      "cmd",
      "ms-settings:",
      "",
      std::string("\xff\xfe"),
      "https://login.example/\" --new-window \"C:/x",
      "https://login.example/a b",
      "https://login.example/\xc3\xa9",
  };
  for (const std::string& target : rows) {
    platform::OpenResult result = platform::open_with_default_app(target);
    EXPECT_FALSE(result.ok) << target;
    EXPECT_EQ(result.error, "not a folder or web address: " + target);
  }
}

}  // namespace
