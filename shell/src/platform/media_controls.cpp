#include "tarvine/platform/media_controls.hpp"

#include <string>

#include "tarvine/platform/media_seek_relay.hpp"

namespace tarvine {

void install_media_controls(WebKitUserContentManager* content, std::string_view player_name,
                            std::string_view application_id) {
    // The web process reads the application's name and the default application's identifier
    // when it starts: the name is the player's Identity (else the executable's name), the
    // identifier names it on the bus (else a hash), so that a user's key binding can say
    // `playerctl -p <id>`. The application is never registered, so it claims no bus name of its
    // own, and it lives as long as the process.
    g_set_application_name(std::string(player_name).c_str());
    g_application_set_default(
        g_application_new(std::string(application_id).c_str(), G_APPLICATION_NON_UNIQUE));

    WebKitUserScript* script = webkit_user_script_new(
        std::string(kMediaSeekRelayScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace tarvine
