#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.hpp"

namespace tarvine {

// What the web-view layer offers the page besides the program's commands: the application
// version, the current link(s) and opening an address in the user's browser. Their names carry
// the layer's prefix so they can never collide with a program command.
inline constexpr std::string_view kAppVersionCommand = "shell.app_version";
inline constexpr std::string_view kCurrentLinksCommand = "shell.current_links";
inline constexpr std::string_view kOpenUrlCommand = "shell.open_url";

struct Facilities {
    // The current links; called on the main thread.
    std::function<std::vector<std::string>()> current_links;
    // Hands an address to the desktop's default handler; may block, so it runs off the main
    // thread. Returns the error text when the desktop refuses.
    std::function<Result<Unit>(const std::string& address)> open_url;
};

// The opener's scope: web addresses and the mail and telephone schemes. Anything else (file:,
// javascript:, the program's own scheme) is never handed to the desktop.
bool opener_allows(std::string_view address);

CommandTable build_facility_table(Facilities facilities);

}  // namespace tarvine
