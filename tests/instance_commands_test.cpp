// The instance commands end to end, through the headless driver.
#include <gtest/gtest.h>

#include <thread>

#include "instances/instance.h"
#include "lib/router.h"
#include "support/driver.h"
#include "support/start_gate.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Writes a minimal record into instances/<folder>. Folder and id are separate so a test can store
// a record under a folder of another name; the name is set to the id, and play time defaults to 0.
void put_instance(const fs::path& data, const std::string& folder, const std::string& id, int64_t last,
                  int64_t created, uint64_t play = 0) {
  Instance i;
  i.id = id;
  i.name = id;
  i.game_version = "1.21.11";
  i.loader = "vanilla";
  i.last_played = last;
  i.created_at = created;
  i.play_time_secs = play;
  write_text(data / "instances" / folder / "instance.json", instance_file_text(i));
}

// Gives the listed ids in reply order, so tests can compare both membership and ordering.
std::vector<std::string> ids(const Json& instances) {
  std::vector<std::string> out;
  for (const Json& i : instances) out.push_back(i["id"]);
  return out;
}

}  // namespace

// c, the only one ever played, comes first. The never-played b (created 10) comes before a
// (created 30). The stray file and the unparsable record are neither listed nor fatal to the
// start.
TEST(InstanceCommands, StartUpOrder) {
  TempDir dir;
  put_instance(dir / "data", "a", "a", 0, 30);
  put_instance(dir / "data", "b", "b", 0, 10);
  put_instance(dir / "data", "c", "c", 1700000000, 20);
  write_text(dir / "data" / "instances" / "stray.txt", "x");
  write_text(dir / "data" / "instances" / "junk" / "instance.json", "not json");
  // reply(n) is the reply to the n-th command, counted from 1, as in every test here.
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"get_state"})"});
  EXPECT_EQ(ids(run.reply(1)["data"]["instances"]), (std::vector<std::string>{"c", "b", "a"}));
}

// The request's id, created_at and play counters are replaced and the name is trimmed. Other
// fields such as loader_version and memory_mb are kept. The new instance is appended after the
// existing one and becomes the selected instance.
TEST(InstanceCommands, CreateAppendsSelectsAndIgnoresCounters) {
  TempDir dir;
  put_instance(dir / "data", "old", "old", 5, 1);
  DriverRun run = run_driver(
      dir / "data",
      {R"({"cmd":"create_instance","instance":{"id":"mine","name":"  New  ","game_version":"1.21.11","loader":"fabric","loader_version":"0.16.9","created_at":5,"last_played":9,"play_time_secs":99,"memory_mb":2048}})",
       R"({"cmd":"get_state"})"});
  Json created = run.reply(1)["data"];
  ASSERT_TRUE(created.is_object()) << run.reply(1).dump();
  std::string id = created["id"];
  // The generated id is 12 characters, unlike the requested "mine".
  EXPECT_EQ(id.size(), 12u);
  EXPECT_NE(id, "mine");
  EXPECT_EQ(created["name"], "New");
  EXPECT_EQ(created["loader"], "fabric");
  EXPECT_EQ(created["loader_version"], "0.16.9");
  EXPECT_EQ(created["last_played"], 0);
  EXPECT_EQ(created["play_time_secs"], 0);
  // Only a value above 1700000000 is checked, so the request's 5 was not kept.
  EXPECT_GT(created["created_at"].get<int64_t>(), 1700000000);
  Json state = run.reply(2)["data"];
  EXPECT_EQ(ids(state["instances"]), (std::vector<std::string>{"old", id}));
  EXPECT_EQ(state["settings"]["selected_instance"], id);
  auto stored = instance_from_text(read_text(dir / "data" / "instances" / id / "instance.json"));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->memory_mb, 2048u);
  EXPECT_TRUE(fs::is_directory(dir / "data" / "instances" / id / "minecraft"));
}

