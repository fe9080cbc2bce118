/*
 * Decides over the session bus whether this process is the first instance or hands its launch to
 * the running one. claim_single_instance first exports the ExecuteCallback object, then asks the
 * bus for the name without queueing. Owning the name means running as first; otherwise the object
 * is withdrawn and the arguments and working directory are sent to the owner. In the owner,
 * on_method_call unpacks each later launch, replies at once and runs the handler on the main
 * thread.
 */
#include "tarvine/platform/single_instance.hpp"

#include <filesystem>
#include <system_error>

#include <gio/gio.h>

#include "tarvine/platform/main_thread.hpp"
#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
constexpr const char* kIntrospection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg type='as' name='argv' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";

// The bus calls DBUS_NAME_FLAG_DO_NOT_QUEUE and DBUS_REQUEST_NAME_REPLY_* by number.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// Heap-held so the pointer given to the bus as user data stays valid; it is never freed.
struct Service {
    SecondLaunchHandler handler;
};

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // Any other method on the object gets the standard unknown-method error.
    if (g_strcmp0(method, "ExecuteCallback") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
        return;
    }
    GVariantIter* iter = nullptr;
    const char* cwd = nullptr;
    // "&s" borrows cwd from parameters, so it is copied into a std::string. The array iterator is
    // owned and is freed after reading.
    g_variant_get(parameters, "(as&s)", &iter, &cwd);
    std::vector<std::string> argv;
    const char* arg = nullptr;
    while (g_variant_iter_next(iter, "&s", &arg)) {
        argv.emplace_back(arg);
    }
    g_variant_iter_free(iter);
    std::string directory = cwd;
    // Answer first: the second process waits for this reply before it ends, and the handler's
    // window requests need not hold it up.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The Service pointer is captured raw; it lives until the process ends.
    post_to_main([service = static_cast<Service*>(data), argv = std::move(argv),
                  directory = std::move(directory)]() mutable {
        service->handler(std::move(argv), std::move(directory));
    });
}

// Only method calls are handled; the interface has no properties.
const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

// An unreadable working directory is sent as an empty string, so the hand-over still goes ahead.
std::string working_directory() {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    return error ? std::string() : cwd.string();
}

}  // namespace

InstanceRole claim_single_instance(const std::vector<std::string>& argv,
                                   SecondLaunchHandler on_second_launch) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        // Without a session bus there is nobody to hand over to; run as the only instance.
        log_error(LogModule::platform, std::string("single instance: no session bus: ") +
                                           (error != nullptr ? error->message : "unknown error"));
        g_clear_error(&error);
        return InstanceRole::First;
    }

    // The object is exported before the name is claimed, so a launch that sees the name owned
    // always finds the method behind it. Both live until the process ends.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    auto* service = new Service{std::move(on_second_launch)};
    // The registration is undone only if the name turns out to be taken.
    const guint registration = g_dbus_connection_register_object(
        bus, kInstanceObjectPath, g_dbus_node_info_lookup_interface(node, kInterface), &kVTable,
        service, nullptr, nullptr);
    g_dbus_node_info_unref(node);

    // With DO_NOT_QUEUE the bus refuses at once instead of putting this process in line for the
    // name.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kInstanceBusName, kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    // If the request itself fails, the process runs as the first instance.
    if (reply == nullptr) {
        log_error(LogModule::platform,
                  std::string("single instance: ") + (error != nullptr ? error->message : ""));
        g_clear_error(&error);
        return InstanceRole::First;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // Already owning the name also counts as first. Any other reply means another process holds
    // the name.
    if (result == kPrimaryOwner || result == kAlreadyOwner) {
        return InstanceRole::First;
    }

    // Withdrawn before the call, so this process never serves a name it does not own.
    g_dbus_connection_unregister_object(bus, registration);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
    for (const auto& arg : argv) {
        g_variant_builder_add(&args, "s", arg.c_str());
    }
    // NO_AUTO_START keeps the bus from starting a service for the name, so only a running owner is
    // called. A timeout of -1 uses the default timeout.
    GVariant* handed = g_dbus_connection_call_sync(
        bus, kInstanceBusName, kInstanceObjectPath, kInterface, "ExecuteCallback",
        g_variant_new("(ass)", &args, working_directory().c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
    // A failed hand-over is only logged; the role is still HandedOff, so this process ends anyway.
    if (handed == nullptr) {
        log_error(LogModule::platform, std::string("single instance: hand-over failed: ") +
                                           (error != nullptr ? error->message : ""));
        g_clear_error(&error);
    } else {
        g_variant_unref(handed);
    }
    // The flush sends any outgoing messages before the caller ends the process.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return InstanceRole::HandedOff;
}

}  // namespace tarvine
