// The install and uninstall work on Windows, in a temporary folder of the
// test's own with the Start menu, desktop and data folders handed in, and the
// real uninstall entry in the current user's registry (these tests hold it
// one at a time and remove it at the end): the files, the shell links and the
// nine values, what the uninstall takes away and what it leaves, and the
// running launcher that stops each.
#include "installation.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <functional>

#include "installer_support.h"

namespace {

namespace fs = std::filesystem;
using installer_test::Program;
using installer_test::readBytes;
using installer_test::utf8;
using installer_test::writeBytes;
using setup::SetupState;

// The one uninstall entry every test here reads and clears; because it lives in the real
// current-user hive, each Scene deletes it on the way in and again on the way out.
const std::wstring kEntry = installer_test::uninstallKey("TolvaneLauncher");

// Deterministic filler bytes: the same seed always gives the same bytes, so the payload (seed 42)
// and the setup file (seed 43) differ and a copied file can be told apart from the other.
std::string pseudoRandomBytes(size_t count, unsigned seed) {
  std::string out(count, '\0');
  // The seed is spread by a multiply and offset by one; for seed 0 the state starts at 1 instead
  // of 0, from which xorshift would only ever yield zero bytes.
  unsigned x = seed * 2654435761u + 1;
  for (char& c : out) {
    // A 32-bit xorshift step with shifts 13, 17 and 5; each output byte is the state's top eight
    // bits.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// The target and working folder of a shell link, as the shell reads them.
std::pair<std::string, std::string> linkFields(const fs::path& file) {
  std::pair<std::string, std::string> out;
  // S_FALSE, meaning COM was already set up on this thread, also counts as success and must be
  // balanced by CoUninitialize; a failed call, such as one asking for another apartment mode, is
  // not.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persist = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    // A link that can't be created or loaded leaves both fields empty, so the caller's comparison
    // fails rather than this helper throwing.
    if (persist && SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH];
      // SLGP_RAWPATH returns the target as stored, without expanding environment variables, so the
      // text is compared exactly as the install wrote it.
      if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) out.first = utf8(std::wstring(text));
      if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) out.second = utf8(std::wstring(text));
    }
    if (persist) persist->Release();
    link->Release();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return out;
}

// One install scene: a temporary folder standing in for the user's folders,
// a payload and a file standing in for the running setup.
class Scene {
 public:
  // The default payload of 300 × 1024 bytes is what the expected EstimatedSize of 300 below
  // matches, counted in KiB.
  explicit Scene(size_t payloadBytes = 300 * 1024) {
    // An entry left by an earlier or aborted run would make the registry checks pass or fail for
    // the wrong reason.
    RegDeleteTreeW(HKEY_CURRENT_USER, kEntry.c_str());
    payload = pseudoRandomBytes(payloadBytes, 42);
    setupBytes = pseudoRandomBytes(50 * 1024, 43);
    writeBytes(temp / L"Downloads\\TolvaneSetup.exe", setupBytes);
    // The file the install copies to uninstall.exe; tests repoint it to act as the installed
    // uninstaller or as a file that cannot be read.
    places.ownFile = temp / L"Downloads\\TolvaneSetup.exe";
    places.menuFolder = temp / L"Start Menu\\Programs";
    places.desktopFolder = temp / L"Desktop";
    places.dataFolder = temp / L"Roaming\\TolvaneLauncher";
    // The shortcut folders exist beforehand, while the data folder and the install folder are left
    // for the code under test to make, or not.
    fs::create_directories(places.menuFolder);
    fs::create_directories(places.desktopFolder);
    folder = temp / L"Local\\Programs\\Tolvane";
  }
  ~Scene() { RegDeleteTreeW(HKEY_CURRENT_USER, kEntry.c_str()); }

  fs::path launcher() const { return folder / L"TolvaneLauncher.exe"; }
  fs::path uninstaller() const { return folder / L"uninstall.exe"; }
  fs::path menuShortcut() const { return places.menuFolder / L"Tolvane Launcher.lnk"; }
  fs::path desktopShortcut() const { return places.desktopFolder / L"Tolvane Launcher.lnk"; }

  void install(SetupState& state, bool desktop = true, bool menu = true) {
    // Rebuilt on each call because tests replace or clear payload after construction; the span
    // points into the Scene's string, which stays alive and unchanged through the call.
    places.payload = {reinterpret_cast<const std::byte*>(payload.data()), payload.size()};
    setup::runInstall(state, folder, desktop, menu, places);
  }
  void uninstall(SetupState& state, bool deleteData) {
    setup::runUninstall(state, folder, deleteData, places);
  }

  platform_test::TempFolder temp;
  std::string payload, setupBytes;
  setup::SetupPlaces places;
  fs::path folder;
};

void expectSucceeded(const SetupState& state) {
  EXPECT_TRUE(state.done.load());
  EXPECT_FALSE(state.failed.load()) << state.error;
  // Progress ends at exactly 1 only on success; a stopped uninstall leaves it at 0.3, as the last
  // test shows.
  EXPECT_FLOAT_EQ(state.progress.load(), 1.0f);
  EXPECT_EQ(state.status(), "Done");
}

