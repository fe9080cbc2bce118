#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvine {

// A window's geometry as the user left it: the position and inner size of the normal (not
// maximised) window, and whether it was maximised.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

// ".window-state.json" in the application configuration directory.
std::filesystem::path window_state_path(const std::filesystem::path& config_dir);

// The saved geometry of the window `label` in a state document ({"<label>": {x, y, width,
// height, maximized}}); nothing when the document or the entry is missing or malformed, or the
// size is not positive.
std::optional<WindowGeometry> parse_window_state(std::string_view document, std::string_view label);

// `document` with the entry of `label` replaced (other windows' entries are kept; a malformed
// document is started afresh).
std::string update_window_state(std::string_view document, std::string_view label,
                                const WindowGeometry& geometry);

std::optional<WindowGeometry> load_window_state(const std::filesystem::path& config_dir,
                                                std::string_view label);

// Writes the state file atomically; returns the error text, empty on success.
std::string save_window_state(const std::filesystem::path& config_dir, std::string_view label,
                              const WindowGeometry& geometry);

}  // namespace tarvine