// Reply 2 has both a blank name and a blank version yet gets the name error, so the name is
// checked first. Reply 4 shows a negative width is rejected while decoding the request. No failure
// leaves anything on disk.
TEST(InstanceCommands, CreateFailures) {
  TempDir dir;
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"create_instance"})",
                                            R"({"cmd":"create_instance","instance":{"name":" ","game_version":""}})",
                                            R"({"cmd":"create_instance","instance":{"name":"a","game_version":""}})",
                                            R"({"cmd":"create_instance","instance":{"name":"a","width":-1}})",
                                            R"({"cmd":"get_state"})"});
  EXPECT_EQ(run.reply(1)["error"], "invalid type: null, expected struct Instance");
  EXPECT_EQ(run.reply(2)["error"], "Instance name can't be empty");
  EXPECT_EQ(run.reply(3)["error"], "Pick a Minecraft version");
  EXPECT_EQ(run.reply(4)["error"], "invalid value: integer `-1`, expected uint32_t");
  EXPECT_EQ(run.reply(5)["data"]["instances"], Json::array());
  // is_empty throws on a missing path, so this also requires the instances folder to exist.
  EXPECT_TRUE(fs::is_empty(dir / "data" / "instances"));
}

// Reply 1 shows the name trimmed, the stored counters and created_at kept, and the loader "Fabric"
// replaced by "vanilla" with an empty loader_version. memory_mb, absent from the request, comes
// back 0. An unknown id fails with "Instance not found". The renamed x1 keeps its place before x2.
TEST(InstanceCommands, UpdateKeepsCountersAndPlace) {
  TempDir dir;
  put_instance(dir / "data", "x1", "x1", 200, 1, 3600);
  put_instance(dir / "data", "x2", "x2", 100, 2);
  DriverRun run = run_driver(
      dir / "data",
      {R"({"cmd":"update_instance","instance":{"id":"x1","name":" Renamed ","game_version":"1.20","loader":"Fabric","loader_version":"1","created_at":0,"last_played":0,"play_time_secs":0}})",
       R"({"cmd":"update_instance","instance":{"id":"nope","name":"a","game_version":"1"}})",
       R"({"cmd":"get_state"})"});
  Json updated = run.reply(1)["data"];
  EXPECT_EQ(updated["name"], "Renamed");
  EXPECT_EQ(updated["loader"], "vanilla");
  EXPECT_EQ(updated["loader_version"], "");
  EXPECT_EQ(updated["play_time_secs"], 3600);
  EXPECT_EQ(updated["last_played"], 200);
  EXPECT_EQ(updated["created_at"], 1);
  EXPECT_EQ(updated["memory_mb"], 0);
  EXPECT_EQ(run.reply(2)["error"], "Instance not found");
  EXPECT_EQ(ids(run.reply(3)["data"]["instances"]), (std::vector<std::string>{"x1", "x2"}));
  // Settings live under "data", so the reply has none at its top level.
  EXPECT_EQ(run.reply(3)["settings"], nullptr);
  auto stored = instance_from_text(read_text(dir / "data" / "instances" / "x1" / "instance.json"));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->name, "Renamed");
  EXPECT_EQ(stored->play_time_secs, 3600u);
}

