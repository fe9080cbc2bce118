/*
 * Exposes a session-bus object through which a test script drives the running program: it
 * evaluates script in the web view, loads addresses or raw documents, closes the window, activates
 * tray items and reads window state. install_e2e_hooks first sends console messages to stdout and
 * can route the web view through a proxy named in TARVINE_E2E_PROXY; it then registers the
 * interface described by kIntrospection and claims its bus name. Each call reaches on_call, with
 * the Program as user data, and is answered by method name. Only Eval and EvalInWorld answer
 * later, from on_eval_done, once WebKit has run the script.
 */
#include "e2e_hooks.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gio/gio.h>

#include "program.hpp"

namespace tarvine {

namespace {

// The argument types declared here must match the format strings on_call gives to g_variant_get.
// For example, EvalInWorld's two 's' inputs match "(&s&s)". GDBus checks an incoming call's
// signature against this description before on_call sees it.
constexpr const char* kIntrospection =
    "<node><interface name='io.tarvine.app.E2E'>"
    "<method name='Eval'><arg type='s' name='body' direction='in'/>"
    "<arg type='s' name='json' direction='out'/></method>"
    "<method name='EvalInWorld'><arg type='s' name='world' direction='in'/>"
    "<arg type='s' name='body' direction='in'/>"
    "<arg type='s' name='json' direction='out'/></method>"
    "<method name='Load'><arg type='s' name='uri' direction='in'/></method>"
    "<method name='LoadBytes'><arg type='s' name='content' direction='in'/>"
    "<arg type='s' name='type' direction='in'/><arg type='s' name='uri' direction='in'/>"
    "</method>"
    "<method name='Close'/>"
    "<method name='TrayItem'><arg type='s' name='label' direction='in'/></method>"
    "<method name='State'><arg type='b' name='visible' direction='out'/>"
    "<arg type='s' name='badge' direction='out'/><arg type='s' name='uri' direction='out'/>"
    "</method>"
    "<method name='WindowColor'><arg type='s' name='rgba' direction='out'/></method>"
    "</interface></node>";

// The invocation arrives as user data from on_call, and this is the only place it is answered,
// with either an error or one string.
void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* invocation = static_cast<GDBusMethodInvocation*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    // A null value means the script threw or could not run; the message travels back as a D-Bus
    // error.
    if (value == nullptr) {
        g_dbus_method_invocation_return_dbus_error(invocation, "io.tarvine.app.E2E.ScriptError",
                                                   error != nullptr ? error->message : "failed");
        g_clear_error(&error);
        return;
    }
    // The wrapper returns the output of JSON.stringify, so the reply is JSON text. For example,
    // the body "return 1+1" replies "2".
    char* text = jsc_value_to_string(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text));
    g_free(text);
    g_object_unref(value);
}

