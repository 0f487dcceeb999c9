// Native extraction from jars written here with libzip: which entries are
// unpacked and under which names, exclusions, files already in the folder,
// refused names, two launches filling one folder, and broken jars.
#include "launch/natives.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "ctx/paths.h"
#include "launch/zip.h"
#include "support/start_gate.h"
#include "support/temp_dir.h"

using namespace tolvane;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

struct Entry {
  std::string name;
  std::string data;
};

// Writes a jar holding the entries in order; names ending in "/" become
// directory entries. Stored entries keep their bytes verbatim in the file.
void write_jar(const fs::path& path, const std::vector<Entry>& entries, bool stored = false) {
  fs::create_directories(path.parent_path());
  int err = 0;
  // libzip takes the path as UTF-8 text on every system.
  zip_t* jar = zip_open(display(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(jar, nullptr) << "libzip error " << err;
  for (const Entry& e : entries) {
    zip_int64_t index;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(jar, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(jar, e.data.data(), e.data.size(), 0);
      ASSERT_NE(source, nullptr);
      index = zip_file_add(jar, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(jar);
    if (stored) {
      ASSERT_EQ(zip_set_file_compression(jar, index, ZIP_CM_STORE, 0), 0);
    }
  }
  ASSERT_EQ(zip_close(jar), 0) << zip_strerror(jar);
}

// The names of the plain files in a folder.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(dir))
    names.insert(item.path().filename().string());
  return names;
}

// Overwrites the first occurrence of `from` in a file with `to` (same length).
void patch_file(const fs::path& file, std::string_view from, std::string_view to) {
  std::string bytes = read_text(file);
  size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), to);
  write_text(file, bytes);
}

// Makes the jar's first entry claim another uncompressed length, in its
// central directory record (offset 24) and its local header (offset 22).
void record_size(const fs::path& jar, uint32_t size) {
  std::string bytes = read_text(jar);
  const char little_endian[4] = {static_cast<char>(size), static_cast<char>(size >> 8),
                                 static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
  for (auto [signature, offset] : {std::pair{"PK\x01\x02", 24}, std::pair{"PK\x03\x04", 22}}) {
    size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + offset, 4, little_endian, 4);
  }
  write_text(jar, bytes);
}

}  // namespace

TEST(Zip, ListsEntriesAndStreamsThemInChunks) {
  TempDir dir;
  std::string big(3 * kZipChunk + 17, 'x');
  for (size_t i = 0; i < big.size(); i += 101) big[i] = static_cast<char>('a' + i % 26);
  write_jar(dir / "a.jar", {{"dir/", ""}, {"dir/big.bin", big}, {"win\\empty.txt", ""}});

  auto reader = ZipReader::open(dir / "a.jar");
  ASSERT_TRUE(reader.ok()) << reader.error().text();
  const auto& entries = reader->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "dir/");
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_EQ(entries[1].name, "dir/big.bin");
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_EQ(entries[1].size, big.size());
  EXPECT_EQ(entries[2].name, "win\\empty.txt");
  EXPECT_EQ(entries[2].size, 0u);

  std::string got;
  size_t largest = 0;
  Status read = reader->read(1, [&](std::string_view chunk) {
    got += chunk;
    largest = std::max(largest, chunk.size());
    return ok();
  });
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(got, big);
  EXPECT_LE(largest, kZipChunk);

  // A sink's error stops the read and comes back as it is.
  Status stopped = reader->read(1, [](std::string_view) -> Status { return Error("disk full"); });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().text(), "disk full");
}

