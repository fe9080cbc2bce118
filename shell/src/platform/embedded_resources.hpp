#pragma once

#include <array>
#include <string_view>

namespace tarvine::resources {

// The script that runs in the bridge's own world of the top document.
std::string_view bridge_isolated_script();
// The page-world script; its "__TARVINE_OS_INFO__" is replaced by the OS description.
std::string_view bridge_page_script();

inline constexpr int kIconSize = 32;
inline constexpr std::size_t kIconBytes = kIconSize * kIconSize * 4;
// The default window icon, 32 x 32 RGBA; the tray icon is a copy of it.
const std::array<unsigned char, kIconBytes>& window_icon_rgba();

}  // namespace tarvine::resources
