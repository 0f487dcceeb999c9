// The Java step against a fake runtime index, manifest and file host: the
// user's own Java, fetching a runtime, completion, repair, refused names and
// the errors of each document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "download/download.h"
#include "java/runtime.h"
#include "platform/game.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Task id passed to prepare_java, which appears on every progress event it reports.
const char* kTask = "inst-1";

// The progress event expected from the step, with a total of 0 for stages that have no count.
Json progress(const char* stage, uint64_t current, uint64_t total) {
  return {{"type", "progress"},
          {"task", kTask},
          {"stage", stage},
          {"current", current},
          {"total", total}};
}

// A version whose javaVersion names the given component, so the step uses that component's
// runtime.
VersionJson version_needing(const std::string& component) {
  VersionJson v;
  v.java_version = JavaVersion{component, 17};
  return v;
}

// Keeps only the permission bits, so the mode can be compared with plain octal values such as
// 0755.
fs::perms mode_of(const fs::path& file) {
  return fs::status(file).permissions() & fs::perms::mask;
}

// One runtime file: its manifest key, which is also its path under the runtime folder, the body
// served and expected on disk, and the manifest's executable flag.
struct RuntimeFile {
  std::string key;
  std::string body;
  bool executable = false;
};

// Each test gets a fresh data folder, a fake HTTP service, and a state whose runtime index address
// is the fake's /all.json.
struct JavaRuntime : ::testing::Test {
  TempDir dir;
  FakeService svc;
  std::shared_ptr<CoreState> state;
  mode_t old_umask = 0;
  // This machine's key in the runtime index, under which serve publishes the component.
  const std::string platform_key = platform::java_runtime_platform();
  // The manifest's key of the Java program: bin/java, bin/java.exe on Windows.
  const std::string java_key = std::string("bin/") + platform::java_executable_name();
  // Three downloadable files, two of them executable. These are the only entries that the download
  // progress counts.
  const std::vector<RuntimeFile> files = {
      {java_key, "#!/bin/sh\necho java\n", true},
      {"lib/jspawnhelper", "helper", true},
      {"lib/modules", "module bytes"},
  };

  void SetUp() override {
    // Downloaded files are made 0666 less the mask; fixed here so modes can be compared.
    old_umask = ::umask(022);
    TestStateOptions options;
    options.endpoints.java_runtime_index = svc.url("/all.json");
    state = make_test_state(dir / "data", options);
    // Discards events queued before the test, so each expectation sees only the events of its own
    // calls.
    drain_progress();
  }
  // Restores the process mask so that later tests in the same run are unaffected.
  void TearDown() override { ::umask(old_umask); }

  // Each component has its own folder under the runtimes path. The marker file in it records a
  // finished download, and java_in is the path the step returns for a managed runtime.
  fs::path folder(const std::string& component) const { return state->paths.runtimes / component; }
  fs::path marker(const std::string& component) const {
    return folder(component) / kRuntimeMarkerName;
  }
  fs::path java_in(const std::string& component) const {
    return folder(component) / "bin" / platform::java_executable_name();
  }

  // The manifest's "files": the given files, two folders, a link, and a
  // file entry without an address.
  Json manifest_files(const std::string& component, const std::vector<RuntimeFile>& list) {
    Json out = {
        {"bin", {{"type", "directory"}}},
        {"lib/empty", {{"type", "directory"}}},
        {"legal/NOTICE", {{"type", "link"}, {"target", "../../../../outside"}}},
        {"lib/no-address", {{"type", "file"}, {"downloads", Json::object()}}},
    };
    // Each file is served at /files/<component>/<key>, with a raw download carrying the right sha1
    // and size. The lzma alternative points at /unused with a bogus checksum, and the tests check
    // that it is never requested.
    for (const RuntimeFile& f : list) {
      std::string path = "/files/" + component + "/" + f.key;
      svc.add(path, f.body);
      out[f.key] = {
          {"type", "file"},
          {"executable", f.executable},
          {"downloads",
           {{"raw", {{"url", svc.url(path)}, {"sha1", sha1_hex(f.body)}, {"size", f.body.size()}}},
            {"lzma", {{"url", svc.url("/unused")}, {"sha1", "0"}, {"size", 1}}}}}};
    }
    return out;
  }

