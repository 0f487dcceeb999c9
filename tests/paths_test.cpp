#include <gtest/gtest.h>

#include <thread>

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
  EXPECT_EQ(fs::status(p.root).permissions() & fs::perms::all, fs::perms::owner_all);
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
      EXPECT_EQ(joined->string().rfind("/root/", 0), 0u);
    } else {
      EXPECT_EQ(joined.error().kind(), ErrorKind::BadPath);
    }
  }
}

TEST(Clock, UnixNowIsRecent) { EXPECT_GT(unix_now(), 1700000000u); }
