/*
 * Runs an org.freedesktop.Notifications server on a private dbus-daemon for tests.
 * PrivateSessionBus starts a GTestDBus and tears it down again, and its address feeds
 * NotificationService. The service's constructor starts a thread running run(). That thread
 * connects, registers the interface and requests the name on a context of its own. It then
 * publishes m_context, m_loop, m_ready and m_started under m_mutex and signals m_changed, and the
 * constructor returns only after that. Each Notify reaches on_method_call on that thread and is
 * stored by record(), whose notification wakes wait_until(); the destructor quits the loop and
 * joins the thread.
 */
#include "support/sse_notification_service.hpp"

#include <gio/gio.h>

namespace tarvine::test {

namespace {

// GDBus checks incoming calls against these argument signatures before the handler runs, so
// on_method_call can unpack Notify with a fixed format string.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/>
      <arg type="u" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// Handles every method on the registered object, on the service thread; user_data is the
// NotificationService passed at registration. Notify is recorded and answered with the id from
// record(); CloseNotification and any other method get an empty reply.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* service = static_cast<NotificationService*>(user_data);
    const std::string name = method;
    if (name == "Notify") {
        const gchar* app_name = nullptr;
        guint32 replaces_id = 0;
        const gchar* app_icon = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The & forms borrow strings from parameters without copying, so they live only as long as
        // parameters; NotifyCall copies them into std::string. actions is a new iterator and hints
        // a new reference, and each is released below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces_id, &app_icon,
                      &summary, &body, &actions, &hints, &timeout);
        // actions starts empty and hint_count at zero; both are filled from the variants just
        // after.
        NotifyCall call{app_name, replaces_id, app_icon, summary, body, {}, 0, timeout};
        const gchar* action = nullptr;
        // Copies each action string in order until the iterator runs out.
        while (g_variant_iter_loop(actions, "&s", &action)) {
            call.actions.emplace_back(action);
        }
        g_variant_iter_free(actions);
        // Only the number of hint entries is kept, not their keys or values.
        call.hint_count = g_variant_n_children(hints);
        g_variant_unref(hints);
        // The id is the count of calls recorded so far, so the first Notify gets 1 and the second
        // 2, whatever replaces_id holds.
        const std::uint32_t id = service->record(std::move(call));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
        // The ^as format takes a null-terminated C string array, hence the trailing nullptr.
        const gchar* capabilities[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "test-notifications", "tarvine", "1", "1.2"));
    } else {
        // A null value sends an empty reply, which fits CloseNotification's lack of out arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// Only method calls are served; the property getter and setter are null.
const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

PrivateSessionBus::PrivateSessionBus() : m_bus(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    g_test_dbus_up(m_bus);
}

PrivateSessionBus::~PrivateSessionBus() {
    g_test_dbus_down(m_bus);
    g_object_unref(m_bus);
}

std::string PrivateSessionBus::address() const {
    const gchar* address = g_test_dbus_get_bus_address(m_bus);
    // Falls back to an empty string, since a std::string cannot be built from a null pointer.
    return address != nullptr ? address : "";
}

NotificationService::NotificationService(const std::string& bus_address) {
    // bus_address is captured by value, because the thread may still read it after the
    // constructor's argument is gone.
    m_thread = std::thread([this, bus_address] { run(bus_address); });
    std::unique_lock lock(m_mutex);
    // Blocks until run() sets m_started, which it does whether or not connecting and registering
    // succeeded; ready() then tells which case happened.
    m_changed.wait(lock, [this] { return m_started; });
}

NotificationService::~NotificationService() {
    if (m_loop != nullptr) {
        // Queued on the service's own context, so it also works before the loop has started.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
    }
    // The thread ends once the loop has quit and run() has released the connection, node, loop and
    // context.
    m_thread.join();
}

void NotificationService::run(const std::string& address) {
    // A context of its own, pushed as thread-default, keeps this thread's D-Bus dispatch apart
    // from any main context the test uses.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // The flags make it authenticate as a client and register with the bus daemon, which it needs
    // before it can request a well-known name.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    guint registration = 0;
    bool owned = false;
    // If either step failed, nothing is registered and owned stays false, yet the loop below still
    // runs, so the constructor's wait and the destructor work the same way.
    if (connection != nullptr && node != nullptr) {
        // Method calls are dispatched on the thread-default context of this thread.
        registration = g_dbus_connection_register_object(
            connection, "/org/freedesktop/Notifications", node->interfaces[0], &kVTable, this,
            nullptr, nullptr);
        // A blocking call to the bus daemon for the notification name; on failure reply is null
        // and owned stays false.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owned = result == 1;  // primary owner
            g_variant_unref(reply);
        }
    }
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    {
        std::lock_guard lock(m_mutex);
        m_context = context;
        m_loop = loop;
        // Being ready needs both the object registration and the name.
        m_ready = registration != 0 && owned;
        m_started = true;
    }
    // Notified after the lock is released; the constructor's wait re-checks m_started under the
    // mutex.
    m_changed.notify_all();
    // Method calls are dispatched here until the destructor's queued callback quits the loop.
    g_main_loop_run(loop);

    // Teardown runs in reverse order of setup, and each step is skipped when its resource was
    // never made.
    if (registration != 0) {
        g_dbus_connection_unregister_object(connection, registration);
    }
    if (connection != nullptr) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    if (node != nullptr) {
        g_dbus_node_info_unref(node);
    }
    g_main_loop_unref(loop);
    // The context is popped before its last reference is dropped.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

// Runs on the service thread under m_mutex; the notify wakes any wait_until caller.
std::uint32_t NotificationService::record(NotifyCall call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
    // The size after the push is the new id: 1 for the first call.
    return static_cast<std::uint32_t>(m_calls.size());
}

std::vector<NotifyCall> NotificationService::calls() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return m_calls;
}

bool NotificationService::wait_until(
    const std::function<bool(const std::vector<NotifyCall>&)>& done,
    std::chrono::seconds limit) const {
    std::unique_lock lock(m_mutex);
    // The predicate runs under m_mutex against the live vector and is checked at once, so a
    // condition already true returns without waiting; the result is false only when the limit
    // passes with done still false.
    return m_changed.wait_for(lock, limit, [&] { return done(m_calls); });
}

}  // namespace tarvine::test
