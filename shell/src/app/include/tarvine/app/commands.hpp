#pragma once

#include <array>
#include <string_view>

#include "tarvine/app/app_context.hpp"
#include "tarvine/command_table/command_table.hpp"
#include "tarvine/alerts/desktop_notifier.hpp"

namespace tarvine {

// The commands the program's permission opens to the page. A name outside this list is refused
// before the table sees it.
inline constexpr std::array<std::string_view, 15> kAppCommands = {
    "set_badge",
    "download_and_save_file",
    "start_health_monitor",
    "get_stored_theme",
    "set_theme_preference",
    "update_window_color",
    "clear_theme_preference",
    "api_request",
    "set_session_token",
    "get_session_token",
    "start_notifications",
    "stop_notifications",
    "poll_sse_events",
    "get_offline_keeping",
    "set_offline_keeping",
};

bool is_app_command(std::string_view name);

// The program's command table, fixed at start-up. Every layer that implements commands adds
// its own here; names the table lacks are answered "not found".
CommandTable build_command_table(AppContext& context);

// Starts the background keeper of offline reading that build_command_table made (the program
// does, once the window is up; tests that build the table do not).
void start_offline_keeper();

// The desktop's notification service, shared by the alert stream and the page's own
// notifications. Process-wide.
DesktopNotifier& desktop_notifier();

// The window and tray commands: set_badge and the four theme commands.
void register_window_commands(CommandTable& table, AppContext& context);

}  // namespace tarvine