// Each row: one entry of a jar and the file it becomes in the natives
// folder, or "" when it stays in the jar.
TEST(Natives, WhichEntriesAreUnpackedAndTheirNames) {
  struct Row {
    const char* label;
    const char* entry;
    const char* file;
  };
  const Row rows[] = {
      {"nested dll is flattened", "win/x64/lwjgl.dll", "lwjgl.dll"},
      {"upper-case suffix keeps its name", "LWJGL.DLL", "LWJGL.DLL"},
      {"so", "linux/x64/liblwjgl.so", "liblwjgl.so"},
      {"dylib", "macos/arm64/libglfw.dylib", "libglfw.dylib"},
      {"jnilib", "liblwjgl.jnilib", "liblwjgl.jnilib"},
      {"backslashes separate too", "windows\\x86\\jinput.dll", "jinput.dll"},
      {"parent steps are flattened away", "../../escape.so", "escape.so"},
      {"META-INF is skipped", "META-INF/lwjgl.dll", ""},
      {"META-INF test is case-sensitive", "meta-inf/other.dll", "other.dll"},
      {"class file", "org/lwjgl/Version.class", ""},
      {"suffix in the middle", "notes/readme.so.txt", ""},
      {"suffix without a dot", "libdll", ""},
      {"directory named like a library", "natives.dll/", ""},
      {"directory with a backslash", "win\\x64.dll\\", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TempDir dir;
    write_jar(dir / "libs" / "n.jar", {{r.entry, std::string("bytes of ") + r.entry}});
    Status s = extract_natives({{dir / "libs" / "n.jar", {}}}, dir / "natives");
    ASSERT_TRUE(s.ok()) << s.error().text();
    std::set<std::string> expected;
    if (*r.file) expected.insert(r.file);
    EXPECT_EQ(files_in(dir / "natives"), expected);
    if (*r.file) {
      EXPECT_EQ(read_text(dir / "natives" / r.file), std::string("bytes of ") + r.entry);
    }
    // Nothing lands beside the folder, whatever the entry's folders say.
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"libs", "natives"}));
    EXPECT_EQ(files_in(dir / "libs"), (std::set<std::string>{"n.jar"}));
  }
}

