/*
 * Opens an address with the desktop's default application through GIO. A failure becomes an Error
 * that carries GLib's message, or "unknown error" when GLib gives none.
 */
#include "tarvine/platform/opener.hpp"

#include <gio/gio.h>

namespace tarvine {

Result<Unit> open_in_default_handler(const std::string& address) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error) == FALSE) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return Error{std::move(message)};
    }
    return Unit{};
}

}  // namespace tarvine
