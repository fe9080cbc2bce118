/*
 * Stores the user's theme word as a small JSON file in the data directory and reads it back. It
 * also turns a word, together with the desktop's scheme, into the window's background colour and
 * the CSS rule that paints it.
 */
#include "tarvine/app/theme.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "fixed_decimal.hpp"
#include "tarvine/util/atomic_file.hpp"

namespace tarvine {

namespace fs = std::filesystem;

fs::path theme_file_path(const fs::path& data_dir) {
    return data_dir / "theme-preference.json";
}

std::string read_stored_theme(const fs::path& theme_file) {
    std::ifstream in(theme_file, std::ios::binary);
    if (!in) {
        return "system";
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsing without exceptions gives a discarded value on bad JSON; that value is not an object,
    // so the function falls back to "system".
    const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_object()) {
        if (const auto it = value.find("theme"); it != value.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return "system";
}

void write_theme_preference(const fs::path& data_dir, std::string_view theme) {
    std::error_code ignored;
    // A failure here is ignored; the atomic write below then fails, and its result is dropped as
    // well.
    fs::create_directories(data_dir, ignored);
    const nlohmann::json document = {{"theme", theme}};
    // Invalid UTF-8 in the word is replaced rather than thrown on; the page only sends words.
    const std::string bytes =
        document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)write_file_atomically(theme_file_path(data_dir), bytes, FileMode::Shared);
}

void remove_theme_preference(const fs::path& data_dir) {
    std::error_code ignored;
    fs::remove(theme_file_path(data_dir), ignored);
}

Rgba window_color(std::string_view theme, std::optional<ColorScheme> desktop) {
    if (theme == "dark") {
        return kBlack;
    }
    if (theme == "light") {
        return kWhite;
    }
    // Any other word, such as "system": a Light desktop gives white, while Dark or unknown
    // (nullopt) gives black.
    return desktop == ColorScheme::Light ? kWhite : kBlack;
}

std::string window_background_css(std::string_view widget_name, Rgba color) {
    // The colour bytes go through std::to_string as integers, so they print as digits. Alpha
    // becomes a 0–1 fraction: 255 gives 1 and 128 gives about 0.502.
    return "#" + std::string(widget_name) + " { background-color: rgba(" +
           std::to_string(color.red) + "," + std::to_string(color.green) + "," +
           std::to_string(color.blue) + "," + fixed_decimal(color.alpha / 255.0, 3) + "); }";
}

}  // namespace tarvine
