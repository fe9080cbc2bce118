#pragma once

#include <cstdint>
#include <string>

namespace tarvine {

// The tray badge text for an unread count: empty at zero or below, the number up to 999, then
// thousands with one decimal ("1.5K") below ten thousand, whole thousands ("12K") below a
// million, and "1M+" from there on.
std::string badge_label(std::int32_t count);

}  // namespace tarvine
