#include "tarvine/alerts/alert_commands.hpp"

namespace tarvine {

void register_alert_commands(CommandTable& table, AlertContext& context) {
    // Starting only spawns the stream task, but it is an asynchronous command for the page, so it
    // runs off the main thread like the other asynchronous ones.
    table.add(Command{"start_notifications", {}, RunsOn::Runtime, [&context](const Json&) {
                          context.start();
                          return Result<Json>(Json(nullptr));
                      }});
    table.add(Command{"stop_notifications", {}, RunsOn::MainThread, [&context](const Json&) {
                          context.stop();
                          return Result<Json>(Json(nullptr));
                      }});
    table.add(Command{"poll_sse_events", {}, RunsOn::MainThread, [&context](const Json&) {
                          return Result<Json>(Json(context.poll()));
                      }});
}

}  // namespace tarvine
