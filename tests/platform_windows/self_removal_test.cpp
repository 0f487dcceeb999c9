// The uninstaller's removal of itself through a hidden command interpreter,
// for folder names that a command text would expand or split, and the
// program's own path read whole however long it is. Each wait is for the
// files to change, with a limit that only ends a test that would hang.
#include <windows.h>

#include <gtest/gtest.h>

#include "installer_support.h"
#include "platform/self_removal.h"

namespace {

namespace fs = std::filesystem;
using installer_test::Program;
using installer_test::readBytes;
using installer_test::utf8;
using installer_test::waitFor;
using installer_test::writeBytes;
using platform_test::TempFolder;

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

TEST(SelfRemoval, FileAndEmptyFolderGoWhateverTheFolderIsCalled) {
  // The interpreter inherits TOLVANE_TEST_DECOY: were a folder name expanded
  // as a command's text, "%TOLVANE_TEST_DECOY%" would name the decoy folder,
  // and its uninstall.exe would be deleted in place of the real one.
  ScopedVariable decoy(L"TOLVANE_TEST_DECOY", L"decoy");
  const struct {
    const char* name;
    const wchar_t* folder;
    const wchar_t* decoy;  // a folder whose uninstall.exe must stay
  } rows[] = {
      {"plain", L"Tolvane", nullptr},
      {"percent, ampersand and caret", L"a %TOLVANE_TEST_DECOY% & ^ b", L"a decoy & ^ b"},
      // (Wine's cmd, unlike Windows', expands what an expansion put in again;
      // names the system itself adds, such as SystemDrive, stay out of this
      // row for that reason.)
      {"variables every environment has", L"%PATH% (%TEMP%) %USERPROFILE% !x!", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder temp;
    const fs::path folder = temp / row.folder;
    const fs::path uninstaller = folder / L"uninstall.exe";
    installer_test::copyHelper(uninstaller);
    if (row.decoy) writeBytes(temp / row.decoy / L"uninstall.exe", "decoy");
    writeBytes(temp / L"outside.txt", "stays");

    Program program(uninstaller, {L"remove-self"});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_TRUE(waitFor([&] { return !fs::exists(folder); })) << "the folder is still there";
    EXPECT_EQ(readBytes(temp / L"outside.txt"), "stays");
    if (row.decoy) {
      EXPECT_EQ(readBytes(temp / row.decoy / L"uninstall.exe"), "decoy");
    }
  }
}

TEST(SelfRemoval, FilesTheUserKeptKeepTheirFolder) {
  TempFolder temp;
  const fs::path folder = temp / L"Tolvane";
  installer_test::copyHelper(folder / L"uninstall.exe");
  writeBytes(folder / L"notes.txt", "mine");
  Program program(folder / L"uninstall.exe", {L"remove-self"});
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.waitForExit(), 0);
  EXPECT_TRUE(waitFor([&] { return !fs::exists(folder / L"uninstall.exe"); }));
  EXPECT_EQ(readBytes(folder / L"notes.txt"), "mine");
}

TEST(SelfRemoval, OwnProgramFileIsReadWhole) {
  EXPECT_EQ(platform::own_program_file().parent_path(), platform_test::program_folder());
  EXPECT_EQ(platform::own_program_file().extension(), ".exe");

  // Longer than the first buffer the path is read into, which would cut it
  // (Wine starts no program from a path of 260 characters or more).
  TempFolder temp;
  fs::path folder = temp.path();
  while (folder.native().size() < 200) folder /= L"a folder name of forty characters \u00e9\u00e9\u00e9\u00e9";
  const fs::path program = folder / L"uninstall.exe";
  installer_test::copyHelper(program);
  const fs::path out = temp / L"own.txt";
  Program started(program, {L"own", out.native()});
  ASSERT_TRUE(started.started()) << "Windows could not start " << utf8(program);
  EXPECT_EQ(started.waitForExit(), 0);
  EXPECT_EQ(readBytes(out), utf8(program));
}

}  // namespace
