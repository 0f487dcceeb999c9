/*
 * Tests the instance record: reading it from JSON values and text, writing it as indented JSON,
 * the trimming and defaulting done by validate_instance, and new id generation. The store tests
 * run in a temporary folder. scan_instances reads each subfolder's instance.json and drops any
 * that fail to read, and sort_instances then orders what is left. Saving, deleting and game-folder
 * lookups refuse any id that would name something other than one child folder. The last test takes
 * the records with one id out of a list and puts them back at their old places.
 */
#include <gtest/gtest.h>

#include "instances/instance.h"
#include "support/temp_dir.h"

using namespace tolvane;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Each row is a JSON document and whether instance_from_value accepts it. An empty object and
// unknown keys are accepted. A width of -1 or 2^32 is refused, and so is memory_mb written as a
// float. play_time_secs may not be negative, but created_at may. A null loader is refused. A short
// array is read by position, and null or a string is refused.
TEST(Instance, ReadingRules) {
  struct Row {
    const char* json;
    bool ok;
  };
  const Row rows[] = {
      {"{}", true},
      {R"({"name":"a","extra":[1,2]})", true},
      {R"({"width":-1})", false},
      {R"({"width":4294967296})", false},
      {R"({"memory_mb":2048.0})", false},
      {R"({"play_time_secs":-5})", false},
      {R"({"created_at":-5})", true},
      {R"({"loader":null})", false},
      {R"(["id","name","1.21"])", true},
      {R"(["","","","","",0,"",0,0,0,"",0,0,0,0])", false},
      {"null", false},
      {"\"x\"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(instance_from_value(Json::parse(r.json)).ok(), r.ok) << r.json;

  auto arr = instance_from_value(Json::parse(R"(["id","name","1.21"])"));
  EXPECT_EQ(arr->id, "id");
  EXPECT_EQ(arr->game_version, "1.21");
  // A null value fails with a typed message that names the struct, not with an empty default
  // record.
  EXPECT_EQ(instance_from_value(nullptr).error().text(), "invalid type: null, expected struct Instance");
  // Text input with a repeated key is refused rather than keeping the first or the last value.
  EXPECT_FALSE(instance_from_text(R"({"name":"a","name":"b"})").ok());
}

// The written text is indented by two spaces, starts with id then name, and ends with
// play_time_secs. Quotes and newlines are escaped. 2^63+7 is written as the unsigned
// 9223372036854775815, and memory_mb holds the 32-bit maximum. Equality after reading back shows
// that every field survives.
TEST(Instance, FileRoundTrip) {
  Instance i;
  i.id = "0123456789ab";
  i.name = "My \"world\"\nline";
  i.game_version = "1.21.11";
  i.loader = "fabric";
  i.created_at = -5;
  i.play_time_secs = (1ull << 63) + 7;
  i.memory_mb = 4294967295u;
  std::string text = instance_file_text(i);
  EXPECT_TRUE(text.starts_with("{\n  \"id\": \"0123456789ab\",\n  \"name\": \"My \\\"world\\\"\\nline\",\n"));
  EXPECT_TRUE(text.ends_with("\"play_time_secs\": 9223372036854775815\n}"));
  auto back = instance_from_text(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, i);
}

// Each row is a name, version and loader, and then the expected error or the trimmed name and
// final loader. A name that is blank after trimming, or an empty version, is refused with its
// message.
TEST(Instance, Validation) {
  struct Row {
    const char* name;
    const char* version;
    const char* loader;
    const char* error;  // nullptr when valid
    const char* name_after;
    const char* loader_after;
  };
  const Row rows[] = {
      {"  Test \t", "1.21", "fabric", nullptr, "Test", "fabric"},
      {"\xE3\x80\x80Wide\xC2\xA0", "1.21", "", nullptr, "Wide", "vanilla"},
      {"A", " ", "Fabric", nullptr, "A", "vanilla"},
      {"  ", "", "", "Instance name can't be empty", "", ""},
      {"A", "", "", "Pick a Minecraft version", "A", ""},
  };
  for (const Row& r : rows) {
    Instance i;
    i.name = r.name;
    i.game_version = r.version;
    i.loader = r.loader;
    // loader_version is kept only when the loader stays "fabric", and otherwise it is cleared (see
    // the check below).
    i.loader_version = "0.16";
    Status s = validate_instance(i);
    if (r.error) {
      ASSERT_FALSE(s.ok()) << r.name;
      EXPECT_EQ(s.error().text(), r.error);
      continue;
    }
    ASSERT_TRUE(s.ok()) << r.name;
    EXPECT_EQ(i.name, r.name_after);
    EXPECT_EQ(i.loader, r.loader_after);
    EXPECT_EQ(i.loader_version, std::string(r.loader_after) == "fabric" ? "0.16" : "");
  }
}

// Two calls must give different ids, so the id is not a fixed or derived value.
TEST(Instance, NewIdsAreTwelveLowerHexDigits) {
  std::string id = new_instance_id();
  ASSERT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, new_instance_id());
}

TEST(InstanceStore, ScanSkipsUnreadableEntriesAndSorts) {
  TempDir dir;
  // Each record's id spells out its last_played and created_at values, so "p100c5" means
  // last_played 100 and created 5.
  auto rec = [&](const char* folder, const char* id, int64_t last, int64_t created) {
    Instance i;
    i.id = id;
    i.name = id;
    i.last_played = last;
    i.created_at = created;
    write_text(dir / folder / "instance.json", instance_file_text(i));
  };
  rec("a", "p100c5", 100, 5);
  rec("b", "p0c1", 0, 1);
  rec("c", "p100c2", 100, 2);
  rec("d", "p200c9", 200, 9);
  write_text(dir / "stray-file", "x");
  fs::create_directories(dir / "empty-folder");
  // Trailing text after the object and a repeated key both make an entry unreadable. Those
  // folders, the stray file and the empty folder are all left out of the scan, which keeps 4
  // records.
  write_text(dir / "broken" / "instance.json", "{\"id\":\"x\"} trailing");
  write_text(dir / "twice" / "instance.json", R"({"id":"x","id":"y"})");

  std::vector<Instance> list = scan_instances(dir.path());
  ASSERT_EQ(list.size(), 4u);
  sort_instances(list);
  std::vector<std::string> ids;
  for (auto& i : list) ids.push_back(i.id);
  // The most recently played comes first. The two tied at 100 come out as p100c2 and then p100c5,
  // and never-played p0c1 comes last.
  EXPECT_EQ(ids, (std::vector<std::string>{"p200c9", "p100c2", "p100c5", "p0c1"}));
  // A missing instances folder gives an empty list, not an error.
  EXPECT_TRUE(scan_instances(dir / "missing").empty());
}

TEST(InstanceStore, BadIdsNeverReachTheFileSystem) {
  TempDir dir;
  Paths paths = Paths::make(dir / "data");
  ASSERT_TRUE(paths.create_dirs().ok());
  write_text(dir / "data" / "keep", "x");
  // The length-taking constructor keeps the embedded NUL. Built from the plain literal, the string
  // would end at "x".
  for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                         std::string("..\\data"), std::string("x\0y", 3)}) {
    Status s = delete_instance_dir(paths, id);
    ASSERT_FALSE(s.ok()) << id;
    EXPECT_EQ(s.error().text(), "bad instance id");
    Instance i;
    i.id = id;
    EXPECT_FALSE(save_instance(paths, i).ok());
    EXPECT_FALSE(instance_game_dir(paths, id).ok());
  }
  // None of the refused ids reached outside the instances folder, and the neighbouring file is
  // still there.
  EXPECT_TRUE(fs::exists(dir / "data" / "keep"));
  // Deleting a valid id whose folder does not exist counts as success.
  EXPECT_TRUE(delete_instance_dir(paths, "missing").ok());
}

