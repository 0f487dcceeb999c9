/*
 * Turns settings.json and the values "save_settings" sends into a Settings record, and turns the
 * record back into JSON. Each reader first resets its target to the defaults, then read_record
 * goes through the JSON members and uses the field tables to overwrite only the members that are
 * present. "auth" is nested through read_auth_config, so members missing from it also fall back to
 * defaults. Writing builds an object in a fixed member order, and settings_to_value moves "ui" in
 * rather than converting it.
 */
#include "ctx/settings.h"

#include <array>

namespace tolvane {
namespace {

// The download count is a size: its errors name that type.
constexpr std::string_view kSize = "size_t";

// Each entry pairs a JSON key with its reader. A new AuthConfig member needs an entry here and a
// line in auth_ordered, or it is never read or written.
const std::array<FieldSpec<AuthConfig>, 6> kAuthFields = {{
    {"client_id", read_field<&AuthConfig::client_id>},
    {"authorize_url", read_field<&AuthConfig::authorize_url>},
    {"token_url", read_field<&AuthConfig::token_url>},
    {"scope", read_field<&AuthConfig::scope>},
    {"redirect_host", read_field<&AuthConfig::redirect_host>},
    {"timeout_secs", read_field<&AuthConfig::timeout_secs>},
}};

// Keys are listed in the same order that settings_ordered writes them. Only
// "concurrent_downloads", "auth" and "ui" use custom readers.
const std::array<FieldSpec<Settings>, 11> kSettingsFields = {{
    {"java_path", read_field<&Settings::java_path>},
    {"default_memory_mb", read_field<&Settings::default_memory_mb>},
    {"jvm_args", read_field<&Settings::jvm_args>},
    {"minimize_on_launch", read_field<&Settings::minimize_on_launch>},
    {"client_mod", read_field<&Settings::client_mod>},
    {"concurrent_downloads",
     [](JsonReader& r, Settings& s) -> Status {
       // The bound accepts any unsigned 64-bit value, so zero passes this read as well. Errors
       // name the type through kSize.
       TRY(s.concurrent_downloads, r.unsigned_int(UINT64_MAX, kSize));
       return ok();
     }},
    {"show_snapshots", read_field<&Settings::show_snapshots>},
    {"selected_account", read_field<&Settings::selected_account>},
    {"selected_instance", read_field<&Settings::selected_instance>},
    {"auth", [](JsonReader& r, Settings& s) -> Status { return read_auth_config(r, s.auth); }},
    {"ui",
     [](JsonReader& r, Settings& s) -> Status {
       // "ui" is not checked member by member: whatever r.value() yields replaces the default
       // empty object.
       s.ui = r.value();
       return ok();
     }},
}};

}  // namespace

AuthConfig default_auth_config() {
  AuthConfig a;
  a.client_id = kDefaultClientId;
  a.authorize_url = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
  a.token_url = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
  a.scope = "XboxLive.SignIn XboxLive.offline_access";
  a.redirect_host = "127.0.0.1";
  a.timeout_secs = 300;
  return a;
}

// Beyond the struct's own initialisers, only jvm_args and auth get values here. java_path stays
// empty and both selections stay unset.
Settings default_settings() {
  Settings s;
  s.jvm_args = kDefaultJvmArgs;
  s.auth = default_auth_config();
  return s;
}

Status read_auth_config(JsonReader& r, AuthConfig& out) {
  // Members the object lacks take the defaults, never the values in use.
  out = default_auth_config();
  return read_record<AuthConfig>(r, "AuthConfig", kAuthFields, out);
}

// The reset means members absent from the document take the defaults, not whatever `out` held
// before.
Status read_settings(JsonReader& r, Settings& out) {
  out = default_settings();
  return read_record<Settings>(r, "Settings", kSettingsFields, out);
}

Result<Settings> settings_from_text(std::string_view text) {
  return record_from_text<Settings>(text, read_settings);
}

Result<Settings> settings_from_value(const Json& value) {
  return record_from_value<Settings>(value, read_settings);
}

namespace {
OrderedJson auth_ordered(const AuthConfig& a) {
  OrderedJson o = OrderedJson::object();
  o["client_id"] = a.client_id;
  o["authorize_url"] = a.authorize_url;
  o["token_url"] = a.token_url;
  o["scope"] = a.scope;
  o["redirect_host"] = a.redirect_host;
  o["timeout_secs"] = a.timeout_secs;
  return o;
}

enum class WithUi { No, Yes };

OrderedJson settings_ordered(const Settings& s, WithUi with_ui = WithUi::Yes) {
  // An absent selection is written as null, so the key always appears in the output.
  auto opt = [](const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); };
  OrderedJson o = OrderedJson::object();
  o["java_path"] = s.java_path;
  o["default_memory_mb"] = s.default_memory_mb;
  o["jvm_args"] = s.jvm_args;
  o["minimize_on_launch"] = s.minimize_on_launch;
  o["client_mod"] = s.client_mod;
  o["concurrent_downloads"] = s.concurrent_downloads;
  o["show_snapshots"] = s.show_snapshots;
  o["selected_account"] = opt(s.selected_account);
  o["selected_instance"] = opt(s.selected_instance);
  o["auth"] = auth_ordered(s.auth);
  if (with_ui == WithUi::Yes) o["ui"] = to_ordered(s.ui);
  return o;
}
}  // namespace

Json settings_to_value(Settings s) {
  // "ui" is a sorted value already: moved rather than converted to stored
  // order and back.
  Json value = to_sorted(settings_ordered(s, WithUi::No));
  value["ui"] = std::move(s.ui);
  return value;
}

// Here "ui" is converted to ordered form along with the rest, so the whole file has stable member
// order.
std::string settings_file_text(const Settings& s) { return pretty_text(settings_ordered(s)); }

}  // namespace tolvane