// A folder copied or renamed by hand: abc holds the record of "def", which
// is listed, saved and deleted under its id; abc itself is left alone.
TEST(InstanceCommands, ARecordInAFolderOfAnotherNameIsKeptUnderItsId) {
  // Record id "def" stored in folder "abc"; the update writes instances/def and leaves abc's bytes
  // unchanged.
  TempDir dir;
  put_instance(dir / "data", "abc", "def", 0, 7, 3600);
  const std::string copied = read_text(dir / "data" / "instances" / "abc" / "instance.json");
  DriverRun run = run_driver(
      dir / "data",
      {R"({"cmd":"update_instance","instance":{"id":"def","name":"Renamed","game_version":"1.21.11"}})",
       R"({"cmd":"get_state"})"});
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  EXPECT_EQ(run.reply(1)["data"]["name"], "Renamed");
  EXPECT_EQ(ids(run.reply(2)["data"]["instances"]), (std::vector<std::string>{"def"}));
  EXPECT_EQ(run.reply(2)["data"]["instances"][0]["name"], "Renamed");
  auto saved = instance_from_text(read_text(dir / "data" / "instances" / "def" / "instance.json"));
  ASSERT_TRUE(saved.ok()) << "the update is written to instances/def";
  EXPECT_EQ(saved->name, "Renamed");
  EXPECT_EQ(saved->created_at, 7);
  EXPECT_EQ(saved->play_time_secs, 3600u);
  EXPECT_EQ(read_text(dir / "data" / "instances" / "abc" / "instance.json"), copied);

  // At the next start both folders hold def: both records go, and the
  // folder def, while abc is the user's copy and stays.
  run = run_driver(dir / "data", {R"({"cmd":"delete_instance","id":"def"})", R"({"cmd":"get_state"})"});
  // The deletion succeeds with null data. Afterwards the list is empty although abc still holds a
  // def record, while only the folder named by the id is removed.
  EXPECT_EQ(run.reply(1)["data"], nullptr);
  EXPECT_EQ(run.reply(2)["data"]["instances"], Json::array());
  EXPECT_FALSE(fs::exists(dir / "data" / "instances" / "def"));
  EXPECT_EQ(read_text(dir / "data" / "instances" / "abc" / "instance.json"), copied)
      << "only the folder named by the id goes";
}

// An update and a deletion of one instance started together: whichever
// takes the list first, the deleted instance is neither listed nor on disk
// afterwards, and the update either was saved before the deletion or found
// no instance. (A save made while the deletion ran brought it back at the
// next start.) Rounds, so that both orders come up.
TEST(InstanceCommands, UpdateRacingADeleteNeverBringsTheInstanceBack) {
  // One state is shared by both threads. Each round uses a fresh id and reloads the in-memory list
  // from disk, since put_instance writes only the file. StartGate(2) releases the two threads
  // together. Both results start as "never ran" errors, so a thread that never assigned fails the
  // deleted.ok() check.
  TempDir dir;
  auto state = make_test_state(dir.path());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string id = "race" + std::to_string(round);
    put_instance(dir.path(), id, id, 0, 1);
    state->instances.with([&](std::vector<Instance>& list) { list = scan_instances(dir / "instances"); });
    StartGate together(2);
    Result<Json> updated = Error("never ran");
    Result<Json> deleted = Error("never ran");
    std::thread updater([&] {
      together.arrive_and_wait();
      updated = handle_command(
          *state, "update_instance",
          Json{{"instance", {{"id", id}, {"name", "Renamed"}, {"game_version", "1.21.11"}}}});
    });
    std::thread deleter([&] {
      together.arrive_and_wait();
      deleted = handle_command(*state, "delete_instance", Json{{"id", id}});
    });
    updater.join();
    deleter.join();
    ASSERT_TRUE(deleted.ok()) << deleted.error().text();
    // The update may lose the race only with "Instance not found"; any other error fails the
    // round.
    if (!updated.ok()) {
      EXPECT_EQ(updated.error().text(), "Instance not found");
    }
    // After both finish, the instance must be gone from disk, from a fresh scan and from the
    // in-memory list.
    EXPECT_FALSE(fs::exists(dir / "instances" / id));
    EXPECT_TRUE(scan_instances(dir / "instances").empty());
    EXPECT_TRUE(state->instances.with([](std::vector<Instance>& list) { return list.empty(); }));
  }
}

TEST(InstanceCommands, UpdateOfARecordWithAnUnsafeIdTouchesNothingOutside) {
  TempDir dir;
  // Folder "odd" holds a record whose id climbs two levels. The update is refused, and dir/escape,
  // where data/instances/../../escape would land, is never created.
  put_instance(dir / "data", "odd", "../../escape", 0, 1);
  DriverRun run = run_driver(
      dir / "data",
      {R"({"cmd":"update_instance","instance":{"id":"../../escape","name":"a","game_version":"1"}})"});
  EXPECT_EQ(run.reply(1)["error"], "bad instance id");
  EXPECT_FALSE(fs::exists(dir / "escape"));
}

