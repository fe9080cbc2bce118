/*
 * Keeps each window's last geometry in one JSON object keyed by window label, so several windows
 * share one file without overwriting one another. parse_window_state and update_window_state work
 * on text alone; load_window_state and save_window_state add the file. Saving rereads the current
 * file, so entries written for other labels are carried over.
 */
#include "tarvine/app/window_state.hpp"

#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tarvine/util/atomic_file.hpp"

namespace tarvine {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::optional<int> int_member(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    // Only JSON integers count: 10.0, "10" or true makes the whole entry invalid.
    if (it == entry.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    const auto value = it->get<long long>();
    // A value outside the int range, such as 3000000000, is refused rather than narrowed.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields empty text, which fails to parse: load then gives
    // nothing, and save starts a fresh object.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

fs::path window_state_path(const fs::path& config_dir) {
    return config_dir / ".window-state.json";
}

std::optional<WindowGeometry> parse_window_state(std::string_view document,
                                                 std::string_view label) {
    const auto root = Json::parse(document, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) {
        return std::nullopt;
    }
    const auto it = root.find(std::string(label));
    if (it == root.end() || !it->is_object()) {
        return std::nullopt;
    }
    const auto x = int_member(*it, "x");
    const auto y = int_member(*it, "y");
    const auto width = int_member(*it, "width");
    const auto height = int_member(*it, "height");
    const auto maximized = it->find("maximized");
    // All five members must be present and well typed. A zero or negative width or height rejects
    // the entry, while x and y may be negative.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0 || maximized == it->end() ||
        !maximized->is_boolean()) {
        return std::nullopt;
    }
    return WindowGeometry{*x, *y, *width, *height, maximized->get<bool>()};
}

std::string update_window_state(std::string_view document, std::string_view label,
                                const WindowGeometry& geometry) {
    auto root = Json::parse(document, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) {
        root = Json::object();
    }
    // Assignment replaces the label's whole entry, dropping any extra members it held.
    root[std::string(label)] = {{"x", geometry.x},
                                {"y", geometry.y},
                                {"width", geometry.width},
                                {"height", geometry.height},
                                {"maximized", geometry.maximized}};
    return root.dump();
}

std::optional<WindowGeometry> load_window_state(const fs::path& config_dir,
                                                std::string_view label) {
    return parse_window_state(read_text(window_state_path(config_dir)), label);
}

std::string save_window_state(const fs::path& config_dir, std::string_view label,
                              const WindowGeometry& geometry) {
    std::error_code error;
    fs::create_directories(config_dir, error);
    // Returned before the file is touched; an empty return means success.
    if (error) {
        return error.message();
    }
    const fs::path path = window_state_path(config_dir);
    return write_file_atomically(path, update_window_state(read_text(path), label, geometry),
                                 FileMode::Shared);
}

}  // namespace tarvine