  // Serves the index with one entry for the component on this platform,
  // whose manifest lists the files.
  void serve(const std::string& component, const Json& files_json,
             const Json& version = {{"name", "17.0.8"}}) {
    // The index entry's manifest sha1 and size do not match the manifest served, yet the fetch
    // succeeds, so the step does not check them.
    std::string manifest_path = "/manifests/" + component + ".json";
    svc.add(manifest_path, Json{{"files", files_json}}.dump());
    Json entry = {{"availability", {{"group", 1}, {"progress", 100}}},
                  {"manifest", {{"sha1", "unused"}, {"size", 1}, {"url", svc.url(manifest_path)}}}};
    // A null version leaves the key out, which ComponentAndMarkerText uses for its "no version"
    // row.
    if (!version.is_null()) entry["version"] = version;
    // Adding /all.json again replaces the earlier index, so each call serves only this component,
    // next to an empty "gamecore".
    svc.add("/all.json",
            Json{{platform_key, {{component, {entry}}}}, {"gamecore", Json::object()}}.dump());
  }
  void serve_files(const std::string& component) {
    serve(component, manifest_files(component, files));
  }
};

// Each row: the setting as typed and where it leads.
TEST_F(JavaRuntime, CustomJavaIsOnlyCheckedForExistence) {
  // A file with nonsense content and a plain folder are both accepted, because only existence is
  // checked.
  write_text(dir / "my java", "not even a program");
  fs::create_directories(dir / "jdk");
  const std::string file = display(dir / "my java");
  const std::string missing = display(dir / "nowhere" / "java");
  struct Row {
    const char* name;
    std::string java_path;
    std::string found;  // the returned path; empty: the error below
    std::string error;
  };
  const Row rows[] = {
      {"a file", file, file, ""},
      {"a folder", display(dir / "jdk"), display(dir / "jdk"), ""},
      {"Unicode space around it", "\xC2\xA0 \t" + file + "\xE3\x80\x80\n", file, ""},
      {"missing", missing, "", "Custom Java not found: " + missing},
      {"missing, shown trimmed", "  " + missing + "\xE2\x80\xA8", "",
       "Custom Java not found: " + missing},
  };
  for (const Row& row : rows) {
    Settings settings;
    settings.java_path = row.java_path;
    auto r = prepare_java(*state, settings, version_needing("java-runtime-gamma"), kTask);
    if (row.found.empty()) {
      ASSERT_FALSE(r.ok()) << row.name;
      EXPECT_EQ(r.error().text(), row.error) << row.name;
    } else {
      ASSERT_TRUE(r.ok()) << row.name << ": " << r.error().text();
      EXPECT_EQ(display(*r), row.found) << row.name;
    }
    // A custom Java emits no progress at all, not even the first stage.
    EXPECT_TRUE(drain_progress().empty()) << row.name;
  }
  // The named component is never fetched, because the custom path replaces the managed runtime.
  EXPECT_EQ(svc.total_requests(), 0u);
}

// The step requests the index and the manifest once each and downloads the three raw files with a
// count of 0/3 to 3/3. Directories are made, while the link and the entry without an address are
// skipped.
TEST_F(JavaRuntime, FetchesTheRuntimeWithProgress) {
  serve_files("java-runtime-gamma");
  // The live limit applies, not the launch's copy of the settings.
  state->settings.write([](Settings& s) { s.concurrent_downloads = 1; });
  // The copy asks for 64 downloads at once, yet the peak of 1 shows that the shared state's
  // setting wins.
  Settings copy;
  copy.concurrent_downloads = 64;

  auto r = prepare_java(*state, copy, version_needing("java-runtime-gamma"), kTask);
  ASSERT_TRUE(r.ok()) << r.error().text();
  const fs::path root = folder("java-runtime-gamma");
  EXPECT_EQ(*r, java_in("java-runtime-gamma"));
  EXPECT_EQ(
      drain_progress(),
      (std::vector<Json>{
          progress("Preparing Java", 0, 0), progress("Fetching Java runtime list", 0, 0),
          progress("Downloading Java runtime", 0, 3), progress("Downloading Java runtime", 1, 3),
          progress("Downloading Java runtime", 2, 3), progress("Downloading Java runtime", 3, 3)}));
  for (const RuntimeFile& f : files) EXPECT_EQ(read_text(root / f.key), f.body) << f.key;
  EXPECT_EQ(svc.count("/all.json"), 1u);
  EXPECT_EQ(svc.count("/manifests/java-runtime-gamma.json"), 1u);
  EXPECT_EQ(svc.count("/unused"), 0u);
  EXPECT_EQ(svc.peak_in_flight(), 1u);
  EXPECT_TRUE(fs::is_directory(root / "lib" / "empty"));
  // Neither a link nor an entry without an address leaves anything behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "legal" / "NOTICE")));
  EXPECT_FALSE(fs::exists(root / "lib" / "no-address"));
  EXPECT_FALSE(fs::exists(dir / "outside"));
  // Marked complete with the runtime's version name, no line end.
  EXPECT_EQ(read_text(marker("java-runtime-gamma")), "17.0.8");
}

