#pragma once

#include <string>
#include <string_view>

#include "tarvine/image_relays/relays.hpp"
#include "tarvine/server/http_session.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {

// The key of a kept audio file in the offline store, from the page's form of its address.
std::string kept_audio_key(std::string_view address);

// The audio relay ("/_audio/{key}", the key as the image relay's): where the page's media element
// loads an episode or a narration while the service cannot be reached. The copy the keeper
// downloaded for the signed-in session answers, with byte ranges, so the element can seek; an
// address with no kept copy is redirected to the address itself, which the element then loads
// as it would have without the relay.
RelayHandler make_audio_relay(Runtime& runtime, ImageKeeping keeping);

}  // namespace tarvine
