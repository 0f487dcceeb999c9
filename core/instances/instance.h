// One game instance as kept in instances/<id>/instance.json, its two JSON
// forms, and the store operations on the instance folders and the list.
// Records are plain values; the list lives in the shared state under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctx/json.h"
#include "ctx/paths.h"

namespace tolvane {

struct Instance {
  std::string id;
  std::string name;
  std::string game_version;
  std::string loader;
  std::string loader_version;
  uint32_t memory_mb = 0;
  std::string jvm_args;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t icon = 0;
  std::string group;
  int64_t created_at = 0;
  int64_t last_played = 0;
  uint64_t play_time_secs = 0;

  bool operator==(const Instance&) const = default;
};

Status read_instance(JsonReader& r, Instance& out);
Result<Instance> instance_from_value(const Json& value);
Result<Instance> instance_from_text(std::string_view text);
Json instance_to_value(const Instance& inst);
// The bytes of instance.json: the fourteen members in stored order.
std::string instance_file_text(const Instance& inst);

// Trims the name, requires a name and a game version, and normalises the
// loader to "fabric" or "vanilla" (which has no loader version).
Status validate_instance(Instance& inst);
// A fresh id: the first 12 hexadecimal digits of a random version-4 UUID.
std::string new_instance_id();

// The records of every readable instances/<entry>/instance.json, in listing
// order; unreadable entries are skipped silently.
std::vector<Instance> scan_instances(const fs::path& instances_dir);
// Played most recently first, then created earliest first; ties keep their order.
void sort_instances(std::vector<Instance>& list);

// Validates, gives a new id and creation time, creates instances/<id>/minecraft
// and saves.
Result<Instance> new_instance(const Paths& paths, Instance inst);
// Writes instances/<id>/instance.json atomically, making instances/<id>/minecraft
// when missing: the record goes under its id whatever folder it was read
// from. It knows nothing of deletions; callers save only a record they
// found in the list under the instances lock, which a deleted instance has
// left before its folder goes (see "delete_instance").
Status save_instance(const Paths& paths, const Instance& inst);
// Removes instances/<id> with everything in it; a missing folder is success.
Status delete_instance_dir(const Paths& paths, std::string_view id);
// instances/<id>/minecraft for an id from outside, or "bad instance id";
// creates nothing.
Result<fs::path> instance_game_dir(const Paths& paths, std::string_view id);
// The folder of an id from outside, or "bad instance id".
Result<fs::path> instance_dir(const Paths& paths, std::string_view id);

Instance* find_instance_mut(std::vector<Instance>& list, std::string_view id);
void remove_instance_record(std::vector<Instance>& list, std::string_view id);

// A record taken out of the list with the place it held.
struct TakenRecord {
  size_t place = 0;
  Instance record;
};
// remove_instance_record, keeping what it removed, in list order.
std::vector<TakenRecord> take_instance_records(std::vector<Instance>& list, std::string_view id);
// Puts taken records back at their places (the end when the list has
// shrunk below one), so an unchanged list is as it was before.
void put_back_instance_records(std::vector<Instance>& list, std::vector<TakenRecord> taken);

}  // namespace tolvane
