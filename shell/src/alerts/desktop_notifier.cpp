#include "tarvine/alerts/desktop_notifier.hpp"

#include <utility>

#include <gio/gio.h>

#include "tarvine/util/utf8.hpp"

namespace tarvine {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "Tarvine";

}  // namespace

DesktopNotifier::DesktopNotifier() = default;

DesktopNotifier::DesktopNotifier(std::string bus_address) : m_address(std::move(bus_address)) {}

DesktopNotifier::~DesktopNotifier() {
    if (m_connection != nullptr) {
        g_object_unref(m_connection);
    }
}

GDBusConnection* DesktopNotifier::connection() {
    std::lock_guard lock(m_mutex);
    if (m_connection != nullptr && g_dbus_connection_is_closed(m_connection)) {
        g_object_unref(m_connection);
        m_connection = nullptr;
    }
    if (m_connection == nullptr) {
        // A connection of our own rather than GIO's shared session-bus singleton: that one ends
        // the process when the bus goes away, which a notification must never cause.
        std::string address;
        if (m_address) {
            address = *m_address;
        } else {
            gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (found == nullptr) {
                return nullptr;
            }
            address = found;
            g_free(found);
        }
        m_connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (m_connection == nullptr) {
            return nullptr;
        }
    }
    return G_DBUS_CONNECTION(g_object_ref(m_connection));
}

void DesktopNotifier::show(const std::string& title, const std::string& body) {
    GDBusConnection* bus = connection();
    if (bus == nullptr) {
        return;
    }
    // D-Bus strings must be UTF-8; texts from the stream already are, and this leaves them as
    // they are. A NUL inside a text ends it, as D-Bus strings cannot hold one.
    const std::string summary = utf8_lossy(title);
    const std::string text = utf8_lossy(body);
    GVariant* parameters =
        g_variant_new("(susss@as@a{sv}i)", kAppName, 0U, "", summary.c_str(), text.c_str(),
                      g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1);
    // Without a callback the call goes out marked "no reply expected": nothing waits for the
    // service, and its errors, like its absence, are ignored.
    g_dbus_connection_call(bus, kService, kObjectPath, kService, "Notify", parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

NotifyFn DesktopNotifier::notify_fn() {
    return [this](const std::string& title, const std::string& body) { show(title, body); };
}

}  // namespace tarvine
