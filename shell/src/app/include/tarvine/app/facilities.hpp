#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvine/command_table/command_table.hpp"

namespace tarvine {

// What the web-view layer offers the page besides the program's commands: the application
// version, the current link(s), opening an address in the user's browser, the updater and the
// window state. Their names carry
// the layer's prefix so they can never collide with a program command.
inline constexpr std::string_view kAppVersionCommand = "shell.app_version";
inline constexpr std::string_view kCurrentLinksCommand = "shell.current_links";
inline constexpr std::string_view kOpenUrlCommand = "shell.open_url";
inline constexpr std::string_view kUpdateCheckCommand = "shell.update_check";
inline constexpr std::string_view kUpdateInstallCommand = "shell.update_install";
inline constexpr std::string_view kSaveWindowStateCommand = "shell.save_window_state";
inline constexpr std::string_view kRestoreWindowStateCommand = "shell.restore_window_state";

struct Facilities {
    // The current links; called on the main thread.
    std::function<std::vector<std::string>()> current_links;
    // Hands an address to the desktop's default handler; may block, so it runs off the main
    // thread. Returns the error text when the desktop refuses.
    std::function<Result<Unit>(const std::string& address)> open_url;
    // The updater's check ({version} of the offered update, or null) and its download and
    // installation (null when there was nothing to install; the program restarts once an
    // update is installed). Both fetch from the network, so they run off the main thread.
    std::function<Result<Json>()> update_check;
    std::function<Result<Json>()> update_install;
    // Saves the main window's geometry now, and puts the saved geometry back; main thread.
    std::function<Result<Unit>()> save_window_state;
    std::function<Result<Unit>()> restore_window_state;
};

// The opener's scope: web addresses and the mail and telephone schemes. Anything else (file:,
// javascript:, the program's own scheme) is never handed to the desktop.
bool opener_allows(std::string_view address);

CommandTable build_facility_table(Facilities facilities);

}  // namespace tarvine
