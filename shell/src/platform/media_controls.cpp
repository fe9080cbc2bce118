#include "platform/media_controls.hpp"

#include <string>

#include "platform/media_seek_relay.hpp"

namespace tarvine {

void install_media_controls(WebKitUserContentManager* content, std::string_view player_name) {
    // The web process reads the application's name when it starts and shows it as the player's
    // Identity; without one it would show the executable's name.
    g_set_application_name(std::string(player_name).c_str());

    WebKitUserScript* script = webkit_user_script_new(
        std::string(kMediaSeekRelayScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace tarvine