// Each row: a jar's exclude prefixes and the files that are unpacked.
TEST(Natives, ExcludePrefixesAreByteExact) {
  struct Row {
    const char* label;
    std::vector<std::string> exclude;
    std::set<std::string> files;
  };
  const Row rows[] = {
      {"no exclusions", {}, {"a.dll", "b.dll", "c.dll", "d.dll"}},
      {"a folder skips everything below it", {"x/"}, {"c.dll", "d.dll"}},
      {"a bare prefix also matches longer folder names", {"x"}, {"c.dll"}},
      {"one file", {"y/c.dll"}, {"a.dll", "b.dll", "d.dll"}},
      {"case matters", {"X/"}, {"a.dll", "b.dll", "c.dll", "d.dll"}},
      {"several prefixes", {"q/", "y/", "xy/"}, {"a.dll", "b.dll"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TempDir dir;
    write_jar(dir / "n.jar",
              {{"x/a.dll", "a"}, {"x/sub/b.dll", "b"}, {"y/c.dll", "c"}, {"xy/d.dll", "d"}});
    Status s = extract_natives({{dir / "n.jar", r.exclude}}, dir / "natives");
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(files_in(dir / "natives"), r.files);
  }
}

TEST(Natives, EmptyListOnlyCreatesTheFolder) {
  TempDir dir;
  ASSERT_TRUE(extract_natives({}, dir / "versions" / "1.8.9" / "natives").ok());
  EXPECT_TRUE(fs::is_directory(dir / "versions" / "1.8.9" / "natives"));
  EXPECT_TRUE(files_in(dir / "versions" / "1.8.9" / "natives").empty());
}

TEST(Natives, FilesOfTheSameLengthAreLeftAlone) {
  TempDir dir;
  fs::path natives = dir / "natives";
  write_text(natives / "kept.dll", "KEPT");           // same length as the entry, other bytes
  write_text(natives / "stale.dll", "too long old");  // another length: replaced
  write_text(natives / "earlier.so", "from an earlier launch");
  write_jar(
      dir / "first.jar",
      {{"kept.dll", "new!"}, {"stale.dll", "fresh"}, {"twin.so", "first"}, {"same.so", "one"}});
  // The later jar's twin.so has another length, its same.so the same one.
  write_jar(dir / "second.jar", {{"lib/twin.so", "second jar"}, {"lib/same.so", "two"}});

  Status s = extract_natives({{dir / "first.jar", {}}, {dir / "second.jar", {}}}, natives);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(read_text(natives / "kept.dll"), "KEPT");
  EXPECT_EQ(read_text(natives / "stale.dll"), "fresh");
  EXPECT_EQ(read_text(natives / "twin.so"), "second jar");
  EXPECT_EQ(read_text(natives / "same.so"), "one");
  EXPECT_EQ(read_text(natives / "earlier.so"), "from an earlier launch");
  EXPECT_EQ(files_in(natives),
            (std::set<std::string>{"kept.dll", "stale.dll", "twin.so", "same.so", "earlier.so"}));

  // A second run rewrites nothing whose length is right (the marks stay);
  // twin.so is written by each jar in turn again, the later one last.
  write_text(natives / "stale.dll", "FRESH");
  write_text(natives / "same.so", "ONE");
  ASSERT_TRUE(extract_natives({{dir / "first.jar", {}}, {dir / "second.jar", {}}}, natives).ok());
  EXPECT_EQ(read_text(natives / "stale.dll"), "FRESH");
  EXPECT_EQ(read_text(natives / "same.so"), "ONE");
  EXPECT_EQ(read_text(natives / "twin.so"), "second jar");
}

// Each row: an entry whose file name is no plain path component.
TEST(Natives, UnsafeNamesAreRefusedAndNothingIsWrittenOutside) {
  struct Row {
    const char* label;
    const char* entry;
    const char* component;
  };
  const Row rows[] = {
      {"drive-relative name", "C:evil.dll", "C:evil.dll"},
      {"colon in the last component", "lib/a:b.so", "a:b.so"},
      {"drive after backslashes", "..\\..\\D:evil.dylib", "D:evil.dylib"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TempDir dir;
    fs::path jar = dir / "n.jar";
    write_jar(jar, {{"first.dll", "fine"}, {r.entry, "payload"}, {"after.dll", "never reached"}});
    Status s = extract_natives({{jar, {}}}, dir / "natives");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind(), ErrorKind::BadPath);
    EXPECT_EQ(s.error().text(), std::string("unpacking ") + r.entry + " from " + display(jar) +
                                    ": unsafe path '" + r.component + "'");
    EXPECT_EQ(files_in(dir / "natives"), (std::set<std::string>{"first.dll"}));
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"n.jar", "natives"}));
  }
}

TEST(Natives, OversizedEntryIsRefusedBeforeWriting) {
  TempDir dir;
  fs::path jar = dir / "n.jar";
  write_jar(jar, {{"huge.so", "0123456789"}}, /*stored=*/true);
  record_size(jar, 768u << 20);

  Status s = extract_natives({{jar, {}}}, dir / "natives");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(),
            "unpacking huge.so from " + display(jar) + ": larger than 512 MiB (805306368 bytes)");
  EXPECT_TRUE(files_in(dir / "natives").empty());
}