TEST_F(JavaRuntime, MarkedExecutablesCanBeRun) {
  serve_files("java-runtime-gamma");
  ASSERT_TRUE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  const fs::path root = folder("java-runtime-gamma");
#ifdef _WIN32
  // Windows has no mode bits to set: what runs is decided by the name. Every
  // file is written as an ordinary one the user may replace.
  const fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write;
  for (const RuntimeFile& f : files)
    EXPECT_EQ(mode_of(root / f.key) & read_write, read_write) << f.key;
#else
  // With umask 022, an executable file gets 0777 & ~022 = 0755 and a plain file gets 0666 & ~022 =
  // 0644.
  EXPECT_EQ(mode_of(root / "bin" / "java"), static_cast<fs::perms>(0755));
  EXPECT_EQ(mode_of(root / "lib" / "jspawnhelper"), static_cast<fs::perms>(0755));
  EXPECT_EQ(mode_of(root / "lib" / "modules"), static_cast<fs::perms>(0644));
#endif
}

TEST_F(JavaRuntime, MarkerIsWrittenAfterEveryFile) {
  serve_files("java-runtime-gamma");
  std::atomic<int> served{0}, with_marker{0};
  for (const RuntimeFile& f : files) {
    // Each handler replaces the file's route and counts requests that find the marker already
    // there. f is captured by value, so each handler serves its own body.
    svc.handle("/files/java-runtime-gamma/" + f.key,
               [&, f](const httplib::Request&, httplib::Response& res) {
                 ++served;
                 if (fs::exists(marker("java-runtime-gamma"))) ++with_marker;
                 res.set_content(f.body, "application/octet-stream");
               });
  }
  ASSERT_TRUE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  EXPECT_EQ(served.load(), 3);
  // No download saw the marker, so it is written only after all three files are on disk.
  EXPECT_EQ(with_marker.load(), 0);
  EXPECT_TRUE(fs::exists(marker("java-runtime-gamma")));
}

TEST_F(JavaRuntime, CompleteRuntimeMakesNoRequest) {
  serve_files("java-runtime-gamma");
  ASSERT_TRUE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  drain_progress();
  // Only the executable and the marker are looked at.
  fs::remove(folder("java-runtime-gamma") / "lib" / "modules");
  size_t before = svc.total_requests();
  auto r = prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, java_in("java-runtime-gamma"));
  EXPECT_EQ(svc.total_requests(), before);
  // Only the first stage is reported, because a complete runtime skips the index and the
  // downloads.
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress("Preparing Java", 0, 0)}));
}

// A prepared jre-legacy folder with a Java program and a marker counts as complete. A path of
// spaces, a tab and a no-break space counts as unset, and a version without javaVersion selects
// jre-legacy.
TEST_F(JavaRuntime, BlankCustomPathUsesTheRuntime) {
  fs::create_directories(folder("jre-legacy") / "bin");
  write_text(java_in("jre-legacy"), "java");
  write_text(marker("jre-legacy"), "1.8.0_51");
  Settings settings;
  settings.java_path = " \t\xC2\xA0 ";
  auto r = prepare_java(*state, settings, VersionJson{}, kTask);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, java_in("jre-legacy"));
  EXPECT_EQ(svc.total_requests(), 0u);
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress("Preparing Java", 0, 0)}));
}

