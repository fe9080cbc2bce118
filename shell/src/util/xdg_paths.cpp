/*
 * Resolves the per-user directories from the environment, the account database and the desktop's
 * user-dirs.dirs file. Each fallback is built on user_home_dir, so an unset or empty HOME changes
 * where those directories point.
 */
#include "tarvine/util/xdg_paths.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

#include "tarvine/util/build_config.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

// An XDG base directory variable counts only when it holds an absolute path.
fs::path xdg_base(const char* variable, std::string_view fallback) {
    // A relative or empty value is ignored, as the XDG base directory specification requires,
    // rather than being read against the working directory.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    return user_home_dir() / fallback;
}

}  // namespace

fs::path user_home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

fs::path application_data_dir() {
    return xdg_base("XDG_DATA_HOME", ".local/share") / build_config::kIdentifier;
}

fs::path user_config_dir() {
    return xdg_base("XDG_CONFIG_HOME", ".config");
}

fs::path application_config_dir() {
    return user_config_dir() / build_config::kIdentifier;
}

std::optional<fs::path> user_download_dir() {
    // Lines look like: XDG_DOWNLOAD_DIR="$HOME/Downloads". Only "$HOME/..." and absolute
    // values are meaningful; a value of "$HOME/" alone means the feature is switched off.
    std::ifstream in(user_config_dir() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
        const std::size_t start = line.find_first_not_of(" \t");
        // Blanks are allowed before the key, and the first matching line decides, even when its
        // value turns out unusable.
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) {
            continue;
        }
        std::string value = line.substr(start + kKey.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.starts_with("$HOME")) {
            const std::string rest = value.substr(5);
            if (rest.empty() || rest == "/") {
                return std::nullopt;
            }
            // relative_path drops the leading slash: "$HOME/Downloads" leaves rest "/Downloads"
            // and gives home/"Downloads". Joining an absolute rest would discard the home part.
            return user_home_dir() / fs::path(rest).relative_path();
        }
        if (!value.empty() && value.front() == '/') {
            return fs::path(value);
        }
        // Any other value, a relative path or another unexpanded variable for instance, is not
        // used.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tarvine
