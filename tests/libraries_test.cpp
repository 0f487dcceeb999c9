// Libraries, class path and the game's command line, read from version JSON
// exactly as published: rules for several machines, main jars and natives,
// refused paths, placeholders and the argument list in its fixed order.
#include "launch/libraries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/arguments.h"
#include "launch/rules.h"
#include "manifest/version.h"

using namespace tolvane;

namespace {

// Machines as version JSON names them. Rules compare os names and arch strings against these
// fields.
const GameMachine kWin64{"windows", "x86_64"};
const GameMachine kWin32{"windows", "x86"};
const GameMachine kLinux{"linux", "x86_64"};
const GameMachine kMacArm{"osx", "arm64"};

// Every expected path below is written relative to this folder through below_libs.
const fs::path kLibs = "/data/libraries";
const char* kHost = "https://libraries.example";

// A parse failure fails the test, printing the error and the JSON, and returns an empty
// VersionJson so later checks still run.
VersionJson version_from(const std::string& json) {
  auto v = parse_version_json(json);
  EXPECT_TRUE(v.ok()) << v.error().text() << "\n" << json;
  return v.ok() ? *v : VersionJson{};
}

// Wraps a rule array in a one-library version so the real parser builds the Rules. A missing rules
// key gives an empty list, e.g. "[]", which rules_allow treats as allowed.
std::vector<Rule> rules_from(const std::string& json_array) {
  VersionJson v = version_from(R"({"libraries":[{"name":"x","rules":)" + json_array + "}]}");
  return v.libraries.empty() || !v.libraries[0].rules ? std::vector<Rule>{} : *v.libraries[0].rules;
}

std::vector<Library> libraries_from(const std::string& json_array) {
  return version_from(R"({"libraries":)" + json_array + "}").libraries;
}

// lexically_relative works on the text alone, and generic_string uses '/', so expectations read
// the same on every system. A path outside kLibs would come out starting with "..".
std::string below_libs(const fs::path& p) {
  return p.lexically_relative(kLibs).generic_string();
}

// The result as text, paths relative to the libraries folder:
// class path entries; "jar [prefix,...]" per native jar; "url|path|sha1|size"
// per download, "-" for a digest or length not given.
struct Listed {
  std::vector<std::string> classpath, natives, downloads;
};

// A native jar at l/p-64.jar excluding META-INF/ and x/ becomes "l/p-64.jar [META-INF/,x/]"; one
// with no exclusions becomes "... []".
Listed list(const ResolvedLibraries& r) {
  Listed out;
  for (const fs::path& p : r.classpath) out.classpath.push_back(below_libs(p));
  for (const NativeJar& n : r.native_jars) {
    std::string text = below_libs(n.path) + " [";
    // A comma goes only before the second and later prefixes.
    for (size_t i = 0; i < n.exclude.size(); ++i) text += (i ? "," : "") + n.exclude[i];
    out.natives.push_back(text + "]");
  }
  for (const DownloadItem& d : r.downloads) {
    // "-" shows an absent digest or size. Rows whose JSON gives sha1 "" and size 0 also expect
    // "-", so those arrive absent rather than empty or zero.
    out.downloads.push_back(d.url + "|" + below_libs(d.path) + "|" + d.sha1.value_or("-") + "|" +
                            (d.size ? std::to_string(*d.size) : "-"));
  }
  return out;
}

using Texts = std::vector<std::string>;

// ---------------------------------------------------------------- rules

TEST(Rules, DecideByTheLastApplicableRule) {
  // One case: the rule array as JSON, the machine, whether custom resolution is on, and the
  // expected verdict.
  struct Row {
    const char* name;
    const char* rules;
    GameMachine machine;
    bool custom_resolution;
    bool allowed;
  };
  // Traced: on linux, "allow, then disallow on windows" passes because only the allow applies.
  // "Only osx" on windows fails: when no rule applies the answer is disallow, yet an empty list
  // allows. is_demo_user true and quick-play features never apply, and has_custom_resolution must
  // equal the flag.
  const Row rows[] = {
      {"no rules allow", "[]", kWin64, false, true},
      {"a lone allow", R"([{"action":"allow"}])", kWin64, false, true},
      {"a lone disallow", R"([{"action":"disallow"}])", kWin64, false, false},
      {"allow, then disallow on windows, on windows",
       R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", kWin64, false,
       false},
      {"allow, then disallow on windows, on linux",
       R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", kLinux, false,
       true},
      {"allow, then disallow on osx, on osx",
       R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", kMacArm, false, false},
      {"only osx allowed, on windows: nothing applies",
       R"([{"action":"allow","os":{"name":"osx"}}])", kWin64, false, false},
      {"only osx allowed, on osx", R"([{"action":"allow","os":{"name":"osx"}}])", kMacArm, false,
       true},
      {"only linux allowed, on linux", R"([{"action":"allow","os":{"name":"linux"}}])", kLinux,
       false, true},
      {"os names are case-sensitive", R"([{"action":"allow","os":{"name":"Windows"}}])", kWin64,
       false, false},
      {"arch x86 does not apply to x86_64", R"([{"action":"allow","os":{"arch":"x86"}}])", kWin64,
       false, false},
      {"arch x86 applies to x86", R"([{"action":"allow","os":{"arch":"x86"}}])", kWin32, false,
       true},
      {"disallow on x86, on x86_64",
       R"([{"action":"allow"},{"action":"disallow","os":{"arch":"x86"}}])", kWin64, false, true},
      {"name and arch must both match",
       R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", kWin64, false, false},
      {"an os version pattern is not read",
       R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", kWin64, false, true},
      {"an action other than allow disallows", R"([{"action":"allow"},{"action":"permit"}])",
       kWin64, false, false},
      {"the last applicable rule decides",
       R"([{"action":"disallow"},{"action":"allow","os":{"name":"windows"}}])", kWin64, false,
       true},
      {"a demo-user feature required false applies",
       R"([{"action":"allow","features":{"is_demo_user":false}}])", kWin64, false, true},
      {"a demo-user feature required true never applies",
       R"([{"action":"allow","features":{"is_demo_user":true}}])", kWin64, true, false},
      {"a quick-play feature never applies",
       R"([{"action":"allow","features":{"is_quick_play_singleplayer":true}}])", kWin64, true,
       false},
      {"custom resolution required, flag on",
       R"([{"action":"allow","features":{"has_custom_resolution":true}}])", kWin64, true, true},
      {"custom resolution required, flag off",
       R"([{"action":"allow","features":{"has_custom_resolution":true}}])", kWin64, false, false},
      {"custom resolution required false, flag off",
       R"([{"action":"allow","features":{"has_custom_resolution":false}}])", kWin64, false, true},
      {"every feature must hold",
       R"([{"action":"allow","features":{"has_custom_resolution":true,"is_demo_user":true}}])",
       kWin64, true, false},
      {"features and os together",
       R"([{"action":"allow","os":{"name":"linux"},"features":{"has_custom_resolution":true}}])",
       kLinux, true, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(rules_allow(rules_from(r.rules), r.custom_resolution, r.machine), r.allowed)
        << r.name;
  }
}

// The machine comes from the platform functions. rules_allow is called here without a machine, and
// an allow rule naming this build's own os is expected to apply.
TEST(Rules, CurrentMachineIsThisBuilds) {
  GameMachine here = GameMachine::current();
  EXPECT_EQ(here.os_name, platform::game_os_name());
  EXPECT_EQ(here.arch, platform::game_arch());
  EXPECT_TRUE(rules_allow(
      rules_from(R"([{"action":"allow","os":{"name":")" + here.os_name + R"("}}])"), false));
}

// ---------------------------------------------------------------- Maven names

TEST(MavenPath, RepositoryLayout) {
  struct Row {
    const char* name;
    std::optional<std::string> path;
  };
  // Layout: group dots become folders, then artifact/version/artifact-version[-classifier].ext,
  // with jar by default. "a.b:c:1.0:sources@zip" gives a/b/c/1.0/c-1.0-sources.zip. Parts after
  // the fourth are dropped, the extension is everything after the first '@', an empty extension
  // leaves a trailing dot, and fewer than three parts give nullopt.
  const Row rows[] = {
      {"net.fabricmc:fabric-loader:0.16.10",
       "net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar"},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows",
       "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"},
      {"a.b:c:1.0@zip", "a/b/c/1.0/c-1.0.zip"},
      {"a.b:c:1.0:sources@zip", "a/b/c/1.0/c-1.0-sources.zip"},
      {"a.b:c:1.0@", "a/b/c/1.0/c-1.0."},
      {"g:a:1:cls:ignored:too", "g/a/1/a-1-cls.jar"},
      {"g:a:1@x@y", "g/a/1/a-1.x@y"},
      {"g:a", std::nullopt},
      {"g:a@zip", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(maven_path(r.name), r.path) << r.name;
}

// ---------------------------------------------------------------- collect_libraries

TEST(CollectLibraries, MainJarsNativesAndDownloads) {
  struct Row {
    const char* name;
    const char* libraries;
    GameMachine machine;
    bool custom_resolution;
    Texts classpath, natives, downloads;
  };
  // Old-style natives: "natives" maps an os name to a classifier, looked up in
  // downloads.classifiers, with ${arch} becoming 64 on x86_64 and 32 on x86. There is no artifact,
  // so nothing goes on the class path, and the exclude list travels with the native jar.
  const char* kLegacyNatives = R"([{"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
      "natives":{"linux":"natives-linux","windows":"natives-windows-${arch}"},
      "extract":{"exclude":["META-INF/","x/"]},
      "downloads":{"classifiers":{
        "natives-windows-64":{"path":"l/p-64.jar","url":"https://h/p-64.jar","sha1":"64","size":64},
        "natives-windows-32":{"path":"l/p-32.jar","url":"https://h/p-32.jar","sha1":"32","size":32},
        "natives-linux":{"path":"l/p-linux.jar","url":"https://h/p-linux.jar","sha1":"","size":0}}}}])";
  // New-style natives are separate libraries chosen by os rules. Each chosen jar goes both on the
  // class path and into the natives list, with no exclusions.
  const char* kModernNatives = R"([
      {"name":"org.lwjgl:lwjgl:3.3.3","downloads":{"artifact":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar","url":"https://h/l.jar","sha1":"aa","size":1}}},
      {"name":"org.lwjgl:lwjgl:3.3.3:natives-windows","rules":[{"action":"allow","os":{"name":"windows"}}],
       "downloads":{"artifact":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar","url":"https://h/w.jar","sha1":"bb","size":2}}},
      {"name":"org.lwjgl:lwjgl:3.3.3:natives-linux","rules":[{"action":"allow","os":{"name":"linux"}}],
       "downloads":{"artifact":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar","url":"https://h/n.jar","sha1":"cc","size":3}}}])";
  // Two libraries named g:a:1 land on one path: the class path lists it once, but both downloads
  // are kept, in order.
  const char* kTwins = R"([
      {"name":"g:a:1","downloads":{"artifact":{"path":"g/a/1/a-1.jar","url":"https://one/a.jar","sha1":"01","size":1}}},
      {"name":"g:b:1","downloads":{"artifact":{"path":"g/b/1/b-1.jar","url":"https://one/b.jar"}}},
      {"name":"g:a:1","url":"https://two/"}])";
  // Notable rows: a library url gains a slash when it lacks one, an empty url becomes just "/",
  // and no url uses kHost. An unusable name or an unlisted classifier yields nothing and no error.
  // Rules are checked before paths, so the skipped library's ../../evil.jar does not cause a
  // refusal.
  const Row rows[] = {
      {"an empty list", "[]", kWin64, false, {}, {}, {}},
      {"an artifact with digest and size",
       R"([{"name":"g:a:1","downloads":{"artifact":{"path":"g/a/1/a-1.jar","sha1":"ab","size":5,"url":"https://h/a.jar"}}}])",
       kWin64,
       false,
       {"g/a/1/a-1.jar"},
       {},
       {"https://h/a.jar|g/a/1/a-1.jar|ab|5"}},
      {"an artifact without a path is found by its Maven name",
       R"([{"name":"org.ow2.asm:asm:9.7","downloads":{"artifact":{"url":"https://h/asm.jar"}}}])",
       kWin64,
       false,
       {"org/ow2/asm/asm/9.7/asm-9.7.jar"},
       {},
       {"https://h/asm.jar|org/ow2/asm/asm/9.7/asm-9.7.jar|-|-"}},
      {"an artifact without a path or a usable name is nothing",
       R"([{"name":"only:two","downloads":{"artifact":{"url":"https://h/x.jar"}}}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"an artifact's empty url stays empty",
       R"([{"name":"g:a:1","downloads":{"artifact":{"path":"g/a/1/a-1.jar","url":""}}}])",
       kWin64,
       false,
       {"g/a/1/a-1.jar"},
       {},
       {"|g/a/1/a-1.jar|-|-"}},
      {"a Maven library below its url, which gets a slash",
       R"([{"name":"net.fabricmc:fabric-loader:0.16.10","url":"https://maven.fabricmc.net","sha1":"cd","size":9}])",
       kWin64,
       false,
       {"net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar"},
       {},
       {"https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar|"
        "net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar|cd|9"}},
      {"a Maven library below its url that ends in a slash",
       R"([{"name":"g:a:1","url":"https://maven.example/releases/"}])",
       kWin64,
       false,
       {"g/a/1/a-1.jar"},
       {},
       {"https://maven.example/releases/g/a/1/a-1.jar|g/a/1/a-1.jar|-|-"}},
      {"a Maven library without url comes from the library host",
       R"([{"name":"g:a:1","sha1":"","size":0}])",
       kWin64,
       false,
       {"g/a/1/a-1.jar"},
       {},
       {"https://libraries.example/g/a/1/a-1.jar|g/a/1/a-1.jar|-|-"}},
      {"an empty library url is only a slash",
       R"([{"name":"g:a:1","url":""}])",
       kWin64,
       false,
       {"g/a/1/a-1.jar"},
       {},
       {"/g/a/1/a-1.jar|g/a/1/a-1.jar|-|-"}},
      {"downloads with neither artifact nor classifiers fall back to the Maven name",
       R"([{"name":"g:a:1","downloads":{}}])",
       kWin64,
       false,
       {"g/a/1/a-1.jar"},
       {},
       {"https://libraries.example/g/a/1/a-1.jar|g/a/1/a-1.jar|-|-"}},
      {"an empty name without downloads is nothing",
       R"([{"name":""},{"name":"","natives":{"windows":"n"}}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"old-style natives on 64-bit windows",
       kLegacyNatives,
       kWin64,
       false,
       {},
       {"l/p-64.jar [META-INF/,x/]"},
       {"https://h/p-64.jar|l/p-64.jar|64|64"}},
      {"old-style natives on 32-bit windows",
       kLegacyNatives,
       kWin32,
       false,
       {},
       {"l/p-32.jar [META-INF/,x/]"},
       {"https://h/p-32.jar|l/p-32.jar|32|32"}},
      {"old-style natives on linux, no digest or size given",
       kLegacyNatives,
       kLinux,
       false,
       {},
       {"l/p-linux.jar [META-INF/,x/]"},
       {"https://h/p-linux.jar|l/p-linux.jar|-|-"}},
      {"old-style natives with no entry for osx", kLegacyNatives, kMacArm, false, {}, {}, {}},
      {"a natives entry whose classifier is not listed",
       R"([{"name":"g:n:1","natives":{"windows":"natives-windows"},"downloads":{"classifiers":{"natives-linux":{"path":"n.jar"}}}}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"a main jar and old-style natives from one library",
       R"([{"name":"g:b:1","natives":{"windows":"natives-windows"},
            "downloads":{"artifact":{"path":"g/b/1/b-1.jar","url":"https://h/b.jar"},
                         "classifiers":{"natives-windows":{"path":"g/b/1/b-1-natives-windows.jar","url":"https://h/bn.jar"}}}}])",
       kWin64,
       false,
       {"g/b/1/b-1.jar"},
       {"g/b/1/b-1-natives-windows.jar []"},
       {"https://h/b.jar|g/b/1/b-1.jar|-|-", "https://h/bn.jar|g/b/1/b-1-natives-windows.jar|-|-"}},
      {"new-style natives on windows",
       kModernNatives,
       kWin64,
       false,
       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
        "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"},
       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar []"},
       {"https://h/l.jar|org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar|aa|1",
        "https://h/w.jar|org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar|bb|2"}},
      {"new-style natives on linux",
       kModernNatives,
       kLinux,
       false,
       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
        "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar"},
       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar []"},
       {"https://h/l.jar|org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar|aa|1",
        "https://h/n.jar|org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar|cc|3"}},
      {"rules allow, then disallow on windows: skipped on windows",
       R"([{"name":"g:a:1","rules":[{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}]}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"rules allow only osx: skipped on windows",
       R"([{"name":"g:a:1","rules":[{"action":"allow","os":{"name":"osx"}}]}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"rules that need a custom resolution, flag off",
       R"([{"name":"g:a:1","rules":[{"action":"allow","features":{"has_custom_resolution":true}}]}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"rules that need a custom resolution, flag on",
       R"([{"name":"g:a:1","rules":[{"action":"allow","features":{"has_custom_resolution":true}}]}])",
       kWin64,
       true,
       {"g/a/1/a-1.jar"},
       {},
       {"https://libraries.example/g/a/1/a-1.jar|g/a/1/a-1.jar|-|-"}},
      {"a skipped library's paths are never read",
       R"([{"name":"g:..:1","downloads":{"artifact":{"path":"../../evil.jar"}},"rules":[{"action":"allow","os":{"name":"osx"}}]}])",
       kWin64,
       false,
       {},
       {},
       {}},
      {"two libraries with one path: one class-path entry, both downloads",
       kTwins,
       kWin64,
       false,
       {"g/a/1/a-1.jar", "g/b/1/b-1.jar"},
       {},
       {"https://one/a.jar|g/a/1/a-1.jar|01|1", "https://one/b.jar|g/b/1/b-1.jar|-|-",
        "https://two/g/a/1/a-1.jar|g/a/1/a-1.jar|-|-"}},
  };
  // Each row parses afresh. An ASSERT failure ends the whole test, so rows after an erroring one
  // do not run.
  for (const Row& r : rows) {
    // Argument order: libraries, libraries folder, fallback host, custom-resolution flag, machine.
    auto got = collect_libraries(libraries_from(r.libraries), kLibs, kHost, r.custom_resolution,
                                 r.machine);
    ASSERT_TRUE(got.ok()) << r.name << ": " << got.error().text();
    Listed l = list(*got);
    EXPECT_EQ(l.classpath, r.classpath) << r.name;
    EXPECT_EQ(l.natives, r.natives) << r.name;
    EXPECT_EQ(l.downloads, r.downloads) << r.name;
  }
}

TEST(CollectLibraries, JarsLandInsideTheLibrariesFolder) {
  auto got =
      collect_libraries(libraries_from(R"([{"name":"g:a:1"}])"), kLibs, kHost, false, kLinux);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->classpath.size(), 1u);
  // Joined with the system's separator; the same folders on every system.
  EXPECT_EQ(got->classpath[0].generic_string(), "/data/libraries/g/a/1/a-1.jar");
  // A jar's download target and its class path entry are the same path.
  EXPECT_EQ(got->downloads[0].path, got->classpath[0]);
}

// Every row must fail with ErrorKind::BadPath, quoting the path as found: absolute, with a drive,
// with backslashes, with ".." anywhere, or empty. Paths built from Maven names are checked too
// ("g:a:.." gives 'g/a/../a-...jar'). One bad library fails the whole call, leaving no partial
// result.
TEST(CollectLibraries, RefusesPathsThatLeaveTheLibrariesFolder) {
  struct Row {
    const char* name;
    const char* libraries;
    const char* error;
  };
  const Row rows[] = {
      {"an artifact path climbing out",
       R"([{"name":"g:a:1","downloads":{"artifact":{"path":"../../evil.jar","url":"https://h/e.jar"}}}])",
       "unsafe path '../../evil.jar'"},
      {"an absolute artifact path",
       R"([{"name":"g:a:1","downloads":{"artifact":{"path":"/etc/passwd"}}}])",
       "unsafe path '/etc/passwd'"},
      {"an artifact path with a drive",
       R"([{"name":"g:a:1","downloads":{"artifact":{"path":"C:/w/x.jar"}}}])",
       "unsafe path 'C:/w/x.jar'"},
      {"an artifact path with backslashes",
       R"([{"name":"g:a:1","downloads":{"artifact":{"path":"a\\..\\..\\x.jar"}}}])",
       R"(unsafe path 'a\..\..\x.jar')"},
      {"a Maven artifact named ..", R"([{"name":"g:..:1"}])", "unsafe path 'g/../1/..-1.jar'"},
      {"a Maven version climbing out", R"([{"name":"g:a:../../x"}])",
       "unsafe path 'g/a/../../x/a-../../x.jar'"},
      {"an artifact without a path, named to climb out",
       R"([{"name":"g:a:..","downloads":{"artifact":{"url":"https://h/x.jar"}}}])",
       "unsafe path 'g/a/../a-...jar'"},
      {"an old-style native classifier path climbing out",
       R"([{"name":"g:n:1","natives":{"linux":"natives-linux"},"downloads":{"classifiers":{"natives-linux":{"path":"../n.jar"}}}}])",
       "unsafe path '../n.jar'"},
      {"an old-style native classifier without a path",
       R"([{"name":"g:n:1","natives":{"linux":"natives-linux"},"downloads":{"classifiers":{"natives-linux":{"url":"https://h/n.jar"}}}}])",
       "unsafe path ''"},
      {"a bad library after good ones",
       R"([{"name":"g:a:1"},{"name":"g:b:1","downloads":{"artifact":{"path":"g/../../b.jar"}}}])",
       "unsafe path 'g/../../b.jar'"},
  };
  for (const Row& r : rows) {
    auto got = collect_libraries(libraries_from(r.libraries), kLibs, kHost, false, kLinux);
    ASSERT_FALSE(got.ok()) << r.name;
    EXPECT_EQ(got.error().text(), r.error) << r.name;
    EXPECT_EQ(got.error().kind(), ErrorKind::BadPath) << r.name;
  }
}

// ---------------------------------------------------------------- client jar and class path

TEST(ClientJar, VersionsFolderAndOneSafeId) {
  // The client jar lies at versions/ID/ID.jar below the data root.
  Paths paths = Paths::make("/data");
  auto jar = client_jar_path(paths, "1.21.4");
  ASSERT_TRUE(jar.ok());
  EXPECT_EQ(jar->generic_string(), "/data/versions/1.21.4/1.21.4.jar");

  // Each id is refused as BadPath, quoted as given: empty, ".", "..", anything with '/' or '\\',
  // and a drive-like "C:x".
  for (const char* id : {"", ".", "..", "../1.21", "a/b", "a\\b", "C:x"}) {
    auto bad = client_jar_path(paths, id);
    ASSERT_FALSE(bad.ok()) << id;
    EXPECT_EQ(bad.error().text(), "unsafe path '" + std::string(id) + "'");
    EXPECT_EQ(bad.error().kind(), ErrorKind::BadPath);
  }
}

// Library entries are joined in order with the given separator, and the client jar always comes
// last; with no libraries, the jar stands alone.
TEST(ClassPath, EntriesInOrderThenTheClientJar) {
  struct Row {
    const char* name;
    std::vector<fs::path> entries;
    char separator;
    const char* text;
  };
  const Row rows[] = {
      {"no libraries", {}, ':', "/v/1.0/1.0.jar"},
      {"unix separator", {"/l/a.jar", "/l/b.jar"}, ':', "/l/a.jar:/l/b.jar:/v/1.0/1.0.jar"},
      {"windows separator", {"/l/a.jar", "/l/b.jar"}, ';', "/l/a.jar;/l/b.jar;/v/1.0/1.0.jar"},
#ifdef _WIN32
      // Windows names are UTF-16; the one thing UTF-8 cannot carry is an
      // unpaired surrogate.
      {"an unpaired surrogate shows as U+FFFD",
       {fs::path(L"/l/\xD800.jar")},
       ':',
       "/l/\xEF\xBF\xBD.jar:/v/1.0/1.0.jar"},
#else
      {"bytes that are not UTF-8 show as U+FFFD",
       {"/l/\xff.jar"},
       ':',
       "/l/\xEF\xBF\xBD.jar:/v/1.0/1.0.jar"},
#endif
  };
  // Each row fixes the separator, so the expected text does not depend on the host system.
  for (const Row& r : rows)
    EXPECT_EQ(class_path_text(r.entries, "/v/1.0/1.0.jar", r.separator), r.text) << r.name;
  // The two-argument form uses the platform's separator.
  EXPECT_EQ(class_path_text({"/l/a.jar"}, "/c.jar"),
            std::string("/l/a.jar") + platform::class_path_separator() + "/c.jar");
}

// ---------------------------------------------------------------- placeholders

TEST(Placeholders, Substitution) {
  // trap's value is itself a placeholder, to show that substituted text is not scanned again.
  const Placeholders values = {
      {"auth_player_name", "Steve"}, {"trap", "${auth_player_name}"}, {"empty", ""}};
  struct Row {
    const char* name;
    const char* text;
    const char* result;
  };
  // Only ${name} with a known, exactly cased name is replaced. Unknown, empty or wrongly cased
  // names stay verbatim, and an unclosed "${" leaves the rest of the text as it is. A single pass
  // runs left to right, so "${trap}" yields "${auth_player_name}".
  const Row rows[] = {
      {"a whole template", "${auth_player_name}", "Steve"},
      {"text around", "--name=${auth_player_name}!", "--name=Steve!"},
      {"twice", "${auth_player_name}/${auth_player_name}", "Steve/Steve"},
      {"an unknown name stays", "${auth_xuid}", "${auth_xuid}"},
      {"names are case-sensitive", "${AUTH_PLAYER_NAME}", "${AUTH_PLAYER_NAME}"},
      {"an empty name stays", "a${}b", "a${}b"},
      {"an unclosed opening leaves the rest", "x ${auth_player_name", "x ${auth_player_name"},
      {"an unclosed opening after a known one", "${auth_player_name}${oops", "Steve${oops"},
      {"a value holding ${ is not scanned again", "${trap}", "${auth_player_name}"},
      {"an empty value", "[${empty}]", "[]"},
      {"a lone dollar", "$auth_player_name", "$auth_player_name"},
      {"a brace before the opening", "}${auth_player_name}", "}Steve"},
      {"nothing to replace", "plain", "plain"},
      {"empty text", "", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(substitute_placeholders(r.text, values), r.result) << r.name;
}

// A single string becomes a one-element list, a list is kept as it is, and an empty list stays
// empty.
TEST(Placeholders, OneTextOrAList) {
  EXPECT_EQ(str_or_vec_to_list(StrOrVec{std::string("--demo")}), Texts{"--demo"});
  EXPECT_EQ(str_or_vec_to_list(StrOrVec{Texts{"--width", "${resolution_width}"}}),
            (Texts{"--width", "${resolution_width}"}));
  EXPECT_EQ(str_or_vec_to_list(StrOrVec{Texts{}}), Texts{});
}

TEST(Arguments, SplitAtWhiteSpace) {
  struct Row {
    const char* name;
    const char* text;
    Texts pieces;
  };
  // Separators are ASCII white space plus the no-break and ideographic spaces. Quotes get no
  // special treatment, so "a b" splits, and other multi-byte UTF-8 stays whole.
  const Row rows[] = {
      {"two spaces between", "-Xss2M  -Dx=1", {"-Xss2M", "-Dx=1"}},
      {"leading and trailing", "  -Xss2M \t", {"-Xss2M"}},
      {"tabs and line breaks", "-a\t-b\r\n-c", {"-a", "-b", "-c"}},
      {"quotes are not read", "-Dname=\"a b\"", {"-Dname=\"a", "b\""}},
      {"a no-break space separates", "-a\xC2\xA0-b", {"-a", "-b"}},
      {"an ideographic space separates", "-a\xE3\x80\x80-b", {"-a", "-b"}},
      {"other UTF-8 stays whole", "-Dname=\xC3\xA9t\xC3\xA9", {"-Dname=\xC3\xA9t\xC3\xA9"}},
      {"empty", "", {}},
      {"only spaces", "   ", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(split_whitespace(r.text), r.pieces) << r.name;
}

TEST(Arguments, MemorySize) {
  struct Row {
    uint32_t instance_mb, default_mb, heap;
  };
  // Traced: a non-zero instance size wins, otherwise the default is used, and the result is at
  // least 512. {300,4096} gives 512, {0,2048} gives 2048, {0,0} and {0,100} give 512, and
  // {4096,2048} gives 4096. 65536 shows there is no upper cap.
  const Row rows[] = {{300, 4096, 512}, {4096, 2048, 4096}, {800, 4096, 800}, {0, 2048, 2048},
                      {0, 0, 512},      {0, 100, 512},      {512, 0, 512},    {65536, 0, 65536}};
  for (const Row& r : rows)
    EXPECT_EQ(launch_memory_mb(r.instance_mb, r.default_mb), r.heap)
        << r.instance_mb << " " << r.default_mb;
}

TEST(Arguments, RuledListsFollowTheMachineAndFeatures) {
  // Plain strings always pass. Ruled entries follow the features: demo never, custom resolution
  // per flag, quick play never. The JVM entries are chosen by os name and arch.
  VersionJson v = version_from(R"({"arguments":{
    "game":["--username","${auth_player_name}",
      {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
      {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],
       "value":["--width","${resolution_width}","--height","${resolution_height}"]},
      {"rules":[{"action":"allow","features":{"has_quick_plays_support":true}}],"value":["--quickPlayPath","${quickPlayPath}"]}],
    "jvm":[
      {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},
      {"rules":[{"action":"allow","os":{"name":"windows"}}],
       "value":"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
      {"rules":[{"action":"allow","os":{"arch":"x86"}}],"value":"-Xss1M"},
      "-Djava.library.path=${natives_directory}"]}})");
  const Placeholders values = {{"auth_player_name", "Steve"},
                               {"resolution_width", "854"},
                               {"resolution_height", "480"},
                               {"natives_directory", "/n"}};
  struct Row {
    const char* name;
    bool jvm;
    GameMachine machine;
    bool custom_resolution;
    Texts args;
  };
  // On 32-bit windows both the windows rule and the x86 rule apply, and their values keep the
  // list's order.
  const Row rows[] = {
      {"game, no custom resolution", false, kWin64, false, {"--username", "Steve"}},
      {"game, custom resolution",
       false,
       kWin64,
       true,
       {"--username", "Steve", "--width", "854", "--height", "480"}},
      {"jvm on 64-bit windows",
       true,
       kWin64,
       false,
       {"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
        "-Djava.library.path=/n"}},
      {"jvm on 32-bit windows",
       true,
       kWin32,
       false,
       {"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
        "-Xss1M", "-Djava.library.path=/n"}},
      {"jvm on osx", true, kMacArm, false, {"-XstartOnFirstThread", "-Djava.library.path=/n"}},
      {"jvm on linux", true, kLinux, false, {"-Djava.library.path=/n"}},
  };
  for (const Row& r : rows) {
    // arguments must be present here; it comes from the JSON parsed above.
    const auto& list = r.jvm ? v.arguments->jvm : v.arguments->game;
    EXPECT_EQ(build_arguments(list, values, r.custom_resolution, r.machine), r.args) << r.name;
  }
}

// ---------------------------------------------------------------- the whole command line

struct CommandLineCase {
  VersionJson version;
  Instance instance;
  Settings settings;
  Account account;
  ResolvedLibraries libraries;
  // In order: assets root, the virtual legacy folder and the index name, as the placeholder table
  // below shows.
  AssetPaths assets{"/d/assets", "/d/assets/virtual/legacy", "1.12"};
  std::optional<std::string> logging;
  GameMachine machine = kLinux;

  // Defaults shared by every command-line case. With instance memory left at 0, the heap falls
  // back to default_memory_mb, 2048.
  CommandLineCase() {
    instance.id = "inst";
    settings.jvm_args = "";
    settings.default_memory_mb = 2048;
    settings.auth.client_id = "client-1";
    account.name = "Steve";
    account.uuid = "uuid-1";
    account.mc_access_token = "tok-1";
    libraries.classpath = {"/d/libraries/g/a/1/a-1.jar", "/d/libraries/g/b/1/b-1.jar"};
  }

  // The folders and the ':' separator are fixed, so expected arguments do not depend on the host
  // system.
  CommandLine build() const {
    return build_command_line(CommandLineInputs{.version = version,
                                                .instance = instance,
                                                .settings = settings,
                                                .account = account,
                                                .libraries = libraries,
                                                .assets = assets,
                                                .client_jar = "/d/versions/1.12/1.12.jar",
                                                .game_dir = "/d/instances/inst/minecraft",
                                                .natives_dir = "/d/versions/1.12/natives",
                                                .libraries_dir = "/d/libraries",
                                                .logging_argument = logging,
                                                .machine = machine,
                                                .class_path_separator = ':'});
  }
};

// The two library entries, then the client jar, joined by ':'.
const char* kClassPath =
    "/d/libraries/g/a/1/a-1.jar:/d/libraries/g/b/1/b-1.jar:/d/versions/1.12/1.12.jar";

// Only the width is set: placeholders carry 1280 and 0 as given, even though custom resolution
// needs both. auth_session combines token and uuid as token:tok-1:uuid-1, and xuid, user_type and
// user_properties are constants.
TEST(CommandLine, PlaceholderTable) {
  CommandLineCase c;
  c.version.id = "fabric-loader-0.16.10-1.12";
  c.instance.width = 1280;
  CommandLine line = c.build();
  EXPECT_EQ(line.class_path, kClassPath);
  const Placeholders expected = {
      {"auth_player_name", "Steve"},
      {"version_name", "fabric-loader-0.16.10-1.12"},
      {"game_directory", "/d/instances/inst/minecraft"},
      {"assets_root", "/d/assets"},
      {"game_assets", "/d/assets/virtual/legacy"},
      {"assets_index_name", "1.12"},
      {"auth_uuid", "uuid-1"},
      {"auth_access_token", "tok-1"},
      {"auth_session", "token:tok-1:uuid-1"},
      {"auth_xuid", "0"},
      {"clientid", "client-1"},
      {"user_type", "msa"},
      {"user_properties", "{}"},
      {"version_type", "Tolvane"},
      {"natives_directory", "/d/versions/1.12/natives"},
      {"launcher_name", "Tolvane"},
      {"launcher_version", "4.0.0"},
      {"classpath", kClassPath},
      {"classpath_separator", ":"},
      {"library_directory", "/d/libraries"},
      {"resolution_width", "1280"},
      {"resolution_height", "0"},
  };
  EXPECT_EQ(line.placeholders, expected);
}

TEST(CommandLine, ArgumentsInTheirFixedOrder) {
  // The legacy form splits minecraftArguments at white space, and the unknown ${unknown} stays as
  // written.
  const char* kLegacy = R"({"id":"1.12","mainClass":"net.minecraft.client.main.Main",
    "minecraftArguments":"--username ${auth_player_name}  --session ${auth_session} --assetIndex ${assets_index_name} --x ${unknown}"})";
  // This version has both forms. The rows show that the lists win, because "--legacy yes" never
  // appears.
  const char* kModern =
      R"({"id":"1.21","mainClass":"net.minecraft.client.main.Main","minecraftArguments":"--legacy yes",
    "arguments":{
      "game":["--username","${auth_player_name}","--accessToken","${auth_access_token}",
        {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
        {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],
         "value":["--width","${resolution_width}","--height","${resolution_height}"]}],
      "jvm":[{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},
        "-Djava.library.path=${natives_directory}","-cp","${classpath}"]}})";
  // With an empty jvm list, the three legacy JVM arguments (library path, -cp, class path) are
  // used instead.
  const char* kEmptyJvm = R"({"id":"1.21","mainClass":"M","minecraftArguments":"--legacy yes",
    "arguments":{"game":["--username","${auth_player_name}"],"jvm":[]}})";
  // With an empty game list, minecraftArguments is used, with ${version_name} becoming 1.21; the
  // custom size is then appended.
  const char* kEmptyGame =
      R"({"id":"1.21","mainClass":"M","minecraftArguments":"--legacy ${version_name}",
    "arguments":{"game":[],"jvm":["-Dj=1"]}})";
  const char* kNoGame = R"({"id":"1.0","mainClass":"M"})";
  const char* kNoMain = R"({"id":"1.0","minecraftArguments":"--a b"})";
  const std::string kLibPath = "-Djava.library.path=/d/versions/1.12/natives";

  struct Row {
    const char* name;
    const char* version;
    uint32_t memory_mb, width, height;
    const char* settings_jvm;
    const char* instance_jvm;
    std::optional<std::string> logging;
    GameMachine machine;
    Texts args;
  };
  // Fixed order: -Xmx, -Xms, settings JVM options, instance JVM options, jvm list, logging
  // argument, main class, game arguments, then --width/--height for legacy text when both are set.
  // -Xms is the heap capped at 1024: heaps of 2048 and 4096 give 1024, while 512 and 800 keep
  // their own size.
  const Row rows[] = {
      {"legacy text, no custom resolution",
       kLegacy,
       0,
       0,
       0,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx2048M", "-Xms1024M", kLibPath, "-cp", kClassPath, "net.minecraft.client.main.Main",
        "--username", "Steve", "--session", "token:tok-1:uuid-1", "--assetIndex", "1.12", "--x",
        "${unknown}"}},
      {"legacy text with a custom resolution",
       kLegacy,
       300,
       854,
       480,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx512M", "-Xms512M", kLibPath, "-cp", kClassPath, "net.minecraft.client.main.Main",
        "--username", "Steve", "--session", "token:tok-1:uuid-1", "--assetIndex", "1.12", "--x",
        "${unknown}", "--width", "854", "--height", "480"}},
      {"legacy text with a width but no height",
       kLegacy,
       800,
       854,
       0,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx800M", "-Xms800M", kLibPath, "-cp", kClassPath, "net.minecraft.client.main.Main",
        "--username", "Steve", "--session", "token:tok-1:uuid-1", "--assetIndex", "1.12", "--x",
        "${unknown}"}},
      {"JVM options: settings, then instance, split at white space",
       kNoGame,
       4096,
       0,
       0,
       "-XX:+UseG1GC  -Da=1 ",
       "\t-Xss2M  -Dx=1",
       std::nullopt,
       kLinux,
       {"-Xmx4096M", "-Xms1024M", "-XX:+UseG1GC", "-Da=1", "-Xss2M", "-Dx=1", kLibPath, "-cp",
        kClassPath, "M"}},
      {"logging argument between JVM arguments and main class",
       kNoGame,
       0,
       0,
       0,
       "",
       "",
       "-Dlog4j.configurationFile=/d/assets/log_configs/client-1.12.xml",
       kLinux,
       {"-Xmx2048M", "-Xms1024M", kLibPath, "-cp", kClassPath,
        "-Dlog4j.configurationFile=/d/assets/log_configs/client-1.12.xml", "M"}},
      {"an empty main class is an empty argument",
       kNoMain,
       0,
       0,
       0,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx2048M", "-Xms1024M", kLibPath, "-cp", kClassPath, "", "--a", "b"}},
      {"modern lists on linux, no custom resolution",
       kModern,
       0,
       854,
       0,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx2048M", "-Xms1024M", kLibPath, "-cp", kClassPath, "net.minecraft.client.main.Main",
        "--username", "Steve", "--accessToken", "tok-1"}},
      {"modern lists on osx with a custom resolution",
       kModern,
       0,
       854,
       480,
       "",
       "",
       std::nullopt,
       kMacArm,
       {"-Xmx2048M", "-Xms1024M", "-XstartOnFirstThread", kLibPath, "-cp", kClassPath,
        "net.minecraft.client.main.Main", "--username", "Steve", "--accessToken", "tok-1",
        "--width", "854", "--height", "480"}},
      {"an empty jvm list gets the three legacy JVM arguments",
       kEmptyJvm,
       0,
       0,
       0,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx2048M", "-Xms1024M", kLibPath, "-cp", kClassPath, "M", "--username", "Steve"}},
      {"an empty game list falls back to minecraftArguments",
       kEmptyGame,
       0,
       854,
       480,
       "",
       "",
       std::nullopt,
       kLinux,
       {"-Xmx2048M", "-Xms1024M", "-Dj=1", "M", "--legacy", "1.21", "--width", "854", "--height",
        "480"}},
  };
  // Each row starts from a fresh CommandLineCase, so no setting carries over between rows.
  for (const Row& r : rows) {
    CommandLineCase c;
    c.version = version_from(r.version);
    c.instance.memory_mb = r.memory_mb;
    c.instance.width = r.width;
    c.instance.height = r.height;
    c.settings.jvm_args = r.settings_jvm;
    c.instance.jvm_args = r.instance_jvm;
    c.logging = r.logging;
    c.machine = r.machine;
    EXPECT_EQ(c.build().arguments, r.args) << r.name;
  }
}

TEST(CommandLine, CustomResolutionNeedsWidthAndHeight) {
  struct Row {
    uint32_t width, height;
    bool custom;
  };
  // Custom resolution needs both sides non-zero.
  const Row rows[] = {{0, 0, false}, {854, 0, false}, {0, 480, false}, {854, 480, true}};
  for (const Row& r : rows) {
    Instance inst;
    inst.width = r.width;
    inst.height = r.height;
    EXPECT_EQ(wants_custom_resolution(inst), r.custom) << r.width << "x" << r.height;
  }
}

}  // namespace