TEST_F(JavaRuntime, IncompleteRuntimeFetchesOnlyWhatIsMissing) {
  serve_files("java-runtime-gamma");
  ASSERT_TRUE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  fs::remove(marker("java-runtime-gamma"));
  fs::remove(folder("java-runtime-gamma") / "lib" / "modules");
  // Changing a file's content and length means it no longer matches the manifest, so it is
  // downloaded again.
  write_text(folder("java-runtime-gamma") / "lib" / "jspawnhelper", "wrong length");
  drain_progress();

  ASSERT_TRUE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  // A missing marker makes the step fetch the index again. The intact Java program is not
  // requested a second time, while the two bad or missing files are.
  EXPECT_EQ(svc.count("/all.json"), 2u);
  EXPECT_EQ(svc.count("/files/java-runtime-gamma/" + java_key), 1u);
  EXPECT_EQ(svc.count("/files/java-runtime-gamma/lib/modules"), 2u);
  EXPECT_EQ(svc.count("/files/java-runtime-gamma/lib/jspawnhelper"), 2u);
  EXPECT_EQ(read_text(folder("java-runtime-gamma") / "lib" / "jspawnhelper"), "helper");
  EXPECT_TRUE(fs::exists(marker("java-runtime-gamma")));
  // The count's total is 2: only the files that need downloading are counted, not all three.
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress("Preparing Java", 0, 0),
                                                 progress("Fetching Java runtime list", 0, 0),
                                                 progress("Downloading Java runtime", 0, 2),
                                                 progress("Downloading Java runtime", 1, 2),
                                                 progress("Downloading Java runtime", 2, 2)}));
}

// Each row: the version's runtime and the index entry's version, and what
// the folder and the marker become.
TEST_F(JavaRuntime, ComponentAndMarkerText) {
  // The marker holds the index entry's version name when it is text, and otherwise the component
  // name. An empty or missing component selects jre-legacy.
  struct Row {
    const char* name;
    VersionJson version;
    std::string component;
    Json entry_version;  // null: the entry has no "version"
    std::string marker_text;
  };
  const Row rows[] = {
      {"named component",
       version_needing("java-runtime-delta"),
       "java-runtime-delta",
       {{"name", "21.0.3"}},
       "21.0.3"},
      {"no javaVersion", VersionJson{}, "jre-legacy", {{"name", "8u51"}}, "8u51"},
      {"empty component", version_needing(""), "jre-legacy", {{"name", "8u51"}}, "8u51"},
      {"no version in the entry", version_needing("java-runtime-alpha"), "java-runtime-alpha",
       nullptr, "java-runtime-alpha"},
      {"version name not text",
       version_needing("java-runtime-beta"),
       "java-runtime-beta",
       {{"name", 17}},
       "java-runtime-beta"},
  };
  for (const Row& row : rows) {
    // Each row serves its own component, replacing the previous row's index.
    serve(row.component, manifest_files(row.component, files), row.entry_version);
    auto r = prepare_java(*state, Settings{}, row.version, kTask);
    ASSERT_TRUE(r.ok()) << row.name << ": " << r.error().text();
    EXPECT_EQ(*r, java_in(row.component)) << row.name;
    EXPECT_EQ(read_text(marker(row.component)), row.marker_text) << row.name;
  }
}

