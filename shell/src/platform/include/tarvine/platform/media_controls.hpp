#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace tarvine {

// The desktop's media controls. The web view publishes the page's media session
// (navigator.mediaSession: metadata, playback state, action handlers) as an MPRIS player on the
// session bus by itself, so media keys and any MPRIS client reach the page's player. The program
// names that player and mends how the web view hands it seeks.
//
// Call once, before the first web view is created: `player_name` becomes the player's Identity
// and `application_id` the stem of its bus name ("org.mpris.MediaPlayer2.<id>.instance-<n>"),
// which the web process takes over when it starts.
void install_media_controls(WebKitUserContentManager* content, std::string_view player_name,
                            std::string_view application_id);

}  // namespace tarvine
