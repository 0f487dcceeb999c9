/*
 * Reads, writes, validates and stores instance records. Reading fills an Instance through a table
 * of fourteen field readers handed to read_record, while writing builds an ordered object, so
 * instance.json keeps a fixed member order and the value form is sorted. Every folder operation
 * goes through instance_dir, which turns away an id failing is_valid_instance_id before any path
 * is built. The list helpers take records out with their positions and put them back there, so a
 * failed folder removal can undo the list change.
 */
#include "instances/instance.h"

#include "ctx/text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ctx/hex.h"
#include "platform/random.h"

namespace tolvane {
namespace {

// The keys are the same fourteen that instance_ordered writes; a member added to one needs adding
// to the other, with the array size changed to match.
const std::array<FieldSpec<Instance>, 14> kInstanceFields = {{
    {"id", read_field<&Instance::id>},
    {"name", read_field<&Instance::name>},
    {"game_version", read_field<&Instance::game_version>},
    {"loader", read_field<&Instance::loader>},
    {"loader_version", read_field<&Instance::loader_version>},
    {"memory_mb", read_field<&Instance::memory_mb>},
    {"jvm_args", read_field<&Instance::jvm_args>},
    {"width", read_field<&Instance::width>},
    {"height", read_field<&Instance::height>},
    {"icon", read_field<&Instance::icon>},
    {"group", read_field<&Instance::group>},
    {"created_at", read_field<&Instance::created_at>},
    {"last_played", read_field<&Instance::last_played>},
    {"play_time_secs", read_field<&Instance::play_time_secs>},
}};

// Members go in the order of instance.json: instance_file_text keeps this order, and
// instance_to_value sorts it for the value form.
OrderedJson instance_ordered(const Instance& i) {
  OrderedJson o = OrderedJson::object();
  o["id"] = i.id;
  o["name"] = i.name;
  o["game_version"] = i.game_version;
  o["loader"] = i.loader;
  o["loader_version"] = i.loader_version;
  o["memory_mb"] = i.memory_mb;
  o["jvm_args"] = i.jvm_args;
  o["width"] = i.width;
  o["height"] = i.height;
  o["icon"] = i.icon;
  o["group"] = i.group;
  o["created_at"] = i.created_at;
  o["last_played"] = i.last_played;
  o["play_time_secs"] = i.play_time_secs;
  return o;
}


}  // namespace

Status read_instance(JsonReader& r, Instance& out) {
  // Reset first, so a member the text leaves out gets its default rather than whatever out held
  // before.
  out = Instance{};
  return read_record<Instance>(r, "Instance", kInstanceFields, out);
}

Result<Instance> instance_from_value(const Json& value) { return record_from_value<Instance>(value, read_instance); }
Result<Instance> instance_from_text(std::string_view text) { return record_from_text<Instance>(text, read_instance); }

Json instance_to_value(const Instance& i) { return to_sorted(instance_ordered(i)); }

std::string instance_file_text(const Instance& inst) { return pretty_text(instance_ordered(inst)); }

// The trimmed name is stored back into the record; any loader other than "fabric", empty or
// misspelt, becomes "vanilla" and loses its version.
Status validate_instance(Instance& inst) {
  inst.name = trim_white_space(inst.name);
  if (inst.name.empty()) return Error("Instance name can't be empty");
  if (inst.game_version.empty()) return Error("Pick a Minecraft version");
  if (inst.loader != "fabric") {
    inst.loader = "vanilla";
    inst.loader_version.clear();
  }
  return ok();
}

std::string new_instance_id() {
  std::optional<std::string> random = platform::random_bytes(16);
  // The system's random source failing is not something to carry on from.
  if (!random) std::abort();
  unsigned char bytes[16];
  std::memcpy(bytes, random->data(), sizeof bytes);
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // variant
  // 12 digits: the first six bytes, before the version nibble.
  return hex_lower(bytes, 6);
}

std::vector<Instance> scan_instances(const fs::path& instances_dir) {
  std::vector<Instance> out;
  std::error_code ec;
  fs::directory_iterator it(instances_dir, ec);
  // A missing or unreadable folder gives an empty list.
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error while advancing ends the scan, keeping the records read so far.
    if (ec) break;
    auto text = read_file(it->path() / "instance.json");
    if (!text) continue;
    auto inst = instance_from_text(*text);
    if (!inst) continue;
    out.push_back(std::move(inst).value());
  }
  return out;
}

void sort_instances(std::vector<Instance>& list) {
  // A last_played of 0 (never played) sorts after any played one: played at 200 comes before 100,
  // and two never-played records go by creation, 50 before 80.
  std::stable_sort(list.begin(), list.end(), [](const Instance& a, const Instance& b) {
    if (a.last_played != b.last_played) return a.last_played > b.last_played;
    return a.created_at < b.created_at;
  });
}

Result<fs::path> instance_dir(const Paths& paths, std::string_view id) {
  // Every folder operation passes through here, so an id that fails the check reaches no path at
  // all.
  if (!is_valid_instance_id(id)) return Error("bad instance id", ErrorKind::BadPath);
  return paths.instances / path_from_utf8(id);
}

Result<fs::path> instance_game_dir(const Paths& paths, std::string_view id) {
  TRY(fs::path dir, instance_dir(paths, id));
  return dir / "minecraft";
}

Status save_instance(const Paths& paths, const Instance& inst) {
  TRY(fs::path dir, instance_dir(paths, inst.id));
  std::error_code ec;
  fs::create_directories(dir / "minecraft", ec);
  if (ec) return os_error(ec);
  return atomic_write(dir / "instance.json", instance_file_text(inst));
}

Result<Instance> new_instance(const Paths& paths, Instance inst) {
  TRY_STATUS(validate_instance(inst));
  inst.id = new_instance_id();
  inst.created_at = static_cast<int64_t>(unix_now());
  inst.last_played = 0;
  inst.play_time_secs = 0;
  TRY_STATUS(save_instance(paths, inst));
  return inst;
}

Status delete_instance_dir(const Paths& paths, std::string_view id) {
  TRY(fs::path dir, instance_dir(paths, id));
  std::error_code ec;
  // symlink_status, so a link in the folder's place counts as present and remove_all removes the
  // link itself; an error reading the status counts as absence and returns success.
  if (!fs::exists(fs::symlink_status(dir, ec))) return ok();
  fs::remove_all(dir, ec);
  if (ec) return os_error(ec);
  return ok();
}

Instance* find_instance_mut(std::vector<Instance>& list, std::string_view id) {
  for (Instance& i : list) {
    if (i.id == id) return &i;
  }
  return nullptr;
}

void remove_instance_record(std::vector<Instance>& list, std::string_view id) {
  std::erase_if(list, [&](const Instance& i) { return i.id == id; });
}

// Places are collected before removal, so they are ascending indices into the list as it stood:
// matches in [a,x,b,x] give places 1 and 3.
std::vector<TakenRecord> take_instance_records(std::vector<Instance>& list, std::string_view id) {
  std::vector<TakenRecord> taken;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) taken.push_back({i, list[i]});
  }
  remove_instance_record(list, id);
  return taken;
}

void put_back_instance_records(std::vector<Instance>& list, std::vector<TakenRecord> taken) {
  // In ascending order of place, each insertion lands where it was.
  for (TakenRecord& t : taken) {
    // Clamped to the end when the list has shrunk: putting places 1 and 3 back into [a,b] gives
    // [a,x,b], then index min(3,3) = 3 gives [a,x,b,x].
    size_t at = std::min(t.place, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(t.record));
  }
}

}  // namespace tolvane
