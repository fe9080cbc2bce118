#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _GMainContext;
struct _GMainLoop;
struct _GTestDBus;

namespace tarvine::test {

// A session bus of the test's own (GLib's GTestDBus runs a dbus-daemon and stops it again). While
// it is up, DBUS_SESSION_BUS_ADDRESS in this process points at it, so nothing reaches the
// desktop's real session bus.
class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    std::string address() const;

  private:
    _GTestDBus* m_bus;
};

// One Notify call as the service received it.
struct NotifyCall {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::size_t hint_count = 0;
    std::int32_t expire_timeout = 0;
};

// A stand-in for the desktop's notification service: owns org.freedesktop.Notifications on the
// given bus, serves its methods from a thread of its own, and records every Notify. The
// interface is declared with its real signatures, so the bus rejects a call that does not fit.
class NotificationService {
  public:
    explicit NotificationService(const std::string& bus_address);
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Whether the service came up and owns its name.
    bool ready() const { return m_ready; }

    std::vector<NotifyCall> calls() const;

    // Waits until `done` holds for the calls received so far; the limit only guards against a
    // hang.
    bool wait_until(const std::function<bool(const std::vector<NotifyCall>&)>& done,
                    std::chrono::seconds limit = std::chrono::seconds(30)) const;

    // Called by the method handler.
    std::uint32_t record(NotifyCall call);

  private:
    void run(const std::string& address);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<NotifyCall> m_calls;
    bool m_started = false;
    bool m_ready = false;
    _GMainContext* m_context = nullptr;
    _GMainLoop* m_loop = nullptr;
    std::thread m_thread;
};

}  // namespace tarvine::test
