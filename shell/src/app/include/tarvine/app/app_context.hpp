#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tarvine/app/theme.hpp"

namespace tarvine {

class EventSink;
class Runtime;

// What the commands may do with the window `main`. Used on the main thread only.
class MainWindowHandle {
  public:
    virtual ~MainWindowHandle() = default;
    // The desktop's light or dark preference for this window; nothing when it cannot be told.
    virtual std::optional<ColorScheme> color_scheme() const = 0;
    // Paints the window and then its web view with `color`; failures are ignored.
    virtual void set_background_color(Rgba color) = 0;
};

// The tray icon, once the set-up step has built it.
class TrayHandle {
  public:
    virtual ~TrayHandle() = default;
    // The text shown next to the status-area icon; empty hides it.
    virtual void set_label(const std::string& label) = 0;
};

// The process-wide things command bodies reach. The lookups may answer nothing: before the
// window exists or after start-up failed, before the tray is built.
struct AppContext {
    Runtime* runtime = nullptr;
    EventSink* events = nullptr;
    std::function<MainWindowHandle*()> main_window = [] { return nullptr; };
    std::function<TrayHandle*()> tray = [] { return nullptr; };
    std::function<std::filesystem::path()> data_dir;
};

// Paints the main window for a theme word: "dark" black, "light" white, anything else the
// desktop's preference as the window reports it (black when unknown or when there is no window).
void apply_window_color(const AppContext& context, std::string_view theme);

}  // namespace tarvine
