#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "tarvine/alerts/notification.hpp"

struct _GDBusConnection;  // NOLINT(bugprone-reserved-identifier): GIO's own type name

namespace tarvine {

// Shows notifications through the freedesktop Notifications service on a session bus, with the
// application name "Tarvine" and nothing but a title and a body (no icon, actions, hints or
// expiry of our own). The call is sent without waiting for an answer, so a missing or hung
// service never holds up the caller, and every failure is ignored. Safe to use from any thread.
class DesktopNotifier {
  public:
    // The session bus of the desktop the program runs in, connected on first use.
    DesktopNotifier();
    // The bus at `bus_address`; tests use a private bus so that no real desktop is touched.
    explicit DesktopNotifier(std::string bus_address);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void show(const std::string& title, const std::string& body);

    // `show` as the notification operation the alert stream and the page facilities take.
    NotifyFn notify_fn();

  private:
    // A new reference to a usable connection, or nullptr; reconnects after the bus went away.
    _GDBusConnection* connection();

    std::optional<std::string> m_address;  // unset: the desktop's session bus
    std::mutex m_mutex;
    _GDBusConnection* m_connection = nullptr;
};

}  // namespace tarvine
