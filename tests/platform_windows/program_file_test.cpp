// Program files on Windows: the launcher written in chunks over an older one,
// and a running program's file neither written nor removed (the system's
// sharing violation, which program_busy recognises).
#include <windows.h>

#include <gtest/gtest.h>

#include "installer_support.h"
#include "platform/program_file.h"

namespace {

namespace fs = std::filesystem;
using installer_test::Program;
using installer_test::readBytes;
using installer_test::writeBytes;
using platform_test::TempFolder;

// Gives a byte view over the string's own storage without copying, so the string must outlive the
// span.
std::span<const std::byte> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(ProgramFile, NameEndsInExe) {
  EXPECT_EQ(platform::program_file_name("TolvaneLauncher"), "TolvaneLauncher.exe");
  EXPECT_EQ(platform::program_file_name("uninstall"), "uninstall.exe");
}

TEST(ProgramFile, WritesInChunksOverALongerFile) {
  TempFolder temp;
  const fs::path file = temp / L"TolvaneLauncher.exe";
  // The old file is twice as long as the new content, so a write that did not shorten the file
  // would leave 2500 'o' bytes at its end.
  writeBytes(file, std::string(5000, 'o'));
  std::string bytes(2500, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  std::vector<size_t> counts;
  // A false error_code means success. The callback receives the running total after each chunk.
  EXPECT_FALSE(platform::write_program_file(file, asBytes(bytes), 1024,
                                            [&](size_t written) { counts.push_back(written); }));
  // Writing 2500 bytes in 1024-byte chunks gives two full chunks and then the remaining 452 bytes,
  // reported as 1024, 2048 and 2500.
  EXPECT_EQ(counts, (std::vector<size_t>{1024, 2048, 2500}));
  EXPECT_EQ(readBytes(file), bytes) << "truncated to the new length";
}

TEST(ProgramFile, MissingFolderFailsWithTheSystemsText) {
  TempFolder temp;
  // The file's folder does not exist. That maps to no_such_file_or_directory, which program_busy
  // does not count as a busy program.
  const std::error_code ec =
      platform::write_program_file(temp / L"gone\\TolvaneLauncher.exe", asBytes("MZ"), 1024, {});
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(platform::program_busy(ec));
  EXPECT_FALSE(ec.message().empty());
}

TEST(ProgramFile, RunningProgramIsNeitherWrittenNorRemoved) {
  TempFolder temp;
  const fs::path file = temp / L"TolvaneLauncher.exe";
  installer_test::copyHelper(file);
  const std::string before = readBytes(file);
  {
    // The helper keeps running in hold mode until the end of this block.
    Program running(file, {L"hold"});
    ASSERT_TRUE(running.started());
    const std::error_code written = platform::write_program_file(file, asBytes("MZ"), 1024, {});
    EXPECT_TRUE(platform::program_busy(written)) << written.message();
    const std::error_code removed = platform::remove_program_file(file);
    EXPECT_TRUE(platform::program_busy(removed)) << removed.message();
    // Neither refused call changed a byte of the running program's file.
    EXPECT_EQ(readBytes(file), before);
  }
  // Ended and collected: now it goes.
  EXPECT_FALSE(platform::remove_program_file(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(platform::remove_program_file(file)) << "a missing file is no failure";
}

}  // namespace
