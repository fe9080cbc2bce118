#pragma once

#include "tarvine/app/app_context.hpp"
#include "tarvine/command_table/command_table.hpp"
#include "tarvine/alerts/desktop_notifier.hpp"

namespace tarvine {

// The program's command table, fixed at start-up. Every layer that implements commands adds
// its own here; names the table lacks are answered "not found".
CommandTable build_command_table(AppContext& context);

// The desktop's notification service, shared by the alert stream and the page's own
// notifications. Process-wide.
DesktopNotifier& desktop_notifier();

// The window and tray commands: set_badge and the four theme commands.
void register_window_commands(CommandTable& table, AppContext& context);

}  // namespace tarvine
