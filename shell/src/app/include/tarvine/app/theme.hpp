#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvine {

// The desktop's light or dark preference, as the windowing layer reports it.
enum class ColorScheme { Light, Dark };

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

// "theme-preference.json" inside the application data directory.
std::filesystem::path theme_file_path(const std::filesystem::path& data_dir);

// The stored theme word, unchecked; "system" when the file is missing, unreadable, not JSON, or
// not an object with a string member "theme". Every call reads the file: nothing is cached, so a
// preference written by another path is seen at once.
std::string read_stored_theme(const std::filesystem::path& theme_file);

// Replaces the theme file with {"theme":<word>} (compact JSON), creating the directory and its
// parents first. The file is written to a temporary name and renamed, so a crash leaves either
// the old preference or the new one. Errors are swallowed: the caller answers null regardless.
void write_theme_preference(const std::filesystem::path& data_dir, std::string_view theme);

// Deletes the theme file; a missing file or any other error is ignored.
void remove_theme_preference(const std::filesystem::path& data_dir);

// The opaque window colour for a theme word. Only "dark" and "light" are matched, exactly; any
// other word follows the desktop, and black stands in when the desktop's preference is unknown.
Rgba window_color(std::string_view theme, std::optional<ColorScheme> desktop);

// The CSS rule that paints the widget named `widget_name` in `color`, its numbers written the
// same in every locale (GTK's CSS parser rejects "0,000").
std::string window_background_css(std::string_view widget_name, Rgba color);

}  // namespace tarvine