void expectFailed(const SetupState& state, const std::string& error) {
  EXPECT_TRUE(state.done.load());
  EXPECT_TRUE(state.failed.load());
  EXPECT_EQ(state.error, error);
}

std::string entryText(const wchar_t* name) {
  const auto value = installer_test::readRegistryValue(kEntry, name);
  return value && value->type == REG_SZ ? utf8(value->text) : "<none>";
}

TEST(WindowsInstall, WritesTheLauncherUninstallerShortcutsAndEntry) {
  Scene scene;
  SetupState state;
  scene.install(state);
  expectSucceeded(state);

  EXPECT_EQ(readBytes(scene.launcher()), scene.payload);
  EXPECT_EQ(readBytes(scene.uninstaller()), scene.setupBytes);
  const std::string f = utf8(scene.folder);
  for (const fs::path& link : {scene.menuShortcut(), scene.desktopShortcut()}) {
    // Both the menu and the desktop link must point at the installed launcher and start in the
    // install folder.
    EXPECT_EQ(linkFields(link), std::make_pair(f + "\\TolvaneLauncher.exe", f)) << utf8(link);
  }
  EXPECT_EQ(entryText(L"DisplayName"), "Tolvane Launcher");
  EXPECT_EQ(entryText(L"DisplayVersion"), "4.0.0");
  EXPECT_EQ(entryText(L"Publisher"), "Tolvane");
  EXPECT_EQ(entryText(L"InstallLocation"), f);
  EXPECT_EQ(entryText(L"DisplayIcon"), f + "\\TolvaneLauncher.exe");
  EXPECT_EQ(entryText(L"UninstallString"), "\"" + f + "\\uninstall.exe\" /uninstall");
  // The three numeric values must be REG_DWORD; with the six strings above they make the nine
  // values of the entry.
  for (const auto& [name, number] : {std::pair{L"NoModify", 1u}, {L"NoRepair", 1u}, {L"EstimatedSize", 300u}}) {
    const auto value = installer_test::readRegistryValue(kEntry, name);
    ASSERT_TRUE(value.has_value()) << utf8(std::wstring(name));
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value->number, number) << utf8(std::wstring(name));
  }
  EXPECT_FALSE(fs::exists(scene.places.dataFolder)) << "the install does not touch the data folder";
}

TEST(WindowsInstall, BothShortcutsOff) {
  Scene scene;
  SetupState state;
  scene.install(state, false, false);
  expectSucceeded(state);
  EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  EXPECT_FALSE(fs::exists(scene.desktopShortcut()));
  EXPECT_TRUE(installer_test::registryKeyExists(kEntry)) << "the entry is not a shortcut";
}

