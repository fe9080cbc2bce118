#pragma once

#include <optional>

#include <gio/gio.h>

#include "tarvine/app/theme.hpp"

namespace tarvine {

// The desktop's light or dark preference: the desktop portal's colour-scheme setting, followed
// as it changes, and GTK's own settings where the portal states no preference or is absent.
class DesktopColorScheme {
  public:
    DesktopColorScheme() = default;
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    // Reads the portal once (briefly, without starting it) and subscribes to its changes. Call
    // on the main thread after the windowing layer is initialised.
    void start();

    std::optional<ColorScheme> current() const;

  private:
    static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                   const char*, GVariant* parameters, gpointer self);

    GDBusConnection* m_bus = nullptr;
    guint m_subscription = 0;
    // The portal's value: 0 no preference, 1 dark, 2 light; nothing when there is no portal.
    std::optional<guint32> m_portal;
};

}  // namespace tarvine