// Two launches of instances that share a version fill one folder at once,
// while the game of a third reads from it: every file anyone sees is whole.
TEST(Natives, TwoExtractionsOfOneFolderEndWithWholeFiles) {
  TempDir dir;
  std::vector<Entry> entries;
  for (int k = 0; k < 4; ++k) {
    std::string data(size_t{1} << 19, static_cast<char>('a' + k));
    data.append(static_cast<size_t>(k) * 4099, '#');
    entries.push_back({"natives/lib" + std::to_string(k) + ".so", std::move(data)});
  }
  write_jar(dir / "n.jar", entries);
  const std::vector<NativeJar> jars = {{dir / "n.jar", {}}};

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::path natives = dir / ("natives" + std::to_string(round));
    // Odd rounds start from files an older jar left, of other lengths.
    if (round % 2) {
      for (const Entry& e : entries) write_text(natives / fs::path(e.name).filename(), "old");
    }
    testing_support::StartGate start(3);
    std::atomic<int> finished{0};
    Status results[2];
    std::vector<std::thread> launches;
    for (Status& result : results) {
      launches.emplace_back([&] {
        start.arrive_and_wait();
        result = extract_natives(jars, natives);
        ++finished;
      });
    }
    start.arrive_and_wait();
    int reads = 0;
    do {
      for (const Entry& e : entries) {
        fs::path file = natives / fs::path(e.name).filename();
        std::string seen = read_text(file);  // "" while the file is not there yet
        EXPECT_TRUE(seen.empty() || seen == "old" || seen == e.data)
            << file << " held " << seen.size() << " bytes";
        ++reads;
      }
    } while (finished.load() < 2);
    for (std::thread& t : launches) t.join();
    EXPECT_GT(reads, 0);

    for (const Status& result : results) EXPECT_TRUE(result.ok()) << result.error().text();
    std::set<std::string> expected;
    for (const Entry& e : entries) {
      std::string name = fs::path(e.name).filename().string();
      expected.insert(name);
      EXPECT_EQ(read_text(natives / name), e.data) << name;
    }
    // No temporary file is left behind.
    EXPECT_EQ(files_in(natives), expected);
  }
}

// Each row: how a jar is broken and the error text, with {jar} its path.
TEST(Natives, BrokenJarsEndTheExtraction) {
  struct Row {
    const char* label;
    std::function<void(const fs::path&)> make;
    std::string text;
    ErrorKind kind;
  };
  const std::string payload = "ELF-payload-0123456789-ELF-payload";
  const Row rows[] = {
      {"missing", [](const fs::path&) {}, "opening {jar}: No such file or directory (os error 2)",
       ErrorKind::NotFound},
      {"a folder", [](const fs::path& jar) { fs::create_directories(jar); },
       "opening {jar}: Is a directory (os error 21)", ErrorKind::Other},
      {"not an archive", [](const fs::path& jar) { write_text(jar, "<html>moved</html>"); },
       "reading archive {jar}: Not a zip archive", ErrorKind::Other},
      {"cut short",
       [&](const fs::path& jar) {
         write_jar(jar, {{"lib/lib.so", payload}});
         std::string bytes = read_text(jar);
         write_text(jar, bytes.substr(0, bytes.size() / 2));
       },
       "reading archive {jar}: Not a zip archive", ErrorKind::Other},
      {"damaged entry data",
       [&](const fs::path& jar) {
         write_jar(jar, {{"lib/lib.so", payload}}, /*stored=*/true);
         patch_file(jar, "0123456789", "9876543210");
       },
       "reading lib/lib.so in {jar}: CRC error", ErrorKind::Other},
      {"entry inflates past its recorded size",
       [&](const fs::path& jar) {
         write_jar(jar, {{"lib/lib.so", payload}});
         record_size(jar, 16);
       },
       "reading lib/lib.so in {jar}: more data than the recorded 16 bytes", ErrorKind::Other},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TempDir dir;
    fs::path good = dir / "good.jar";
    fs::path broken = dir / "broken.jar";
    fs::path later = dir / "later.jar";
    write_jar(good, {{"good.dll", "g"}});
    r.make(broken);
    write_jar(later, {{"later.dll", "l"}});

    Status s = extract_natives({{good, {}}, {broken, {}}, {later, {}}}, dir / "natives");
    ASSERT_FALSE(s.ok());
    std::string text = r.text;
    text.replace(text.find("{jar}"), 5, display(broken));
    EXPECT_EQ(s.error().text(), text);
    EXPECT_EQ(s.error().kind(), r.kind);
    // What was written before stays; nothing after the error, no partial file.
    EXPECT_EQ(files_in(dir / "natives"), (std::set<std::string>{"good.dll"}));
  }
}

TEST(Natives, FolderThatCannotBeMadeIsTheSystemError) {
  TempDir dir;
  write_text(dir / "versions", "a file where a folder belongs");
  Status s = extract_natives({}, dir / "versions" / "1.8.9" / "natives");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "Not a directory (os error 20)");
}