// Each row: an index or manifest the step cannot use, and its error. In the
// index, PLATFORM stands for this machine's key and MANIFEST for the
// manifest's address.
TEST_F(JavaRuntime, DocumentErrors) {
  const std::string index_url = svc.url("/all.json");
  const std::string manifest_url = svc.url("/m.json");
  // A good index points jre-legacy at /m.json, so the rows using it test only the manifest.
  const std::string good = R"({"PLATFORM":{"jre-legacy":[{"manifest":{"url":"MANIFEST"}}]}})";
  // The message for a platform or component with no usable entry list.
  const std::string none = "Mojang has no jre-legacy runtime for " + platform_key;
  // Picks a key that differs from this machine's, so the OTHER row never matches.
  const std::string other_platform = platform_key == "windows-x64" ? "linux" : "windows-x64";
  struct Row {
    const char* name;
    std::string index;
    std::string manifest;
    int status;  // of the document the row is about: the manifest when the index is good
    std::string error;
  };
  // A missing or wrongly shaped platform, component or list gives the "no runtime" message. An
  // entry without a text url is a bad index, and a manifest without a files object is a bad
  // manifest. Text that is not JSON is reported with the address and the parser's own message, and
  // HTTP refusals with status_error.
  const Row rows[] = {
      {"no entry for this platform",
       R"({"OTHER":{"jre-legacy":[{"manifest":{"url":"MANIFEST"}}]}})", "", 200, none},
      {"no such component",
       R"({"PLATFORM":{"java-runtime-gamma":[{"manifest":{"url":"MANIFEST"}}]}})", "", 200, none},
      {"empty list", R"({"PLATFORM":{"jre-legacy":[]}})", "", 200, none},
      {"component not a list", R"({"PLATFORM":{"jre-legacy":{"manifest":{"url":"MANIFEST"}}}})", "",
       200, none},
      {"platform not an object", R"({"PLATFORM":[]})", "", 200, none},
      {"entry without manifest url", R"({"PLATFORM":{"jre-legacy":[{"manifest":{"sha1":"x"}}]}})",
       "", 200, "bad runtime index"},
      {"manifest url not text", R"({"PLATFORM":{"jre-legacy":[{"manifest":{"url":7}}]}})", "", 200,
       "bad runtime index"},
      {"manifest without files", good, R"({"other":{}})", 200, "bad runtime manifest"},
      {"files not an object", good, R"({"files":[]})", 200, "bad runtime manifest"},
      {"manifest not JSON", good, "<html>", 200,
       "error decoding response body from " + manifest_url + ": " +
           parse_json("<html>").error().text()},
      {"manifest missing", good, "", 404, status_error(404, manifest_url).text()},
      {"index not JSON", "{\"linux\":", "", 200,
       "error decoding response body from " + index_url + ": " +
           parse_json("{\"linux\":").error().text()},
      {"index refused", "", "", 503, status_error(503, index_url).text()},
  };
  auto fill = [&](std::string text) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"PLATFORM", platform_key},
                            {"OTHER", other_platform},
                            {"MANIFEST", manifest_url}}) {
      for (size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    }
    return text;
  };
  for (const Row& row : rows) {
    // The row's status applies to the index, unless the index is the good one. Then it applies to
    // the manifest, and the other document gets 200.
    bool manifest_row = row.index == good;
    svc.add("/all.json", fill(row.index), manifest_row ? 200 : row.status);
    svc.add("/m.json", row.manifest, manifest_row ? row.status : 200);
    // An empty VersionJson selects jre-legacy, which is the component every row names.
    auto r = prepare_java(*state, Settings{}, VersionJson{}, kTask);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_EQ(r.error().text(), row.error) << row.name;
    // Each failure comes before any download, so the progress stops after the list stage and no
    // marker is written.
    EXPECT_FALSE(fs::exists(marker("jre-legacy"))) << row.name;
    EXPECT_EQ(drain_progress(), (std::vector<Json>{progress("Preparing Java", 0, 0),
                                                   progress("Fetching Java runtime list", 0, 0)}))
        << row.name;
  }
}

// Each row: a component or manifest key from downloaded JSON that would
// leave its folder. Refused before anything is fetched or written there.
TEST_F(JavaRuntime, RefusesNamesThatLeaveTheRuntimeFolder) {
  struct Row {
    const char* name;
    std::string component;
    std::string key;  // empty: only the component is bad
    Json entry;
  };
  // A file entry with an address but no sha1 or size, served as "payload".
  const Json file = {{"type", "file"}, {"downloads", {{"raw", {{"url", svc.url("/payload")}}}}}};
  const Row rows[] = {
      {"component with ..", "../x", "", nullptr},
      {"component with a separator", "a/../../x", "", nullptr},
      {"absolute component", "/tmp/x", "", nullptr},
      {"key with ..", "java-runtime-gamma", "../x", file},
      {"key climbing through a folder", "java-runtime-gamma", "bin/../../x", file},
      {"absolute key", "java-runtime-gamma", display(dir / "x"), {{"type", "directory"}}},
      {"backslash key", "java-runtime-gamma", "..\\x", file},
      {"link key with ..",
       "java-runtime-gamma",
       "../x",
       {{"type", "link"}, {"target", "bin/java"}}},
  };
  svc.add("/payload", "payload");
  for (const Row& row : rows) {
    // bin/java is always listed, and the row's bad key is added next to it.
    Json files_json = {{"bin/java", file}};
    if (!row.key.empty()) files_json[row.key] = row.entry;
    serve(row.component, files_json);
    auto r = prepare_java(*state, Settings{}, version_needing(row.component), kTask);
    ASSERT_FALSE(r.ok()) << row.name;
    // The error quotes the refused name exactly as it appeared in the downloaded JSON.
    std::string bad = row.key.empty() ? row.component : row.key;
    EXPECT_EQ(r.error().text(), "unsafe path '" + bad + "'") << row.name;
    EXPECT_EQ(r.error().kind(), ErrorKind::BadPath) << row.name;
    drain_progress();
  }
  // The three rows with a bad component are refused before the index is requested, and the other
  // five rows each fetch it once.
  EXPECT_EQ(svc.count("/all.json"), 5u);  // only the rows with a usable component
  // Even the valid bin/java entry is never downloaded, so the keys are checked before any download
  // starts.
  EXPECT_EQ(svc.count("/payload"), 0u);
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(dir / "data" / "x"));
  EXPECT_FALSE(fs::exists(state->paths.runtimes / "x"));
  EXPECT_FALSE(fs::exists(marker("java-runtime-gamma")));
}

