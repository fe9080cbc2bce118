#include "app/commands.hpp"

#include <cstdint>
#include <string>

#include "app/badge.hpp"
#include "app/theme.hpp"

namespace tarvine {

void apply_window_color(const AppContext& context, std::string_view theme) {
    MainWindowHandle* window = context.main_window();
    const auto desktop = window != nullptr ? window->color_scheme() : std::nullopt;
    const Rgba color = window_color(theme, desktop);
    if (window != nullptr) {
        window->set_background_color(color);
    }
}

void register_window_commands(CommandTable& table, AppContext& context) {
    // Every body below runs on the main thread, so the context's lookups are safe to use and
    // the theme file's reads and writes never overlap.
    AppContext* ctx = &context;

    table.add({"set_badge",
               {{"count", ArgType::I32}},
               RunsOn::MainThread,
               [ctx](const Json& args) -> Result<Json> {
                   if (TrayHandle* tray = ctx->tray()) {
                       tray->set_label(badge_label(args.at("count").get<std::int32_t>()));
                   }
                   return Json(nullptr);
               }});

    table.add({"get_stored_theme", {}, RunsOn::MainThread, [ctx](const Json&) -> Result<Json> {
                   return Json(read_stored_theme(theme_file_path(ctx->data_dir())));
               }});

    table.add({"set_theme_preference",
               {{"theme", ArgType::String}},
               RunsOn::MainThread,
               [ctx](const Json& args) -> Result<Json> {
                   const auto& theme = args.at("theme").get_ref<const std::string&>();
                   write_theme_preference(ctx->data_dir(), theme);
                   apply_window_color(*ctx, theme);
                   return Json(nullptr);
               }});

    table.add(
        {"clear_theme_preference", {}, RunsOn::MainThread, [ctx](const Json&) -> Result<Json> {
             remove_theme_preference(ctx->data_dir());
             apply_window_color(*ctx, "system");
             return Json(nullptr);
         }});

    table.add({"update_window_color",
               {{"theme", ArgType::String}},
               RunsOn::MainThread,
               [ctx](const Json& args) -> Result<Json> {
                   apply_window_color(*ctx, args.at("theme").get_ref<const std::string&>());
                   return Json(nullptr);
               }});
}

CommandTable build_command_table(AppContext& context) {
    CommandTable table;
    register_window_commands(table, context);
    // The service bridge (api_request, the session token, the health monitor, downloads) and
    // the alert stream (start/stop/poll) register their commands here, each through its own
    // register function taking the table and the context's runtime and event sink.
    return table;
}

}  // namespace tarvine
