#pragma once

#include <string>

#include "tarvine/util/result.hpp"

namespace tarvine {

// Hands `address` to the desktop's default handler (the user's browser for web addresses). May
// block while the desktop starts the handler; call it off the main thread.
Result<Unit> open_in_default_handler(const std::string& address);

}  // namespace tarvine