// A record is saved under its id whatever folder it was read from: a folder
// copied or renamed by hand leaves instances/<id> missing, and the save
// makes it. Whether a record may still be saved (it was not deleted) is the
// callers' to know, from the list.
TEST(InstanceStore, SavingMakesTheFoldersOfTheRecord) {
  TempDir dir;
  Paths paths = Paths::make(dir / "data");
  ASSERT_TRUE(paths.create_dirs().ok());
  Instance given;
  given.name = "World";
  given.game_version = "1.21.11";
  // new_instance picks the id and makes the record's folder, including minecraft.
  auto created = new_instance(paths, given);
  ASSERT_TRUE(created.ok()) << created.error().text();
  fs::path folder = paths.instances / created->id;
  EXPECT_TRUE(fs::is_directory(folder / "minecraft")) << "a new instance gets its folders";

  fs::rename(folder, paths.instances / "copied-by-hand");
  created->play_time_secs = 60;
  ASSERT_TRUE(save_instance(paths, *created).ok());
  EXPECT_TRUE(fs::is_directory(folder / "minecraft"));
  EXPECT_EQ(read_text(folder / "instance.json"), instance_file_text(*created));
  EXPECT_FALSE(fs::exists(folder / "instance.tmp"));
  // Both folders hold a record with the same id, and the scan lists both.
  std::vector<Instance> listed = scan_instances(paths.instances);
  EXPECT_EQ(listed.size(), 2u) << "the copy is left as it was";
}

// A deletion whose folder removal fails puts the records it took back.
TEST(InstanceStore, TakenRecordsGoBackWhereTheyWere) {
  // Positions 0 and 2 share the id "a", so the test shows that every match is taken and that the
  // order is kept.
  std::vector<Instance> before;  // the two "a" told apart by name
  for (const char* id : {"a", "b", "a", "c"}) {
    Instance i;
    i.id = id;
    i.name = "record " + std::to_string(before.size());
    before.push_back(i);
  }
  std::vector<Instance> list = before;
  std::vector<TakenRecord> taken = take_instance_records(list, "a");
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(list, (std::vector<Instance>{before[1], before[3]}));
  put_back_instance_records(list, taken);
  EXPECT_EQ(list, before);

  list = before;
  taken = take_instance_records(list, "a");
  // With the list emptied, putting back still inserts both taken records in their original
  // relative order.
  list.clear();  // everything else went meanwhile
  put_back_instance_records(list, taken);
  EXPECT_EQ(list, (std::vector<Instance>{before[0], before[2]}));
  EXPECT_TRUE(take_instance_records(list, "none").empty());
}
