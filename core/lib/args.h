// Reading a command's arguments by exact key. Only a required text fails;
// every other kind falls back to its default when absent or mistyped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ctx/json.h"

namespace tolvane {

// A JSON string (the empty one included), else "missing argument '{}'".
Result<std::string> arg_str(const Json& args, const char* key);
// A JSON string, else nothing.
std::optional<std::string> arg_opt_str(const Json& args, const char* key);
// True only for the literal true.
bool arg_true_flag(const Json& args, const char* key);
// False only for the literal false.
bool arg_false_flag(const Json& args, const char* key);
// A non-negative integer written without fraction or exponent, else 0.
uint64_t arg_count(const Json& args, const char* key);
// The value under the key, null when absent.
Json arg_value(const Json& args, const char* key);
// A JSON object, else nothing.
const Json* arg_object(const Json& args, const char* key);

}  // namespace tolvane
