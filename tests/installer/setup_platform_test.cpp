// The system side of the installer on this platform: known folders from the
// XDG variables and user-dirs.dirs, desktop entries and their escaping, the
// program file written and removed, the detached start and self-removal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop_entry.h"
#include "platform/detached.h"
#include "platform/known_folders.h"
#include "platform/program_file.h"
#include "platform/self_removal.h"
#include "platform/shortcut.h"
#include "platform/uninstall_entry.h"
#include "setup_support.h"

namespace {

namespace fs = std::filesystem;
using platform::known_folder;
using platform::KnownFolder;
using namespace setuptest;

// A view into the string's own bytes without a copy; the string must outlive the span.
std::span<const std::byte> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(KnownFolders, FollowTheXdgVariables) {
  // Each row sets up a home (in `prepare`) and names the folders expected,
  // relative to the home ("" for none; a leading "/" for the row's root).
  struct Row {
    const char* name;
    std::function<void(TempHome&)> prepare;
    const char* localData;
    const char* menu;
    const char* desktop;
  };
  const Row rows[] = {
      {"nothing set", [](TempHome& h) { fs::create_directories(h.home() / "Desktop"); },
       ".local/share", ".local/share/applications", "Desktop"},
      {"absolute XDG_DATA_HOME",
       [](TempHome& h) { h.env().set("XDG_DATA_HOME", (h.root() / "data").string()); }, "/data",
       "/data/applications", ""},
      {"relative XDG_DATA_HOME is ignored",
       [](TempHome& h) { h.env().set("XDG_DATA_HOME", "data"); }, ".local/share",
       ".local/share/applications", ""},
      {"user-dirs.dirs below the home",
       [](TempHome& h) {
         fs::create_directories(h.home() / "Schreibtisch");
         writeBytes(h.home() / ".config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
       },
       ".local/share", ".local/share/applications", "Schreibtisch"},
      {"user-dirs.dirs under XDG_CONFIG_HOME, absolute value",
       [](TempHome& h) {
         h.env().set("XDG_CONFIG_HOME", (h.root() / "conf").string());
         fs::create_directories(h.root() / "desk");
         writeBytes(h.root() / "conf/user-dirs.dirs",
                    "XDG_DESKTOP_DIR=\"" + (h.root() / "desk").string() + "\"\n");
       },
       ".local/share", ".local/share/applications", "/desk"},
      {"shell-escaped value",
       [](TempHome& h) {
         fs::create_directories(h.home() / "My \"Desk\" $x");
         writeBytes(h.home() / ".config/user-dirs.dirs",
                    "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\" \\$x\"\n");
       },
       ".local/share", ".local/share/applications", "My \"Desk\" $x"},
      {"XDG_DESKTOP_DIR from the environment when the file has none",
       [](TempHome& h) {
         fs::create_directories(h.root() / "envdesk");
         h.env().set("XDG_DESKTOP_DIR", (h.root() / "envdesk").string());
       },
       ".local/share", ".local/share/applications", "/envdesk"},
      {"desktop missing", [](TempHome&) {}, ".local/share", ".local/share/applications", ""},
      {"desktop is the home itself",
       [](TempHome& h) {
         writeBytes(h.home() / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
       },
       ".local/share", ".local/share/applications", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome h;
    row.prepare(h);
    // A leading "/" skips that character because joining an absolute path with operator/ would
    // replace h.root() entirely. Empty text means no folder is expected, giving an empty path.
    auto expected = [&](const char* text) -> fs::path {
      if (!*text) return {};
      if (text[0] == '/') return h.root() / (text + 1);
      return h.home() / text;
    };
    // Home is always the temporary home, whatever the row sets.
    EXPECT_EQ(known_folder(KnownFolder::Home), h.home());
    EXPECT_EQ(known_folder(KnownFolder::LocalData), expected(row.localData));
    EXPECT_EQ(known_folder(KnownFolder::Menu), expected(row.menu));
    // The menu folder is expected to exist after known_folder returns, even in rows where nothing
    // created it.
    EXPECT_TRUE(fs::is_directory(expected(row.menu))) << "the menu folder is created";
    // The Desktop is expected empty when the directory does not exist or when it names the home
    // itself.
    EXPECT_EQ(known_folder(KnownFolder::Desktop), expected(row.desktop));
  }
}

TEST(DesktopEntry, ExecQuotesAndEscapes) {
  namespace de = platform::desktop_entry;
  const struct {
    const char* name;
    std::string program;
    std::string exec;  // as written in the file
  } rows[] = {
      {"plain", "/a/b", R"("/a/b")"},
      {"space", "/a b/c", R"("/a b/c")"},
      {"double quote", "/a\"b", R"("/a\\"b")"},
      {"backtick", "/a`b", R"("/a\\`b")"},
      {"dollar", "/a$b", R"("/a\\$b")"},
      {"backslash", "/a\\b", R"("/a\\\\b")"},
      {"percent", "/a%b", R"("/a%%b")"},
      {"line feed", "/a\nb", R"("/a\nb")"},
      {"tab and carriage return", "/a\tb\rc", R"("/a\tb\rc")"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(de::exec_value(r.program, {}), r.exec) << r.name;
    // execArguments parses the written value back, which must yield exactly the original program
    // path.
    EXPECT_EQ(execArguments(r.exec), std::vector<std::string>{r.program}) << r.name;
  }
  EXPECT_EQ(de::exec_value("/x y/uninstall", {"/uninstall"}), R"("/x y/uninstall" /uninstall)")
      << "a plain argument stays unquoted";
  // "a b" needs quotes for its space. "50%" stays unquoted yet still has its percent doubled.
  EXPECT_EQ(de::exec_value("/u", {"a b", "50%"}), R"("/u" "a b" 50%%)");
  // A leading space is written as \s so it is not trimmed, and each backslash is doubled.
  EXPECT_EQ(de::escape_string(" lead\\ing"), "\\slead\\\\ing") << "a leading space survives";
}

TEST(DesktopEntry, WrittenWholeWithItsMode) {
  TempDir dir;
  const fs::path file = platform::shortcut_file(dir.path(), "Tolvane Launcher");
  EXPECT_EQ(file.filename(), "Tolvane Launcher.desktop");
  writeBytes(file, "old");
  const platform::Shortcut shortcut{
      "/opt/t/TolvaneLauncher", "/opt/t", "Tolvane Launcher", "Tolvane Launcher", {"Game"}};
  // A default, empty error_code means success; the existing "old" file is replaced whole.
  ASSERT_FALSE(platform::write_shortcut(file, shortcut));
  EXPECT_EQ(readBytes(file),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tolvane Launcher\n"
            "Comment=Tolvane Launcher\n"
            "Exec=\"/opt/t/TolvaneLauncher\"\n"
            "Path=/opt/t\n"
            "Terminal=false\n"
            "Categories=Game;\n");
  EXPECT_EQ(modeOf(file), 0755u);
  EXPECT_EQ(snapshot(dir.path()), std::vector<std::string>{"Tolvane Launcher.desktop"})
      << "no temporary file left behind";

  // A folder that cannot be written: the old file stays, the error says why.
  const fs::path missing = platform::shortcut_file(dir / "missing", "Tolvane Launcher");
  // The missing folder is expected to return ENOENT rather than having the folder created.
  EXPECT_EQ(platform::write_shortcut(missing, shortcut), std::errc::no_such_file_or_directory);
}

// An empty or relative folder is refused with an error, and nothing is created in the current
// directory. Removing twice from a real folder is expected to succeed both times.
TEST(DesktopEntry, UninstallEntryRefusesAFolderOfNoPlace) {
  TempDir dir;
  platform::UninstallEntry entry;
  entry.key = "TolvaneLauncher";
  entry.uninstaller = "/x/uninstall";
  entry.uninstall_switch = "/uninstall";
  EXPECT_EQ(platform::uninstall_string(entry), "\"/x/uninstall\" /uninstall");
  EXPECT_TRUE(platform::write_uninstall_entry(entry, ""));
  EXPECT_TRUE(platform::write_uninstall_entry(entry, "relative"));
  EXPECT_TRUE(platform::remove_uninstall_entry("TolvaneLauncher", ""));
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_FALSE(platform::write_uninstall_entry(entry, dir.path()));
  EXPECT_TRUE(fs::exists(dir / "TolvaneLauncher-uninstall.desktop"));
  EXPECT_FALSE(platform::remove_uninstall_entry("TolvaneLauncher", dir.path()));
  EXPECT_FALSE(platform::remove_uninstall_entry("TolvaneLauncher", dir.path()))
      << "an entry that is not there is no failure";
}

// 8,833,536 / 262,144 ≈ 33.7, so 34 calls. Each call is given the running total: 262,144 first and
// the full size last.
TEST(ProgramFile, WritesInChunksAndSetsTheMode) {
  TempDir dir;
  const std::string payload = pseudoRandomBytes(8833536, 7);
  std::vector<size_t> counts;
  const fs::path file = dir / "TolvaneLauncher";
  ::umask(077);  // the mode is set whatever the umask
  ASSERT_FALSE(platform::write_program_file(file, asBytes(payload), 262144,
                                            [&](size_t n) { counts.push_back(n); }));
  ::umask(022);
  EXPECT_EQ(counts.size(), 34u) << "8,833,536 bytes take 34 chunks of 256 KiB";
  EXPECT_EQ(counts.front(), 262144u);
  EXPECT_EQ(counts.back(), payload.size());
  EXPECT_EQ(readBytes(file), payload);
  EXPECT_EQ(modeOf(file), 0755u);
}

TEST(ProgramFile, FullDiskFailsTheChunkAndLeavesTheDeviceAlone) {
  TempDir dir;
  const fs::path file = dir / "TolvaneLauncher";
  // /dev/full rejects writes with ENOSPC. The device's mode must be unchanged afterwards, so a
  // failed write leaves the link's target alone.
  fs::create_symlink("/dev/full", file);
  const unsigned deviceMode = modeOf("/dev/full");
  const std::string payload = pseudoRandomBytes(1000, 1);
  std::error_code ec = platform::write_program_file(file, asBytes(payload), 262144, {});
  EXPECT_EQ(ec, std::errc::no_space_on_device);
  EXPECT_EQ(modeOf("/dev/full"), deviceMode);
}

TEST(ProgramFile, RunningProgramIsNeitherWrittenNorRemoved) {
  TempDir dir;
  const fs::path file = dir / "TolvaneLauncher";
  fs::copy_file(STANDIN_LAUNCHER, file);
  TempHome home;
  // With the test process as subreaper, the detached child is reparented here and killAndReap can
  // collect it.
  becomeSubreaper();
  ASSERT_FALSE(platform::start_detached(file, {}, dir.path()));
  std::optional<pid_t> pid;
  ASSERT_TRUE(waitFor([&] { return (pid = findProcess(file)).has_value(); }));

  // While the program runs, both writing and removing are expected to report an error that
  // program_busy recognises. The file must survive.
  std::error_code ec = platform::write_program_file(file, asBytes("x"), 1, {});
  EXPECT_TRUE(platform::program_busy(ec)) << ec.message();
  EXPECT_TRUE(platform::program_busy(platform::remove_program_file(file)));
  EXPECT_TRUE(fs::exists(file));

  killAndReap(*pid);
  EXPECT_FALSE(platform::remove_program_file(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(platform::remove_program_file(file)) << "a missing file is no failure";
}

TEST(Detached, RunsInItsFolderAndSession) {
  TempHome home;
  TempDir dir;
  const fs::path program = dir / "TolvaneLauncher";
  fs::copy_file(STANDIN_LAUNCHER, program);
  becomeSubreaper();
  ASSERT_FALSE(platform::start_detached(program, {}, dir.path()));
  std::optional<pid_t> pid;
  ASSERT_TRUE(waitFor([&] { return (pid = findProcess(program)).has_value(); }));
  // /proc/<pid>/cwd shows the working folder the child was started in.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd"), dir.path());
  // A process whose session ID equals its own PID leads its own session.
  EXPECT_EQ(getsid(*pid), *pid) << "a session of its own";
  EXPECT_TRUE(waitFor([&] {
    return fs::is_directory(home.home() / ".local/share/TolvaneLauncher");
  })) << "the stand-in makes the launcher's data folder";
  killAndReap(*pid);

  // A missing program is expected to fail at once with ENOENT, not in the child.
  EXPECT_EQ(platform::start_detached(dir / "missing", {}, dir.path()),
            std::errc::no_such_file_or_directory);
}

TEST(SelfRemoval, OnlyTheRunningProgramsOwnFile) {
  struct Row {
    const char* name;
    bool runFromFolder;  // run the copy in the folder, else the original helper
    bool userFile;       // the user keeps a file in the folder
    bool link;           // "uninstall" is a link to the helper
    bool fileRemoved, folderRemoved;
  };
  const Row rows[] = {
      {"its own file, the folder emptied", true, false, false, true, true},
      {"its own file, a user's file keeps the folder", true, true, false, true, false},
      {"another program bearing the name", false, false, false, false, false},
      {"a link to the running program", false, false, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path folder = dir / "Tolvane";
    const fs::path file = folder / "uninstall";
    fs::create_directories(folder);
    if (row.link) {
      fs::create_symlink(SELF_REMOVAL_HELPER, file);
    } else {
      fs::copy_file(SELF_REMOVAL_HELPER, file);
    }
    if (row.userFile) writeBytes(folder / "notes.txt", "mine");
    const RunResult result =
        run(row.runFromFolder ? file : fs::path(SELF_REMOVAL_HELPER), {file.string()});
    ASSERT_EQ(result.code, 0) << result.output;
    // symlink_status checks the link itself, so a link left in place counts as present.
    EXPECT_EQ(!fs::exists(fs::symlink_status(file)), row.fileRemoved);
    EXPECT_EQ(!fs::exists(folder), row.folderRemoved);
    if (row.userFile) {
      EXPECT_EQ(readBytes(folder / "notes.txt"), "mine");
    }
  }
  // No row may remove the helper, even the one where "uninstall" links to it.
  EXPECT_TRUE(fs::exists(SELF_REMOVAL_HELPER));
}

TEST(SelfRemoval, OwnProgramFile) {
  // The result must match the target of /proc/self/exe. On this platform the program file name is
  // expected to gain no extension.
  EXPECT_EQ(platform::own_program_file(), fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(platform::program_file_name("TolvaneLauncher"), "TolvaneLauncher");
}

}  // namespace
