// The detached start through the shell: the program runs in the folder it is
// given, each argument arrives whole, and nothing waits for it.
#include <windows.h>

#include <gtest/gtest.h>

#include "installer_support.h"
#include "platform/detached.h"

namespace {

namespace fs = std::filesystem;
using installer_test::readBytes;
using installer_test::utf8;
using installer_test::waitFor;
using platform_test::TempFolder;

// The helper copied in as the program lives in a folder whose name holds spaces, parentheses and
// an ampersand, and it is run in "record" mode so that it writes what it received to the file
// named by the second argument.
TEST(Detached, RunsInItsFolderWithItsArguments) {
  TempFolder temp;
  const fs::path folder = temp / L"Programs\\Tolvane (x64) & co";
  const fs::path program = folder / L"TolvaneLauncher.exe";
  installer_test::copyHelper(program);
  const fs::path out = temp / L"record.txt";
  // The arguments cover an empty one, an inner quote, a trailing backslash, backslashes before a
  // quote, the shell's special characters and non-ASCII UTF-8 text.
  const std::vector<std::string> args = {
      "record",
      utf8(out),
      "two words",
      "",
      "quote \" inside",
      "trailing backslash\\",
      "back\\\\slashes\\\" quote",
      "%PATH% & ^ !x!",
      "\xc3\xa9t\xc3\xa9 \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
  };
  // A false result means the start went through; nothing waits for the program, so the record file
  // is polled for.
  ASSERT_FALSE(platform::start_detached(program, args, folder));
  ASSERT_TRUE(waitFor([&] { return fs::exists(out); }));
  std::string expected = utf8(folder) + "\n";
  // Index 0 is the mode and index 1 the output path, so only later arguments come back, one line
  // each, after the folder line.
  for (size_t i = 2; i < args.size(); ++i) expected += args[i] + "\n";
  EXPECT_EQ(readBytes(out), expected);
}

TEST(Detached, FailsWhenItCannotStart) {
  TempFolder temp;
  const fs::path program = temp / L"TolvaneLauncher.exe";
  installer_test::copyHelper(program);
  const struct {
    const char* name;
    fs::path program, folder;
  } rows[] = {
      {"missing program", temp / L"gone.exe", temp.path()},
      {"missing folder", program, temp / L"gone"},
  };
  // Each row breaks only one part, so the true result can come only from the missing program or
  // the missing folder.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(platform::start_detached(row.program, {"record", utf8(temp / L"out")}, row.folder));
  }
  EXPECT_TRUE(platform::start_detached(program, {std::string("a\0b", 3)}, temp.path()))
      << "a zero would cut the command line";
}

}  // namespace