// k2 is selected, has a nested save, and a second k2 record sits in folder dup. Deleting k2
// removes its folder with the save, clears the selection and unlists both records, but keeps
// folder dup.
TEST(InstanceCommands, DeleteRemovesFolderRecordsAndSelection) {
  TempDir dir;
  put_instance(dir / "data", "k1", "k1", 0, 1);
  put_instance(dir / "data", "k2", "k2", 0, 2);
  put_instance(dir / "data", "dup", "k2", 0, 3);
  write_text(dir / "data" / "settings.json", R"({"selected_instance":"k2"})");
  write_text(dir / "data" / "instances" / "k2" / "minecraft" / "saves" / "w" / "level.dat", "x");
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"delete_instance","id":"k2"})",
                                            R"({"cmd":"get_state"})"});
  EXPECT_EQ(run.reply(1)["data"], nullptr);
  Json state = run.reply(2)["data"];
  EXPECT_EQ(ids(state["instances"]), (std::vector<std::string>{"k1"}));
  EXPECT_EQ(state["settings"]["selected_instance"], nullptr);
  EXPECT_FALSE(fs::exists(dir / "data" / "instances" / "k2"));
  EXPECT_TRUE(fs::exists(dir / "data" / "instances" / "dup")) << "only the folder named by the id goes";
}

// Deleting an unknown id succeeds with null data and keeps the selection. The settings file is
// still rewritten in full, so it starts with java_path.
TEST(InstanceCommands, DeleteOfAnotherOrMissingInstance) {
  TempDir dir;
  put_instance(dir / "data", "k1", "k1", 0, 1);
  write_text(dir / "data" / "settings.json", R"({"selected_instance":"k1"})");
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"delete_instance","id":"nothing"})"});
  EXPECT_EQ(run.reply(1)["data"], nullptr);
  auto file = parse_json(read_text(dir / "data" / "settings.json"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)["selected_instance"], "k1");
  EXPECT_TRUE(read_text(dir / "data" / "settings.json").starts_with("{\n  \"java_path\""))
      << "rewritten even when nothing changed";
}

// Covers the empty id, ".", "..", a slash, a backslash form ("..\\victim" after JSON decoding) and
// a climb out of data. Every one is refused, and the file in the victim folder next to data stays.
TEST(InstanceCommands, DeleteRefusesBadIds) {
  TempDir dir;
  write_text(dir / "victim" / "keep", "x");
  std::vector<std::string> commands;
  for (const char* id : {"", ".", "..", "a/b", "..\\\\victim", "../../victim"})
    commands.push_back(std::string(R"({"cmd":"delete_instance","id":")") + id + "\"}");
  DriverRun run = run_driver(dir / "data", commands);
  for (uint64_t i = 1; i <= commands.size(); ++i) EXPECT_EQ(run.reply(i)["error"], "bad instance id") << i;
  EXPECT_TRUE(fs::exists(dir / "victim" / "keep"));
}

// A launch writes into the instance's folder until it ends: deleting it
// then would leave a half-deleted folder being written.
TEST(InstanceCommands, DeleteWaitsForNeitherALaunchNorAGame) {
  // Deletion is refused while the id is in the launching set, then while it has a running entry;
  // map[id] inserts a default entry just to make the id present. The record stays on disk after
  // the refusal.
  TempDir dir;
  auto state = make_test_state(dir.path());
  put_instance(dir.path(), "0123456789ab", "0123456789ab", 0, 1);
  state->launching.with([](auto& set) { set.insert("0123456789ab"); });
  auto reply = handle_command(*state, "delete_instance", Json{{"id", "0123456789ab"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text(), "Wait for the launch to finish before deleting this instance");
  EXPECT_TRUE(fs::exists(dir / "instances" / "0123456789ab" / "instance.json"));
  state->launching.with([](auto& set) { set.clear(); });
  state->running.with([](auto& map) { map["0123456789ab"]; });
  reply = handle_command(*state, "delete_instance", Json{{"id", "0123456789ab"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text(), "Stop the game before deleting this instance");
}