// Every branch either answers the invocation once or hands it to on_eval_done, which answers it; a
// method that matches no branch gets the Unknown error at the end.
void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& program = *static_cast<Program*>(data);
    const std::string name = method;
    // Eval runs in the page's own world; EvalInWorld in a named script world, where the test
    // can act as a script of the bridge's world would.
    if (name == "Eval" || name == "EvalInWorld") {
        const char* world = nullptr;
        const char* body = nullptr;
        if (name == "Eval") {
            // &s borrows the string from parameters, which lives only during this call. The body
            // is copied into wrapped before the call returns.
            g_variant_get(parameters, "(&s)", &body);
        } else {
            g_variant_get(parameters, "(&s&s)", &world, &body);
        }
        // The body runs as the body of an async function, so it may use await and return.
        // undefined becomes null because JSON.stringify(undefined) yields no string. For example,
        // "return document.title" yields "\"Home\"".
        const std::string wrapped = "const value = await (async () => {" + std::string(body) +
                                    "})(); return JSON.stringify(value === undefined ? null : "
                                    "value);";
        // A length of -1 means the text is NUL-terminated. A null world runs the script in the
        // page's own world, and the invocation is passed on unanswered.
        webkit_web_view_call_async_javascript_function(program.window->web_view(), wrapped.c_str(),
                                                       -1, nullptr, world, nullptr, nullptr,
                                                       &on_eval_done, invocation);
        return;
    }
    // A navigation of the window that needs no script in the current document, which may run
    // none (a sandboxed one).
    if (name == "Load") {
        const char* uri = nullptr;
        g_variant_get(parameters, "(&s)", &uri);
        // Replies at once, without waiting for the load to finish.
        webkit_web_view_load_uri(program.window->web_view(), uri);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // A document of the given type and content at the given address, as if served there but
    // without the headers a server would add: it shows what the web view does on its own.
    if (name == "LoadBytes") {
        const char* content = nullptr;
        const char* type = nullptr;
        const char* uri = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &content, &type, &uri);
        // The length comes from strlen, which is enough because D-Bus strings cannot hold NUL
        // bytes. g_bytes_new copies the content.
        GBytes* bytes = g_bytes_new(content, std::strlen(content));
        webkit_web_view_load_bytes(program.window->web_view(), bytes, type, "UTF-8", uri);
        g_bytes_unref(bytes);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "Close") {
        // Acts as the window's close button does, so the window's close handler decides what
        // follows.
        gtk_window_close(program.window->window());
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "TrayItem") {
        const char* label = nullptr;
        g_variant_get(parameters, "(&s)", &label);
        // The caller owns the list but not the items, so only the list is freed below.
        GList* items = gtk_container_get_children(GTK_CONTAINER(program.tray->menu()));
        bool found = false;
        for (GList* it = items; it != nullptr; it = it->next) {
            auto* item = GTK_MENU_ITEM(it->data);
            if (g_strcmp0(gtk_menu_item_get_label(item), label) == 0) {
                found = true;
                // The reply is queued before the item runs, so the caller gets an answer even when
                // the item's handler, such as Quit, stops the main loop.
                g_dbus_method_invocation_return_value(invocation, nullptr);
                gtk_menu_item_activate(item);
                break;
            }
        }
        g_list_free(items);
        if (!found) {
            // The unmatched label itself is the error message.
            g_dbus_method_invocation_return_dbus_error(invocation, "io.tarvine.app.E2E.NoItem",
                                                       label);
        }
        return;
    }
    if (name == "State") {
        const char* uri = webkit_web_view_get_uri(program.window->web_view());
        // The tray is null until setup has created it. The temporary string from label() lives to
        // the end of the full expression, which covers g_variant_new copying it.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(bss)", program.window->visible() ? TRUE : FALSE,
                                      program.tray ? program.tray->label().c_str() : "",
                                      uri != nullptr ? uri : ""));
        return;
    }
    if (name == "WindowColor") {
        // The web view's background, as the theme commands last painted it ("rgb(r,g,b)").
        GdkRGBA color{};
        // gdk_rgba_to_string gives "rgb(r,g,b)" for an opaque colour and "rgba(r,g,b,a)"
        // otherwise.
        webkit_web_view_get_background_color(program.window->web_view(), &color);
        char* text = gdk_rgba_to_string(&color);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text));
        g_free(text);
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "io.tarvine.app.E2E.Unknown", method);
}

// Handles method calls only; the interface declares no properties.
const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

}  // namespace

// Called after setup has succeeded, so the window and the tray exist. The Program passed as user
// data is never deleted, so the registration can keep pointing at it.
void install_e2e_hooks(Program& program) {
    WebKitWebView* view = program.window->web_view();
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                                TRUE);
    // The script serves the embed hosts from a loopback proxy, since the test has no internet.
    if (const char* proxy = std::getenv("TARVINE_E2E_PROXY"); proxy != nullptr && *proxy != '\0') {
        const char* const ignore[] = {"localhost", "127.0.0.1", nullptr};
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, ignore);
        webkit_website_data_manager_set_network_proxy_settings(
            webkit_web_view_get_website_data_manager(view), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
            settings);
        webkit_network_proxy_settings_free(settings);
    }

    // Without a session bus the hooks are left out and the program runs on.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // interfaces[0] is the single interface that kIntrospection declares.
    g_dbus_connection_register_object(bus, "/io/tarvine/app/E2E", node->interfaces[0], &kVTable,
                                      &program, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is requested without callbacks, so neither success nor loss of the name is
    // reported.
    g_bus_own_name_on_connection(bus, "io.tarvine.app.E2E", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, nullptr, nullptr);
}

}  // namespace tarvine