TEST(WindowsInstall, FromTheInstalledUninstallerKeepsItInPlace) {
  // The installed uninstaller started without the switch repairs the install,
  // by whatever spelling of its path it was started.
  const struct {
    const char* name;
    std::function<fs::path(const Scene&)> ownFile;
  } rows[] = {
      {"its own path", [](const Scene& s) { return s.uninstaller(); }},
      {"through ..", [](const Scene& s) { return s.folder / L"..\\Tolvane\\uninstall.exe"; }},
      {"with forward slashes",
       [](const Scene& s) { return fs::path(s.folder.native() + L"/uninstall.exe"); }},
      {"in other letter case",
       [](const Scene& s) { return s.folder / L"UNINSTALL.EXE"; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    SetupState first;
    scene.install(first);
    expectSucceeded(first);
    // Every spelling names the already installed uninstall.exe, so the second install copies that
    // file onto itself.
    scene.places.ownFile = row.ownFile(scene);
    SetupState again;
    scene.install(again);
    expectSucceeded(again);
    // After being its own source, the uninstaller must still hold the setup bytes rather than be
    // emptied or lost.
    EXPECT_EQ(readBytes(scene.uninstaller()), scene.setupBytes);
  }
}

TEST(WindowsInstall, Failures) {
  struct Row {
    const char* name;
    std::function<void(Scene&)> prepare;
    std::function<std::string(const Scene&)> errorStart;  // the message begins so
    const char* status;
  };
  // Each row breaks one step; errorStart gives only the fixed start of the message, since the
  // system's error text after it varies, and status is the step shown when the install stopped.
  const Row rows[] = {
      {"empty payload", [](Scene& s) { s.payload.clear(); },
       [](const Scene&) { return "Installer is missing its payload"; }, "Extracting launcher"},
      {"folder is a file", [](Scene& s) { writeBytes(s.folder, "x"); },
       [](const Scene& s) { return "Can't create the folder " + utf8(s.folder) + ": "; },
       "Preparing folder"},
      {"uninstaller cannot be read", [](Scene& s) { s.places.ownFile = s.temp / L"gone.exe"; },
       [](const Scene& s) {
         // gone.exe is never written, so reading it for the copy fails.
         return "Can't copy " + utf8(s.temp / L"gone.exe") + " to " + utf8(s.uninstaller()) + ": ";
       },
       "Installing uninstaller"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    row.prepare(scene);
    SetupState state;
    scene.install(state);
    EXPECT_TRUE(state.failed.load());
    // Only a prefix of the error, as long as the expected start, is compared.
    EXPECT_EQ(state.error.substr(0, row.errorStart(scene).size()), row.errorStart(scene));
    EXPECT_EQ(state.status(), row.status);
    EXPECT_FALSE(installer_test::registryKeyExists(kEntry)) << "nothing after the failed step";
    EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  }
}

TEST(WindowsInstall, RunningLauncherStopsIt) {
  Scene scene;
  // The real helper program stands in for the launcher so that it can run; "hold" keeps it running
  // with its file in use.
  scene.payload = readBytes(platform_test::program_folder() / "installer_helper.exe");
  SetupState first;
  scene.install(first);
  expectSucceeded(first);
  // Declared after scene, so it is ended and waited for before the Scene's folder and registry
  // entry are removed.
  Program launcher(scene.launcher(), {L"hold"});
  ASSERT_TRUE(launcher.started());

  SetupState state;
  // A second install over the running launcher must fail at the write, with a message telling the
  // user to close it.
  scene.install(state);
  expectFailed(state,
               "Can't write " + utf8(scene.launcher()) + ". Close the launcher if it's running.");
}

TEST(WindowsUninstall, RemovesWhatTheInstallAdded) {
  Scene scene;
  SetupState installed;
  scene.install(installed);
  expectSucceeded(installed);
  // Written after the install, into the data folder that the install itself never creates.
  writeBytes(scene.places.dataFolder / L"instances\\a1b2c3\\instance.json", "{}");

  SetupState state;
  scene.uninstall(state, false);
  expectSucceeded(state);
  EXPECT_FALSE(fs::exists(scene.launcher()));
  EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  EXPECT_FALSE(fs::exists(scene.desktopShortcut()));
  EXPECT_FALSE(installer_test::registryKeyExists(kEntry));
  EXPECT_TRUE(fs::exists(scene.uninstaller())) << "removed by the program itself as it ends";
  EXPECT_EQ(readBytes(scene.places.dataFolder / L"instances\\a1b2c3\\instance.json"), "{}")
      << "data kept unless asked";
}

TEST(WindowsUninstall, GameDataOnRequest) {
  const struct {
    const char* name;
    bool deleteData;
  } rows[] = {{"option on", true}, {"option off", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    SetupState installed;
    scene.install(installed);
    writeBytes(scene.places.dataFolder / L"instances\\a1b2c3\\instance.json", "{}");
    // A sibling whose name starts with the data folder's name; it must survive with the option on
    // and with it off.
    writeBytes(scene.temp / L"Roaming\\TolvaneLauncher2\\keep", "sibling");
    SetupState state;
    scene.uninstall(state, row.deleteData);
    expectSucceeded(state);
    // The data folder is gone exactly when the option is on.
    EXPECT_EQ(fs::exists(scene.places.dataFolder), !row.deleteData);
    EXPECT_EQ(readBytes(scene.temp / L"Roaming\\TolvaneLauncher2\\keep"), "sibling");
  }
}

TEST(WindowsUninstall, LauncherAlreadyMissing) {
  Scene scene;
  SetupState installed;
  scene.install(installed);
  // The launcher is deleted before the uninstall runs; the uninstall must still succeed and remove
  // the entry.
  fs::remove(scene.launcher());
  SetupState state;
  scene.uninstall(state, false);
  expectSucceeded(state);
  EXPECT_FALSE(installer_test::registryKeyExists(kEntry));
}

TEST(WindowsUninstall, RunningLauncherStopsItAfterTheShortcuts) {
  Scene scene;
  scene.payload = readBytes(platform_test::program_folder() / "installer_helper.exe");
  SetupState installed;
  scene.install(installed);
  expectSucceeded(installed);
  // Data the uninstall is asked to delete (true below) but must keep, because it stops before
  // reaching that step.
  writeBytes(scene.places.dataFolder / L"settings.json", "{}");
  Program launcher(scene.launcher(), {L"hold"});
  ASSERT_TRUE(launcher.started());

  SetupState state;
  scene.uninstall(state, true);
  expectFailed(state, "Couldn't remove the launcher. Close it and try again.");
  EXPECT_FALSE(fs::exists(scene.menuShortcut()));
  EXPECT_FALSE(fs::exists(scene.desktopShortcut()));
  EXPECT_EQ(readBytes(scene.launcher()), scene.payload);
  EXPECT_TRUE(installer_test::registryKeyExists(kEntry)) << "left for the next try";
  EXPECT_TRUE(fs::exists(scene.places.dataFolder / L"settings.json")) << "left for the next try";
  // Progress stays where it was when removing the launcher failed: after the shortcuts, before the
  // entry and the data.
  EXPECT_FLOAT_EQ(state.progress.load(), 0.3f);
}

}  // namespace
