#pragma once

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/alerts/alert_stream.hpp"

namespace tarvine {

// Adds start_notifications, stop_notifications and poll_sse_events to the table. The context
// must outlive the table.
void register_alert_commands(CommandTable& table, AlertContext& context);

}  // namespace tarvine
