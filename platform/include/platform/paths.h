// Where the operating system keeps per-user application data, and how a
// private folder is made there. Stateless; safe on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

// The folder under which applications keep the current user's data (the
// roaming application-data folder, or its equivalent); nothing when the
// system cannot name one.
std::optional<std::filesystem::path> user_data_dir();

// The launcher's data folder when none is given: "TolvaneLauncher" under
// user_data_dir(). The back end's start-up and the installer's uninstall
// both name it through this one function.
std::optional<std::filesystem::path> launcher_data_dir();

// The folder under which applications keep the current user's configuration
// (the local application-data folder, or its equivalent). Secrets that must
// not travel with the data folder live here; nothing when the system cannot
// name one.
std::optional<std::filesystem::path> user_config_dir();

// Creates the folder with every missing parent; a folder created here is
// readable by the current user only. An existing folder is success.
std::error_code create_private_dirs(const std::filesystem::path& dir);

}  // namespace platform
