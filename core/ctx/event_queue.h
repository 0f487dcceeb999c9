// The one process-wide queue of replies and events for the front end.
// Any thread pushes; the front end pops through core_poll. It exists before
// core_start and lives until the process ends; it has no size limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvane {

// Writes the value as compact text (object keys in ascending byte order,
// invalid UTF-8 replaced by U+FFFD) and appends it. Never fails.
void push_event(const nlohmann::json& event);

// Removes and returns the oldest text, or nothing when the queue is empty.
std::optional<std::string> pop_event();

void emit_progress(std::string_view task, std::string_view stage, uint64_t current, uint64_t total);
void emit_progress_done(std::string_view task);
void emit_log(std::string_view instance, std::string_view stream, std::string_view line);

}  // namespace tolvane
