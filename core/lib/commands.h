// The handlers behind the router's command names, one per command, each in
// the module that owns its work. A handler reads its own arguments.
#pragma once

#include "ctx/state.h"

namespace tolvane {

using CommandHandler = Result<Json> (*)(CoreState& state, const Json& args);

// Back-end core.
Result<Json> cmd_get_state(CoreState& state, const Json& args);
Result<Json> cmd_save_settings(CoreState& state, const Json& args);
Result<Json> cmd_select_instance(CoreState& state, const Json& args);
Result<Json> cmd_open_folder(CoreState& state, const Json& args);

// Game metadata.
Result<Json> cmd_list_versions(CoreState& state, const Json& args);
Result<Json> cmd_fabric_loaders(CoreState& state, const Json& args);

// Instances.
Result<Json> cmd_create_instance(CoreState& state, const Json& args);
Result<Json> cmd_update_instance(CoreState& state, const Json& args);
Result<Json> cmd_delete_instance(CoreState& state, const Json& args);

// Content of an instance and Modrinth.
Result<Json> cmd_content_search(CoreState& state, const Json& args);
Result<Json> cmd_content_list(CoreState& state, const Json& args);
Result<Json> cmd_content_install(CoreState& state, const Json& args);
Result<Json> cmd_content_remove(CoreState& state, const Json& args);
Result<Json> cmd_content_toggle(CoreState& state, const Json& args);
Result<Json> cmd_fetch_image(CoreState& state, const Json& args);

// Accounts and sign-in.
Result<Json> cmd_select_account(CoreState& state, const Json& args);
Result<Json> cmd_remove_account(CoreState& state, const Json& args);
Result<Json> cmd_login_start(CoreState& state, const Json& args);
Result<Json> cmd_login_cancel(CoreState& state, const Json& args);
Result<Json> cmd_refresh_account(CoreState& state, const Json& args);
Result<Json> cmd_skin_upload(CoreState& state, const Json& args);
Result<Json> cmd_skin_reset(CoreState& state, const Json& args);

// Game launch.
Result<Json> cmd_launch(CoreState& state, const Json& args);
Result<Json> cmd_kill(CoreState& state, const Json& args);

}  // namespace tolvane
