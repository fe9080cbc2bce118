/*
 * Tracks the desktop's light or dark preference. start joins the session bus, subscribes to the
 * portal's appearance changes and reads the colour scheme once. The signal callback later
 * overwrites the value that read stored in m_portal. current maps the portal's 1 and 2 to dark and
 * light, and otherwise falls back to GTK's prefer-dark flag and theme name.
 */
#include "tarvine/platform/desktop_theme.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <gtk/gtk.h>

namespace tarvine {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// The portal wraps the value in one or two variants depending on the method and its version.
std::optional<guint32> unwrap_scheme(GVariant* value) {
    // Takes its own reference, so the loop can drop each level alike and the caller's reference is
    // left untouched. Example: v(v(u 1)) unwraps twice to 1.
    GVariant* current = g_variant_ref(value);
    while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(current);
        g_variant_unref(current);
        current = inner;
    }
    std::optional<guint32> scheme;
    // Any other type yields nothing, and current then falls back to GTK.
    if (g_variant_is_of_type(current, G_VARIANT_TYPE_UINT32)) {
        scheme = g_variant_get_uint32(current);
    }
    g_variant_unref(current);
    return scheme;
}

std::optional<ColorScheme> gtk_preference() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) {
        return std::nullopt;
    }
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    std::string name = theme_name != nullptr ? theme_name : "";
    g_free(theme_name);
    // Lowercased so that "Adwaita-Dark" matches "-dark".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return (prefer_dark != FALSE || name.ends_with("-dark") || name.ends_with(":dark"))
               ? ColorScheme::Dark
               : ColorScheme::Light;
}

}  // namespace

DesktopColorScheme::~DesktopColorScheme() {
    // m_bus stays null when start failed to reach the bus or was never called.
    if (m_bus != nullptr) {
        if (m_subscription != 0) {
            g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        }
        g_object_unref(m_bus);
    }
}

void DesktopColorScheme::start() {
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (m_bus == nullptr) {
        return;
    }
    // The signal is matched on the namespace only, so on_setting_changed still checks the key.
    m_subscription = g_dbus_connection_signal_subscribe(
        m_bus, kPortalName, kSettings, "SettingChanged", kPortalPath, "org.freedesktop.appearance",
        G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, &DesktopColorScheme::on_setting_changed, this,
        nullptr);
    // Never start the portal for this: where none runs, the answer is GTK's and start-up must
    // not wait for an activation.
    GVariant* reply = g_dbus_connection_call_sync(
        m_bus, kPortalName, kPortalPath, kSettings, "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 200, nullptr, nullptr);
    // With no reply within 200 ms, or on an error, m_portal stays empty.
    if (reply != nullptr) {
        GVariant* value = g_variant_get_child_value(reply, 0);
        m_portal = unwrap_scheme(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
}

void DesktopColorScheme::on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                            const char*, GVariant* parameters, gpointer self) {
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The &s strings are borrowed from `parameters`; the v gives a new reference, which is
    // released below.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, "org.freedesktop.appearance") == 0 &&
        g_strcmp0(key, "color-scheme") == 0) {
        // A value that is not a uint32 clears m_portal.
        static_cast<DesktopColorScheme*>(self)->m_portal = unwrap_scheme(value);
    }
    g_variant_unref(value);
}

std::optional<ColorScheme> DesktopColorScheme::current() const {
    // An empty optional equals neither 1 nor 2. Both it and 0 (no preference) fall through to GTK.
    if (m_portal == 1U) {
        return ColorScheme::Dark;
    }
    if (m_portal == 2U) {
        return ColorScheme::Light;
    }
    return gtk_preference();
}

}  // namespace tarvine
