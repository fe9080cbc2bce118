#pragma once

#include <filesystem>
#include <optional>

namespace tarvine {

// $HOME when set, else the account's home directory, else "/".
std::filesystem::path user_home_dir();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share, joined with io.tarvine.app.
// Holds the theme file and the session-token file.
std::filesystem::path application_data_dir();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config, joined with io.tarvine.app.
// Holds the window-state file.
std::filesystem::path application_config_dir();

// The user's configuration directory without the identifier ($XDG_CONFIG_HOME or ~/.config).
std::filesystem::path user_config_dir();

// The desktop's DOWNLOAD user directory from user-dirs.dirs ("$HOME/Downloads" style values), or
// nothing when it is not configured.
std::optional<std::filesystem::path> user_download_dir();

}  // namespace tarvine
