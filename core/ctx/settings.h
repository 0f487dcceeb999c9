// The launcher's settings as kept in settings.json: the record, its defaults,
// its exact reading rules and its file layout. One live copy lives in the
// shared state behind the settings lock; everything else works on copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ctx/json.h"

namespace tolvane {

struct AuthConfig {
  std::string client_id;
  std::string authorize_url;
  std::string token_url;
  std::string scope;
  std::string redirect_host;
  uint64_t timeout_secs = 300;
};

struct Settings {
  std::string java_path;
  uint32_t default_memory_mb = 4096;
  std::string jvm_args;
  bool minimize_on_launch = true;
  bool client_mod = true;
  uint64_t concurrent_downloads = 16;
  bool show_snapshots = false;
  std::optional<std::string> selected_account;
  std::optional<std::string> selected_instance;
  AuthConfig auth;
  Json ui = Json::object();
};

// The registered application id sent to the Microsoft identity platform.
// A placeholder until the launcher has one; settings.json can override it.
inline constexpr const char* kDefaultClientId = "00000000-0000-0000-0000-000000000000";
inline constexpr const char* kDefaultJvmArgs =
    "-XX:+UseG1GC -XX:+UnlockExperimentalVMOptions -XX:G1NewSizePercent=20 -XX:MaxGCPauseMillis=50";

AuthConfig default_auth_config();
Settings default_settings();

Status read_settings(JsonReader& r, Settings& out);
Status read_auth_config(JsonReader& r, AuthConfig& out);

// A whole settings.json document (positions in its errors).
Result<Settings> settings_from_text(std::string_view text);
// A parsed value, as "save_settings" merges it (errors without positions).
Result<Settings> settings_from_value(const Json& value);
// The settings as "get_state" shows them; "ui" is moved out of `s`.
Json settings_to_value(Settings s);
// The bytes of settings.json: members in stored order, keys inside "ui" sorted.
std::string settings_file_text(const Settings& s);

}  // namespace tolvane
