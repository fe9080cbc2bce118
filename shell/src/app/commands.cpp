#include "tarvine/app/commands.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include <boost/asio/post.hpp>

#include "tarvine/app/badge.hpp"
#include "tarvine/app/theme.hpp"
#include "tarvine/api/api_commands.hpp"
#include "tarvine/keeping/keeping_commands.hpp"
#include "tarvine/alerts/alert_commands.hpp"
#include "tarvine/util/event_sink.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {

namespace {

// Where the events of a context without a page go (a table built for tests): nowhere.
class DiscardedEvents final : public EventSink {
  public:
    void emit(std::string_view /*event*/, const nlohmann::json& /*payload*/) override {}
};

EventSink& event_sink_of(const AppContext& context) {
    static auto* discarded = new DiscardedEvents();
    return context.events != nullptr ? *context.events : *discarded;
}

}  // namespace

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

bool is_app_command(std::string_view name) {
    return std::find(kAppCommands.begin(), kAppCommands.end(), name) != kAppCommands.end();
}

DesktopNotifier& desktop_notifier() {
    static auto* notifier = new DesktopNotifier();
    return *notifier;
}

namespace {

Keeper*& offline_keeper_slot() {
    static Keeper* keeper = nullptr;
    return keeper;
}

}  // namespace

void start_offline_keeper() {
    // A minute after start-up, once the page's first screen has loaded; then every half hour and
    // whenever asked (sign-in, the service back, the choice changed).
    if (Keeper* keeper = offline_keeper_slot()) {
        keeper->start(std::chrono::minutes(1), std::chrono::minutes(30));
    }
}

CommandTable build_command_table(AppContext& context) {
    CommandTable table;
    register_window_commands(table, context);

    // The API relay and the alert stream keep process-wide state (the token store, the health
    // monitor's flag, the stream task and its queue): created once, never torn down.
    ApiContext& api = process_api_context(event_sink_of(context));
    register_api_commands(table, api);

    // Reading offline ahead of time: the settings bound the store the relay keeps into, so the
    // relay opens it through them. The keeper is made here and started by the program.
    static auto* keeping = new KeepingContext(
        context.data_dir ? keeping_settings_path(context.data_dir()) : std::filesystem::path(),
        process_offline_store);
    api.offline.use_store([] { return keeping->store(); });
    register_keeping_commands(table, *keeping);
    static auto* keeper = new Keeper(program_keeper_hooks(api, *keeping));
    keeping->keeper = keeper;
    api.after_session_change = [] { keeper->kick(); };
    api.after_service_back = [] { keeper->kick(); };
    offline_keeper_slot() = keeper;

    Runtime* runtime = context.runtime;
    static auto* alerts = new AlertContext(
        program_alert_options([] { return get_session_token(); }, desktop_notifier().notify_fn(),
                              [runtime](std::function<void()> task) {
                                  // The stream has no time-out: off the bounded pool.
                                  boost::asio::post(runtime->open_ended(), std::move(task));
                              }));
    register_alert_commands(table, *alerts);
    return table;
}

}  // namespace tarvine
