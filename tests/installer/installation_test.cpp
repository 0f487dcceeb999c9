// The install and uninstall work on real files in a temporary home: what is
// written where, with which bytes and modes, the entries desktop-file-validate
// accepts, and every failure with the text the finished page shows.
#include "installation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/detached.h"
#include "platform/known_folders.h"
#include "setup_support.h"

namespace {

namespace fs = std::filesystem;
using namespace setuptest;
using setup::SetupPlaces;
using setup::SetupState;

// One install scene: a temporary home with a desktop, the places the system
// gives for it, a payload and a file standing in for the running setup.
class Scene {
 public:
  // The default payload of 300 KiB is why the first test expects an estimated size of 300. The
  // setup file is written before systemPlaces runs, and ownFile is then pointed at it, so the
  // installed uninstaller is copied from these known bytes.
  explicit Scene(size_t payloadBytes = 300 * 1024) {
    fs::create_directories(home.home() / "Desktop");
    payload = pseudoRandomBytes(payloadBytes, 42);
    setupBytes = pseudoRandomBytes(50 * 1024, 43);
    writeBytes(home.root() / "download/TolvaneSetup", setupBytes);
    places = setup::systemPlaces(bytes());
    places.ownFile = home.root() / "download/TolvaneSetup";
    folder = setup::defaultInstallFolder();
  }

  // Views the payload string's characters as bytes without copying, so the span is only good while
  // payload is not reassigned or resized.
  std::span<const std::byte> bytes() const {
    return {reinterpret_cast<const std::byte*>(payload.data()), payload.size()};
  }
  fs::path menuShortcut() const {
    return home.home() / ".local/share/applications/Tolvane Launcher.desktop";
  }
  fs::path desktopShortcut() const { return home.home() / "Desktop/Tolvane Launcher.desktop"; }
  fs::path entry() const {
    return home.home() / ".local/share/applications/TolvaneLauncher-uninstall.desktop";
  }
  fs::path launcher() const { return folder / "TolvaneLauncher"; }
  fs::path uninstaller() const { return folder / "uninstall"; }
  fs::path dataFolder() const { return home.home() / ".local/share/TolvaneLauncher"; }

  // The span is taken again here because tests replace payload after construction, which would
  // leave the span from the constructor pointing at the old string's storage.
  void install(SetupState& state, bool desktop = true, bool menu = true) {
    places.payload = bytes();
    setup::runInstall(state, folder, desktop, menu, places);
  }
  void uninstall(SetupState& state, bool deleteData) {
    setup::runUninstall(state, folder, deleteData, places);
  }

