/*
 * Each reader looks up the key with json_member and accepts the value only when its JSON kind
 * matches. A missing or mistyped value falls back to the reader's default, and only arg_str turns
 * that fallback into an error.
 */
#include "lib/args.h"

namespace tolvane {
Result<std::string> arg_str(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  if (!v || !v->is_string()) return Error("missing argument '" + std::string(key) + "'");
  return v->get<std::string>();
}

std::optional<std::string> arg_opt_str(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool arg_true_flag(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  return v && v->is_boolean() && v->get<bool>();
}

bool arg_false_flag(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  // Anything but a JSON boolean false gives true, so an absent key, the string "false" and the
  // number 0 all read as true.
  return !(v && v->is_boolean() && !v->get<bool>());
}

uint64_t arg_count(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  if (!v) return 0;
  // Unsigned values pass straight through. A signed integer counts only when it is not negative,
  // so -3 gives 0, just as a fraction or a string does.
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
  return 0;
}

Json arg_value(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  return v ? *v : Json(nullptr);
}

const Json* arg_object(const Json& args, const char* key) {
  const Json* v = json_member(args, key);
  return v && v->is_object() ? v : nullptr;
}

}  // namespace tolvane