// A manifest listing the marker itself must not mark the folder complete
// while a later file is still failing.
TEST_F(JavaRuntime, ManifestCannotSupplyTheMarker) {
  Json files_json = manifest_files("java-runtime-gamma", files);
  svc.add("/fake-marker", "done");
  files_json[std::string(kRuntimeMarkerName)] = {
      {"type", "file"}, {"downloads", {{"raw", {{"url", svc.url("/fake-marker")}}}}}};
  serve("java-runtime-gamma", files_json);
  // lib/modules answers 404, so the step fails while the marker entry is still in the manifest.
  svc.fault("/files/java-runtime-gamma/lib/modules", Fault::answer_status(404));
  ASSERT_FALSE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  EXPECT_EQ(svc.count("/fake-marker"), 0u);
  EXPECT_FALSE(fs::exists(marker("java-runtime-gamma")));
}

TEST_F(JavaRuntime, ChecksumMismatchLeavesTheRuntimeIncomplete) {
  serve_files("java-runtime-gamma");
  const std::string path = "/files/java-runtime-gamma/lib/modules";
  // Every attempt gets a changed body, so the retries run out and the step fails.
  svc.fault(path, Fault::wrong_body().times(kDownloadAttempts));
  auto r = prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask);
  ASSERT_FALSE(r.ok());
  ASSERT_EQ(r.error().frames().size(), 3u);
  EXPECT_EQ(r.error().frames()[0], "downloading Java runtime");
  EXPECT_EQ(r.error().frames()[1], "downloading " + svc.url(path));
  // "module bytes" is 12 bytes long, so byte 6 is the one changed.
  std::string served = "module bytes";
  served[served.size() / 2] ^= 0x5a;  // the fake's one changed byte
  EXPECT_EQ(r.error().cause(), "checksum mismatch (expected " + sha1_hex("module bytes") +
                                   ", got " + sha1_hex(served) + ")");
  EXPECT_EQ(r.error().kind(), ErrorKind::Checksum);
  EXPECT_FALSE(fs::exists(marker("java-runtime-gamma")));
  // The file that failed its checksum is not left on disk, and neither is the marker.
  EXPECT_FALSE(fs::exists(folder("java-runtime-gamma") / "lib" / "modules"));

  // The next launch repairs it.
  ASSERT_TRUE(prepare_java(*state, Settings{}, version_needing("java-runtime-gamma"), kTask).ok());
  EXPECT_EQ(read_text(folder("java-runtime-gamma") / "lib" / "modules"), "module bytes");
  EXPECT_TRUE(fs::exists(marker("java-runtime-gamma")));
}

// Gives the index key and executable name for each build target. x86_64 Linux maps to "linux",
// i386 to "linux-i386", and any other processor to "linux-unsupported".
TEST(JavaRuntimePlatform, NamesOnlyAKeyMojangPublishesForThisProcessor) {
#ifdef _WIN32
  // The x64 key on every Windows machine, ARM64 ones (which run this x64
  // program and an x64 Java emulated) included.
  EXPECT_STREQ(platform::java_runtime_platform(), "windows-x64");
  EXPECT_STREQ(platform::game_arch(), "x86_64");
  EXPECT_STREQ(platform::java_executable_name(), "java.exe");
#elif defined(__x86_64__)
  EXPECT_STREQ(platform::java_runtime_platform(), "linux");
#elif defined(__i386__)
  EXPECT_STREQ(platform::java_runtime_platform(), "linux-i386");
#else
  EXPECT_STREQ(platform::java_runtime_platform(), "linux-unsupported");
#endif
#ifndef _WIN32
  EXPECT_STREQ(platform::java_executable_name(), "java");
#endif
}

}  // namespace