  TempHome home;
  // These hold what the launcher and uninstaller are expected to contain; a test that changes the
  // files on disk must change these to match.
  std::string payload, setupBytes;
  SetupPlaces places;
  fs::path folder;
};

// The error is streamed so a failed run shows its reason, and a finished run must also report full
// progress and the Done status.
void expectSucceeded(const SetupState& state) {
  EXPECT_TRUE(state.done.load());
  EXPECT_FALSE(state.failed.load()) << state.error;
  EXPECT_EQ(state.error, "");
  EXPECT_FLOAT_EQ(state.progress.load(), 1.0f);
  EXPECT_EQ(state.status(), "Done");
}

// Only done, failed and the exact message are checked here; status and progress are left to each
// test.
void expectFailed(const SetupState& state, const std::string& error) {
  EXPECT_TRUE(state.done.load());
  EXPECT_TRUE(state.failed.load());
  EXPECT_EQ(state.error, error);
}

TEST(Install, WritesTheLauncherUninstallerShortcutsAndEntry) {
  Scene scene;
  // The default folder is derived from the temporary home.
  EXPECT_EQ(scene.folder, scene.home.home() / ".local/share/Programs/Tolvane");
  SetupState state;
  scene.install(state);
  expectSucceeded(state);

  EXPECT_EQ(readBytes(scene.launcher()), scene.payload);
  // Both installed programs must be executable by everyone and writable only by the owner.
  EXPECT_EQ(modeOf(scene.launcher()), 0755u);
  EXPECT_EQ(readBytes(scene.uninstaller()), scene.setupBytes);
  EXPECT_EQ(modeOf(scene.uninstaller()), 0755u) << "set, not copied from the source's 0644";

  const std::string f = scene.folder.string();
  const std::string shortcut =
      "[Desktop Entry]\nType=Application\nName=Tolvane Launcher\nComment=Tolvane Launcher\n"
      "Exec=\"" +
      f + "/TolvaneLauncher\"\nPath=" + f + "\nTerminal=false\nCategories=Game;\n";
  // Both shortcuts are expected byte for byte the same, with the Exec value quoting the launcher
  // path.
  EXPECT_EQ(readBytes(scene.menuShortcut()), shortcut);
  EXPECT_EQ(readBytes(scene.desktopShortcut()), shortcut);
  // Shortcuts are written with the same mode as the programs.
  EXPECT_EQ(modeOf(scene.menuShortcut()), 0755u);
  EXPECT_EQ(modeOf(scene.desktopShortcut()), 0755u);
  // Exec and UninstallString both run the installed uninstaller with the /uninstall switch, and
  // EstimatedSize is the 300 KiB payload counted in KiB.
  EXPECT_EQ(readBytes(scene.entry()),
            "[Desktop Entry]\nType=Application\nName=Uninstall Tolvane\n"
            "Exec=\"" +
                f +
                "/uninstall\" /uninstall\n"
                "X-Tolvane-DisplayName=Tolvane Launcher\n"
                "X-Tolvane-DisplayVersion=4.0.0\n"
                "X-Tolvane-Publisher=Tolvane\n"
                "X-Tolvane-InstallLocation=" +
                f +
                "\n"
                "X-Tolvane-DisplayIcon=" +
                f +
                "/TolvaneLauncher\n"
                "X-Tolvane-UninstallString=\"" +
                f +
                "/uninstall\" /uninstall\n"
                "X-Tolvane-NoModify=1\n"
                "X-Tolvane-NoRepair=1\n"
                "X-Tolvane-EstimatedSize=300\n");
  // Each written file goes through the validator, and its output is printed with the file name
  // when it rejects one.
  for (const fs::path& file : {scene.menuShortcut(), scene.desktopShortcut(), scene.entry()}) {
    const RunResult valid = validateDesktopFile(file);
    EXPECT_EQ(valid.code, 0) << file << "\n" << valid.output;
  }
  EXPECT_FALSE(fs::exists(scene.dataFolder())) << "the install does not touch the data folder";
}

TEST(Install, EntriesStayValidForAnyFolderName) {
  // The rows cover characters the desktop entry format treats specially: quotes and backslash in
  // values, dollar and backtick in Exec, percent as a field code, and a line feed; the last row
  // also has leading and trailing spaces.
  const struct {
    const char* name;
    const char* folder;
  } rows[] = {
      {"space", "Tolvane Games"}, {"double quote", "Tol\"vane"},     {"dollar", "Tol$HOME"},
      {"backtick", "Tol`id`"},    {"backslash", "Tol\\vane"},        {"percent", "Tol%fvane%%"},
      {"line feed", "Tol\nvane"}, {"all of them", " a\"$`\\%\n b "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row builds a fresh scene, so files from one row never satisfy the checks of another.
    Scene scene;
    // Only the install folder changes; the shortcuts and entry stay at their fixed places in the
    // home.
    scene.folder = scene.home.home() / "Games" / row.folder;
    SetupState state;
    scene.install(state);
    expectSucceeded(state);
    for (const fs::path& file : {scene.menuShortcut(), scene.desktopShortcut(), scene.entry()}) {
      const RunResult valid = validateDesktopFile(file);
      EXPECT_EQ(valid.code, 0) << file << "\n" << valid.output;
    }
    // Read back as a desktop reads them, the values name the folder exactly.
    auto shortcut = desktopKeys(readBytes(scene.desktopShortcut()));
    // Exec must come back as exactly one argument equal to the launcher path, so no character
    // splits it or is lost.
    EXPECT_EQ(execArguments(shortcut["Exec"]), std::vector<std::string>{scene.launcher().string()});
    EXPECT_EQ(unescapeString(shortcut["Path"]), scene.folder.string());
    auto entry = desktopKeys(readBytes(scene.entry()));
    EXPECT_EQ(execArguments(entry["Exec"]),
              (std::vector<std::string>{scene.uninstaller().string(), "/uninstall"}));
    EXPECT_EQ(unescapeString(entry["X-Tolvane-InstallLocation"]), scene.folder.string());
    // UninstallString is a plain string value, so after unescaping it keeps its own quotes around
    // the uninstaller path.
    EXPECT_EQ(unescapeString(entry["X-Tolvane-UninstallString"]),
              "\"" + scene.uninstaller().string() + "\" /uninstall");
  }
}

// 8833536 bytes is 8626.5 KiB and gives 8626, and 1023 gives 0, so the size is rounded down, not
// to the nearest KiB.
TEST(Install, EstimatedSizeInKibibytes) {
  EXPECT_EQ(setup::estimatedSizeKib(8833536), 8626u);
  EXPECT_EQ(setup::estimatedSizeKib(1023), 0u);
  EXPECT_EQ(setup::estimatedSizeKib(1024), 1u);
  // A payload of that size must show the same figure in the written entry.
  Scene scene(8833536);
  SetupState state;
  scene.install(state);
  expectSucceeded(state);
  EXPECT_EQ(desktopKeys(readBytes(scene.entry()))["X-Tolvane-EstimatedSize"], "8626");
}

TEST(Install, BothShortcutsOff) {
  Scene scene;
  SetupState state;
  // The two flags turn off the desktop shortcut and the menu shortcut, in the order install takes
  // them.
  scene.install(state, false, false);
  expectSucceeded(state);
  EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  EXPECT_FALSE(fs::exists(scene.desktopShortcut()));
  EXPECT_TRUE(fs::exists(scene.entry())) << "the entry is not a shortcut";
}

TEST(Install, OverAnInstallReplacesEverything) {
  Scene scene;
  SetupState first;
  scene.install(first);
  expectSucceeded(first);
  // Stale files where the menu shortcut and entry go must be overwritten, not kept.
  writeBytes(scene.menuShortcut(), "stale");
  writeBytes(scene.entry(), "stale");

  // The new payload is smaller than the first, so a write that did not truncate would leave old
  // bytes at the end; its 200 KiB is also what EstimatedSize must show.
  scene.payload = pseudoRandomBytes(200 * 1024, 99);
  scene.setupBytes = pseudoRandomBytes(60 * 1024, 98);
  // The new setup bytes go to the file ownFile names, since the uninstaller is copied from there.
  writeBytes(scene.places.ownFile, scene.setupBytes);
  SetupState second;
  scene.install(second);
  expectSucceeded(second);
  EXPECT_EQ(readBytes(scene.launcher()), scene.payload);
  EXPECT_EQ(readBytes(scene.uninstaller()), scene.setupBytes);
  EXPECT_EQ(desktopKeys(readBytes(scene.menuShortcut()))["Name"], "Tolvane Launcher");
  EXPECT_EQ(desktopKeys(readBytes(scene.entry()))["X-Tolvane-EstimatedSize"], "200");
}

TEST(Install, FromTheInstalledUninstallerKeepsItInPlace) {
  // The installed uninstaller started without the switch repairs the install,
  // by whatever path it was started.
  const struct {
    const char* name;
    std::function<fs::path(const Scene&)> ownFile;
  } rows[] = {
      {"its own path", [](const Scene& s) { return s.uninstaller(); }},
      {"through a link",
       [](const Scene& s) {
         // The link is made inside the lambda because the uninstaller it points to only exists
         // after the first install; each row has its own scene, so the link name never clashes.
         fs::create_symlink(s.uninstaller(), s.home.root() / "setup-link");
         return s.home.root() / "setup-link";
       }},
      {"through ..", [](const Scene& s) { return s.folder / ".." / "Tolvane" / "uninstall"; }},
      {"the folder written with a trailing separator",
       [](const Scene& s) { return fs::path(s.folder.string() + "//uninstall"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    SetupState first;
    scene.install(first);
    expectSucceeded(first);
    // Keeping the inode lets the check show the second install left the file in place rather than
    // writing a new one.
    const ino_t inode = inodeOf(scene.uninstaller());
    // ownFile now names the installed uninstaller by another spelling, so the install must see
    // through links, .. and doubled separators to find it is the same file.
    scene.places.ownFile = row.ownFile(scene);
    SetupState again;
    scene.install(again);
    expectSucceeded(again);
    EXPECT_EQ(inodeOf(scene.uninstaller()), inode);
    EXPECT_EQ(readBytes(scene.uninstaller()), scene.setupBytes);
  }
}

TEST(Install, Failures) {
  struct Row {
    const char* name;
    std::function<void(Scene&)> prepare;
    std::function<std::string(const Scene&)> error;
    const char* status;  // the step it stopped at
  };
  // Each row breaks one step, and status shows the step the run stopped on; an empty folder text
  // stays empty and is rejected with the system's message and an empty path.
  const Row rows[] = {
      {"empty payload", [](Scene& s) { s.payload.clear(); },
       [](const Scene&) { return "Installer is missing its payload"; }, "Extracting launcher"},
      {"full disk",
       [](Scene& s) {
         // The folder is made first so the link can sit where the launcher goes; writes through it
         // reach /dev/full, which fails every write with no space left.
         fs::create_directories(s.folder);
         fs::create_symlink("/dev/full", s.launcher());
       },
       [](const Scene& s) {
         return "Can't write " + s.launcher().string() + ": No space left on device";
       },
       "Extracting launcher"},
      {"folder is a file", [](Scene& s) { writeBytes(s.folder, "x"); },
       [](const Scene& s) {
         // A plain file at the folder path makes creating the folder fail with not a directory.
         return "Can't create the folder " + s.folder.string() + ": Not a directory";
       },
       "Preparing folder"},
      {"empty folder text", [](Scene& s) { s.folder = setup::folderFromText("", s.home.home()); },
       [](const Scene&) { return "Can't create the folder : Invalid argument"; },
       "Preparing folder"},
      {"uninstaller cannot be read", [](Scene& s) { s.places.ownFile = s.home.root() / "gone"; },
       [](const Scene& s) {
         // ownFile names a file that was never written, so copying the uninstaller fails, and the
         // message names both source and target.
         return "Can't copy " + (s.home.root() / "gone").string() + " to " +
                s.uninstaller().string() + ": No such file or directory";
       },
       "Installing uninstaller"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    row.prepare(scene);
    SetupState state;
    scene.install(state);
    expectFailed(state, row.error(scene));
    EXPECT_EQ(state.status(), row.status);
    // The entry and menu shortcut must be absent for every row, which holds only if they are
    // written after all the failing steps.
    EXPECT_FALSE(fs::exists(scene.entry())) << "nothing after the failed step";
    EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  }
}

TEST(Install, RunningLauncherStopsIt) {
  Scene scene;
  SetupState first;
  // The payload is read from a runnable program so the installed launcher can be started.
  scene.payload = readBytes(STANDIN_LAUNCHER);
  scene.install(first);
  expectSucceeded(first);
  becomeSubreaper();
  // start_detached gives a value that tests false when the start worked; the pid is then found by
  // polling for a process running the launcher path.
  ASSERT_FALSE(platform::start_detached(scene.launcher(), {}, scene.folder));
  std::optional<pid_t> pid;
  ASSERT_TRUE(waitFor([&] { return (pid = findProcess(scene.launcher())).has_value(); }));

  SetupState state;
  // Writing over a running program fails on Linux, and the install reports that case with advice
  // to close the launcher instead of the system's reason.
  scene.install(state);
  expectFailed(
      state, "Can't write " + scene.launcher().string() + ". Close the launcher if it's running.");
  killAndReap(*pid);
}

TEST(Uninstall, RemovesWhatTheInstallAdded) {
  Scene scene;
  SetupState installed;
  scene.install(installed);
  expectSucceeded(installed);
  // A data folder with content is made so its survival can be checked.
  fs::create_directories(scene.dataFolder() / "instances");

  SetupState state;
  scene.uninstall(state, false);
  expectSucceeded(state);
  EXPECT_FALSE(fs::exists(scene.launcher()));
  EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  EXPECT_FALSE(fs::exists(scene.desktopShortcut()));
  EXPECT_FALSE(fs::exists(scene.entry()));
  EXPECT_TRUE(fs::exists(scene.uninstaller())) << "removed by the program itself as it ends";
  EXPECT_TRUE(fs::is_directory(scene.dataFolder() / "instances")) << "data kept unless asked";
}

TEST(Uninstall, GameDataOnRequest) {
  const struct {
    const char* name;
    bool deleteData;
  } rows[] = {{"option on", true}, {"option off", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    SetupState installed;
    scene.install(installed);
    // The data folder gets real content, a link out to a folder in the home, and two neighbours
    // beside it, one whose name starts with the data folder's name.
    writeBytes(scene.dataFolder() / "instances/a1b2c3/instance.json", "{}");
    fs::create_symlink(scene.home.home() / "Worlds", scene.dataFolder() / "linked");
    writeBytes(scene.home.home() / "Worlds/keep.dat", "world");
    writeBytes(scene.home.home() / ".local/share/TolvaneLauncher2/keep", "sibling");
    writeBytes(scene.home.home() / ".local/share/Other/keep", "sibling");

    SetupState state;
    scene.uninstall(state, row.deleteData);
    expectSucceeded(state);
    // The data folder goes only when asked; the link's target and both neighbours survive either
    // way, so deletion neither follows links nor matches by name prefix.
    EXPECT_EQ(fs::exists(scene.dataFolder()), !row.deleteData);
    EXPECT_EQ(readBytes(scene.home.home() / "Worlds/keep.dat"), "world") << "links not followed";
    EXPECT_EQ(readBytes(scene.home.home() / ".local/share/TolvaneLauncher2/keep"), "sibling");
    EXPECT_EQ(readBytes(scene.home.home() / ".local/share/Other/keep"), "sibling");
  }
}

TEST(Uninstall, LauncherAlreadyMissing) {
  Scene scene;
  SetupState installed;
  scene.install(installed);
  // With the launcher already gone the uninstall must still succeed and carry on to later steps
  // such as removing the entry.
  fs::remove(scene.launcher());
  SetupState state;
  scene.uninstall(state, false);
  expectSucceeded(state);
  EXPECT_FALSE(fs::exists(scene.entry()));
}

TEST(Uninstall, RunningLauncherStopsItAfterTheShortcuts) {
  Scene scene;
  scene.payload = readBytes(STANDIN_LAUNCHER);
  SetupState installed;
  scene.install(installed);
  expectSucceeded(installed);
  becomeSubreaper();
  ASSERT_FALSE(platform::start_detached(scene.launcher(), {}, scene.folder));
  std::optional<pid_t> pid;
  ASSERT_TRUE(waitFor([&] { return (pid = findProcess(scene.launcher())).has_value(); }));
  // Waiting for the data folder means its survival below shows the uninstall stopped before it,
  // not that it never existed.
  ASSERT_TRUE(waitFor([&] { return fs::is_directory(scene.dataFolder()); }));

  SetupState state;
  scene.uninstall(state, true);
  // deleteData is on, yet the data and entry stay: the run stops at the launcher after both
  // shortcuts are gone, with progress held at 0.3.
  expectFailed(state, "Couldn't remove the launcher. Close it and try again.");
  EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  EXPECT_FALSE(fs::exists(scene.desktopShortcut()));
  EXPECT_EQ(readBytes(scene.launcher()), scene.payload);
  EXPECT_TRUE(fs::exists(scene.entry())) << "left for the next try";
  EXPECT_TRUE(fs::exists(scene.dataFolder())) << "left for the next try";
  EXPECT_FLOAT_EQ(state.progress.load(), 0.3f);
  killAndReap(*pid);
}

TEST(Uninstall, NoKnownFoldersTouchesNothingInTheCurrentFolder) {
  Scene scene;
  SetupState installed;
  scene.install(installed);
  // Files named like the shortcuts, the entry and the data folder sit in the current folder, so
  // any path built from a cleared folder would land on them.
  TempDir current;
  fs::create_directories(current / "TolvaneLauncher/instances");
  writeBytes(current / "Tolvane Launcher.desktop", "user's");
  writeBytes(current / "TolvaneLauncher-uninstall.desktop", "user's");
  const std::vector<std::string> before = snapshot(current.path());
  const fs::path old = fs::current_path();
  // Switching the current folder makes a relative path resolve into the prepared files.
  fs::current_path(current.path());

  scene.places.menuFolder.clear();
  scene.places.desktopFolder.clear();
  scene.places.dataFolder.clear();
  SetupState state;
  scene.uninstall(state, true);
  // The original folder is restored straight after the call, before any check, so a failing check
  // does not leave later tests running inside the temporary folder.
  fs::current_path(old);
  expectSucceeded(state);
  EXPECT_EQ(snapshot(current.path()), before);
  // The launcher still goes, since it lives in the install folder, not in a known folder.
  EXPECT_FALSE(fs::exists(scene.launcher()));

  scene.places.menuFolder = "applications";  // relative counts as none too
  // Relative values must be ignored like empty ones; desktopFolder stays cleared from the first
  // run, and the launcher is already gone.
  scene.places.dataFolder = "TolvaneLauncher";
  fs::current_path(current.path());
  SetupState relative;
  scene.uninstall(relative, true);
  fs::current_path(old);
  EXPECT_EQ(snapshot(current.path()), before);
}

TEST(FolderText, MadeAbsoluteBeforeTheWork) {
  // A fixed home makes every expanded row predictable, independent of the user running the test.
  const fs::path home = "/home/steve";
  const fs::path cwd = fs::current_path();
  const struct {
    const char* text;
    fs::path folder;
  } rows[] = {
      {"", ""},
      {"/opt/Tolvane", "/opt/Tolvane"},
      {"Games/Tolvane", cwd / "Games/Tolvane"},
      {"~", home},
      {"~/Games", home / "Games"},
      {"~steve/Games", cwd / "~steve/Games"},
      {"/opt/T\xC3\xB6lvane", "/opt/T\xC3\xB6lvane"},
  };
  // Empty text stays empty, absolute text is kept, other relative text is joined to the current
  // folder, and only a lone ~ or ~ before a separator becomes the home, so a tilde before a name
  // is an ordinary relative folder.
  for (const auto& r : rows) {
    EXPECT_EQ(setup::folderFromText(r.text, home), r.folder) << r.text;
  }
  // folderText turns a path back into text, and bytes above ASCII come through unchanged both
  // ways.
  EXPECT_EQ(setup::folderText("/opt/T\xC3\xB6lvane"), "/opt/T\xC3\xB6lvane");
}

}  // namespace
