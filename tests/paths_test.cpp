#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "ctx/paths.h"
#include "support/temp_dir.h"

using namespace tolvane;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

TEST(AtomicWrite, TemporarySiblingNames) {
  struct Row {
    const char* target;
    const char* tmp;
  };
  const Row rows[] = {{"settings.json", "settings.tmp"},
                      {"accounts.dat", "accounts.tmp"},
                      {"version_manifest_v2.json", "version_manifest_v2.tmp"},
                      {".tolvane-index.json", ".tolvane-index.tmp"},
                      {"data", "data.tmp"},
                      {".hidden", ".hidden.tmp"},
                      {"a.b.c", "a.b.tmp"}};
  for (const Row& r : rows) EXPECT_EQ(temp_sibling(fs::path("dir") / r.target), fs::path("dir") / r.tmp);
}

TEST(AtomicWrite, WritesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  ASSERT_TRUE(atomic_write(dir / "sub" / "settings.json", "first").ok());
  ASSERT_TRUE(atomic_write(dir / "sub" / "settings.json", "second").ok());
  EXPECT_EQ(read_text(dir / "sub" / "settings.json"), "second");
  EXPECT_FALSE(fs::exists(dir / "sub" / "settings.tmp"));
}

TEST(AtomicWrite, FailedRenameNamesTargetAndKeepsTemporary) {
  TempDir dir;
  fs::create_directories(dir / "settings.json" / "inside");  // a folder cannot be replaced by a file
  Status s = atomic_write(dir / "settings.json", "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().frames().front(), "writing " + (dir / "settings.json").string());
  EXPECT_TRUE(fs::exists(dir / "settings.tmp"));
}

TEST(AtomicWrite, ConcurrentWritersOfOneTargetNeverMix) {
  TempDir dir;
  std::vector<std::thread> writers;
  for (char c : std::string("abcdefgh")) {
    writers.emplace_back([&, c] {
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(atomic_write(dir / "f.json", std::string(64 * 1024, c)).ok());
    });
  }
  for (auto& w : writers) w.join();
  std::string text = read_text(dir / "f.json");
  ASSERT_EQ(text.size(), 64u * 1024);
  EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos);
}

TEST(Paths, CreateDirsBelowAFileFails) {
  TempDir dir;
  write_text(dir / "file", "x");
  Paths p = Paths::make(dir / "file" / "data");
  Status s = p.create_dirs();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().frames().front(), "creating " + (dir / "file" / "data").string());
}

TEST(Paths, RootIsPrivateAndSubfoldersExist) {
  TempDir dir;
  Paths p = Paths::make(dir / "a" / "b");
  ASSERT_TRUE(p.create_dirs().ok());
  for (auto* f : {&p.instances, &p.versions, &p.libraries, &p.assets, &p.runtimes}) EXPECT_TRUE(fs::is_directory(*f));
#ifndef _WIN32
  // On Windows the folder's access list keeps it private, which the
  // permission bits of std::filesystem do not show.
  EXPECT_EQ(fs::status(p.root).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  ASSERT_TRUE(p.create_dirs().ok());  // existing folders are fine
}

TEST(SafeJoin, KeepsOutsideNamesInsideTheirFolder) {
  struct Row {
    std::string name;
    bool ok;
  };
  const Row rows[] = {
      {"objects/ab/abcdef", true},
      {"com/example/lib/1.0/lib-1.0.jar", true},
      {"./a", true},
      {"", false},
      {"/etc/passwd", false},
      {"../escape", false},
      {"a/../../escape", false},
      {"a\\..\\b", false},
      {"C:/Windows", false},
      {std::string("a\0b", 3), false},
      {".", false},
  };
  for (const Row& r : rows) {
    auto joined = safe_join("/root", r.name);
    EXPECT_EQ(joined.ok(), r.ok) << r.name;
    if (joined.ok()) {
      EXPECT_EQ(joined->generic_string().rfind("/root/", 0), 0u);
    } else {
      EXPECT_EQ(joined.error().kind(), ErrorKind::BadPath);
    }
  }
}

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Windows drops a trailing dot or space from a name (".. " climbs out) and
// reads device names as devices in any folder; other systems take them as
// written.
TEST(SafeJoin, RefusesOnWindowsNamesItReadsAsOthers) {
  struct Row {
    const char* name;
    bool windows_ok;
  };
  const Row rows[] = {
      {".. ", false},     {"a/.. /b", false},  {"mods/x.jar.", false}, {"name ", false},
      {"CON", false},     {"nul.txt", false},  {"Com1.jar", false},    {"lpt9", false},
      {"aux .zip", false}, {"conout$", false}, {"COM\xC2\xB9", false},
      {"CONSOLE", true},  {"com10", true},     {"nul_x.jar", true},    {"a.b/c", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool ok = !kWindows || r.windows_ok;
    EXPECT_EQ(safe_join("/root", r.name).ok(), ok);
    if (std::string_view(r.name).find('/') == std::string_view::npos) {
      EXPECT_EQ(is_safe_component(r.name), ok);
      EXPECT_EQ(child_path("/root", r.name).ok(), ok);
    }
  }
}

// Outside text becomes a name on disk and comes back as the same text. On
// Linux a name is bytes and is kept as it is, UTF-8 or not; on Windows the
// text is UTF-8 whatever the ANSI code page.
TEST(Utf8Paths, NamesRoundTripThroughTheDisk) {
  struct Row {
    const char* name;
    std::string text;
    std::string listed;
  } rows[] = {
      {"ascii", "plain.jar", "plain.jar"},
      {"latin", "caf\xC3\xA9.jar", "caf\xC3\xA9.jar"},
      {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC.zip", "\xE6\x97\xA5\xE6\x9C\xAC.zip"},
      {"astral", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"not_utf8", "a\xFF", kWindows ? "a\xEF\xBF\xBD" : "a\xFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path file = dir.path() / path_from_utf8(row.text);
    std::FILE* f = open_file(file, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::vector<std::string> listed;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) listed.push_back(display(e.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{row.listed});
    EXPECT_EQ(display(file.filename()), row.listed);
  }
}

// Regression: msvcrt.dll ignores the "x" of fopen and opened an existing
// file, so two writers could share one temporary file.
TEST(OpenFile, ExclusiveCreateRefusesAnExistingFile) {
  TempDir dir;
  std::FILE* first = open_file(dir / "one.tmp", "wbx");
  ASSERT_NE(first, nullptr);
  std::fclose(first);
  errno = 0;
  std::FILE* second = open_file(dir / "one.tmp", "wbx");
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(errno, EEXIST);
  if (second) std::fclose(second);
}

TEST(Clock, UnixNowIsRecent) { EXPECT_GT(unix_now(), 1700000000u); }
