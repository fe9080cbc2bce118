/*
 * Starts and ends the desktop program. run initialises GTK and builds one Program that lives for
 * the whole process. It wires the facilities, the page bridge, command dispatch and the
 * single-instance claim, then queues create_main_window and setup as the first idle task and
 * enters the GTK loop. setup starts the local server, applies the stored theme colour, creates the
 * tray and starts background work such as desktop registration and the update task. Normal exits
 * save the main window's geometry and end through end_process, while an installed update replaces
 * the process image through restart.
 */
#include "run.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <boost/asio/post.hpp>
#include <unistd.h>

#include "program.hpp"
#include "tarvine/util/build_config.hpp"
#include "tarvine/app/commands.hpp"
#include "tarvine/app/desktop_entry.hpp"
#include "tarvine/app/facilities.hpp"
#include "tarvine/app/os_info.hpp"
#include "tarvine/app/theme.hpp"
#include "tarvine/platform/main_thread.hpp"
#include "tarvine/platform/media_controls.hpp"
#include "tarvine/platform/opener.hpp"
#include "tarvine/platform/single_instance.hpp"
#include "tarvine/platform/windowing.hpp"
#include "tarvine/core/asset_cache.hpp"
#include "tarvine/api/offline_relay.hpp"
#include "tarvine/api/token_store.hpp"
#include "tarvine/server/local_server.hpp"
#include "tarvine/image_relays/relays.hpp"
#include "tarvine/alerts/page_notifications.hpp"
#include "tarvine/update/updater.hpp"
#include "tarvine/core/static_handler.hpp"
#include "tarvine/util/diagnostics.hpp"
#include "tarvine/util/xdg_paths.hpp"

#ifdef TARVINE_E2E_HOOKS
#include "e2e_hooks.hpp"
#endif

namespace tarvine {

namespace {

namespace fs = std::filesystem;
// The name under which the main window's geometry is saved and loaded.
constexpr const char* kMainWindowLabel = "main";

// main takes no parameters, so the arguments are read from /proc, where each one ends with a NUL.
// For example, "a\0b\0" splits as "a" (next start 2) and "b" (next start 4 = size, stop). The npos
// branch only matters when the final NUL is missing.
std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        argv.push_back(all.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return argv;
}

// Prefers the running file that /proc/self/exe links to. On failure it falls back to argv[0] made
// absolute against the current directory, or to "tarvine" when there are no arguments.
fs::path executable_path(const std::vector<std::string>& argv) {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return argv.empty() ? fs::path("tarvine") : fs::absolute(argv.front(), error);
    }
    return path;
}

// Ends the process at once: the runtime's threads and the web processes are not unwound, and
// nothing is left that needs it (state files are written before).
[[noreturn]] void end_process(int code) {
    // _exit skips the C library's stream flushing, so every open stream is flushed here first.
    std::fflush(nullptr);
    _exit(code);
}

// A failure to save is ignored; the process is about to end anyway.
void save_main_window_state(const Program& program) {
    if (program.window) {
        (void)save_window_state(application_config_dir(), kMainWindowLabel,
                                program.window->geometry());
    }
}

// Inside the loop it only stops the loop; run then saves the geometry and ends after gtk_main
// returns. Outside the loop it does both here.
void quit(Program& program) {
    if (gtk_main_level() > 0) {
        gtk_main_quit();
        return;
    }
    save_main_window_state(program);
    end_process(0);
}

// After an update: the loop ends with the restart code and the program starts anew in this
// process, from the file the update just replaced. Descriptors the program opened are closed
// on exec, so the new image binds the port and claims the bus name itself.
void restart(Program& program) {
    constexpr int kRestartCode = 2147483647;
    save_main_window_state(program);
    // execv needs a null-terminated array of char*. The strings stay valid because program.argv is
    // never destroyed.
    std::vector<char*> args;
    for (auto& arg : program.argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    std::string executable = executable_path(program.argv).string();
    // When APPIMAGE is set, the file it names is re-executed instead of the running binary's path.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr) {
        executable = appimage;
    }
    // On Linux, once the running file has been replaced, the /proc/self/exe link reads with "
    // (deleted)" appended. Trimming it turns "/opt/x/tarvine (deleted)" into "/opt/x/tarvine", the
    // new file at the same path.
    constexpr std::string_view kDeleted = " (deleted)";
    if (executable.ends_with(kDeleted)) {
        executable.resize(executable.size() - kDeleted.size());
    }
    // exec discards unflushed stream buffers, so they are flushed first.
    std::fflush(nullptr);
    ::execv(executable.c_str(), args.data());
    // The new program could not be started: end with the restart code so a supervisor sees it.
    end_process(kRestartCode);
}

// The installed updater and what its check offers now.
struct UpdateOffer {
    Updater updater;
    // Empty when the check finds nothing newer to offer.
    std::optional<UpdateEntry> entry;
};

// Creates the updater from the installed configuration and asks it for an offer; a failure at
// either step is returned as the error.
Result<UpdateOffer> check_update_offer() {
    auto updater = Updater::create(installed_updater_config());
    TARVINE_TRY_STAGE(updater, "updater not available: ");
    auto pending = updater.value().check();
    TARVINE_TRY_STAGE(pending, "update check: ");
    return UpdateOffer{std::move(updater).value(), std::move(pending).value()};
}

Result<Json> check_for_update() {
    auto offer = check_update_offer();
    TARVINE_TRY(offer);
    const auto& entry = offer.value().entry;
    // The page receives {"version": ...} when an update is offered, and null when none is.
    return entry ? Json{{"version", entry->version}} : Json(nullptr);
}

// The page's updater: the same check and installation as the update task's, and the same
// restart once an update is in place.
Result<Json> install_update(Program& program) {
    // Returns null both when nothing is offered and after an installation; in the second case
    // restart then runs on the main thread.
    auto offer = check_update_offer();
    TARVINE_TRY(offer);
    if (!offer.value().entry) {
        return Json(nullptr);
    }
    auto installed = offer.value().updater.download_and_install(*offer.value().entry);
    TARVINE_TRY_STAGE(installed, "update: ");
    post_to_main([&program] { restart(program); });
    return Json(nullptr);
}

// Each lambda captures the Program by reference, which stays valid because the Program is never
// destroyed.
Facilities program_facilities(Program& program) {
    Facilities facilities;
    facilities.current_links = [&program] { return program.links.current(); };
    facilities.open_url = &open_in_default_handler;
    facilities.update_check = &check_for_update;
    facilities.update_install = [&program] { return install_update(program); };
    facilities.save_window_state = [&program]() -> Result<Unit> {
        if (!program.window) {
            return Error{"window state: no main window"};
        }
        const std::string error = save_window_state(application_config_dir(), kMainWindowLabel,
                                                    program.window->geometry());
        // save_window_state reports success with an empty string.
        return error.empty() ? Result<Unit>(Unit{}) : Result<Unit>(Error{"window state: " + error});
    };
    facilities.restore_window_state = [&program]() -> Result<Unit> {
        // Succeeds quietly when nothing was saved or there is no window yet.
        const auto saved = load_window_state(application_config_dir(), kMainWindowLabel);
        if (program.window && saved) {
            program.window->restore_geometry(*saved);
        }
        return Unit{};
    };
    return facilities;
}

// The ids are the ones Tray::create attaches to its menu items; any other id is ignored.
void on_tray_menu(Program& program, const std::string& id) {
    if (id == "show") {
        if (program.window) {
            program.window->bring_to_front();
        }
    } else if (id == "quit") {
        quit(program);
    }
}

// A link carried by the later launch's arguments reaches the page as a new-link event; the window
// is raised either way.
void on_second_launch(Program& program, const std::vector<std::string>& argv) {
    if (auto link = program.links.accept_launch(argv)) {
        program.bridge->emit(kNewLinkEvent, Json::array({*link}));
    }
    if (program.window) {
        program.window->bring_to_front();
    }
}

Result<Unit> setup(Program& program) {
    const EmbeddedAssetStore& store = bundles::web_bundle();
    // Fills the asset cache from the embedded web bundle.
    fill_asset_cache(store);

    LocalServerOptions options;
    options.store = &store;
    options.sources = default_static_sources();
    RelayOptions relay_options;
    relay_options.session_token = &get_session_token;
    relay_options.keeping.store = &process_offline_store;
    // Derives the offline account from the session token each time it is asked; without a token
    // there is no account.
    relay_options.keeping.account = []() -> std::optional<std::string> {
        const std::optional<std::string> token = get_session_token();
        return token ? std::optional<std::string>(offline_account_of(*token)) : std::nullopt;
    };
    options.relays = make_relay_handlers(*program.runtime, std::move(relay_options));
    auto bound =
        start_local_server(*program.runtime, build_config::LOCAL_SERVER_PORT, std::move(options));
    // A failure to start the server, such as the port not binding, fails setup, and run then ends
    // the process with code 1.
    TARVINE_TRY(bound);

    apply_window_color(program.context, read_stored_theme(theme_file_path(application_data_dir())));

    // A failed tray, for example when no indicator library is found, fails setup in the same way.
    auto tray = Tray::create([&program](const std::string& id) { on_tray_menu(program, id); });
    TARVINE_TRY(tray);
    program.tray = std::move(tray.value());

    // The desktop entry and the two desktop tools may take a while; the result is ignored, so
    // the main thread does not wait for them.
    boost::asio::post(program.runtime->blocking(), [exe = executable_path(program.argv)] {
        // The desktop entry goes beside the data directory. If that is X/share/tarvine, the entry
        // goes into X/share/applications.
        const fs::path applications = application_data_dir().parent_path() / "applications";
        (void)register_url_scheme(applications, exe, kDesktopScheme, build_config::kProductName,
                                  run_program);
    });

    UpdateTaskOptions updates;
    // on_installed may run off the main thread; post_to_main moves restart onto it.
    updates.on_installed = [&program] { post_to_main([&program] { restart(program); }); };
    start_update_task(
        *program.runtime, [] { return Updater::create(installed_updater_config()); },
        std::move(updates));

    if (!program.window) {
        log_error(LogModule::app, "no main window");
        end_process(1);
    }
    // The close handler is installed only after every earlier step of setup has succeeded.
    program.window->install_close_handler();
    start_offline_keeper();
    return Unit{};
}

// Opens at 1440 by 900 with a minimum of 768 by 768, unless saved_geometry overrides the size. It
// loads the local server's root on the build's port, and hosts decides every navigation.
void create_main_window(Program& program) {
    MainWindowConfig config;
    config.title = std::string(build_config::kProductName);
    config.width = 1440;
    config.height = 900;
    config.min_width = 768;
    config.min_height = 768;
    config.user_agent = std::string(build_config::kWebViewUserAgent);
    config.address = "http://localhost:" + std::to_string(build_config::LOCAL_SERVER_PORT) + "/";
    config.data_dir = application_data_dir();
    config.cache_dir = fs::path(g_get_user_cache_dir()) / build_config::kIdentifier;
    config.notifications_allowed = program.notifications_allowed;
    program.window = MainWindow::create(
        config, program.bridge->content_manager(),
        [&program](std::string_view address) { return decide_navigation(address, program.hosts); },
        program.desktop, program.saved_geometry);
    // Attached only after creation, because the web view exists only from this point.
    program.bridge->attach(program.window->web_view());
}

}  // namespace

int run() {
    // Without a display the program stops here, before the Program is built.
    if (!init_windowing()) {
        log_error(LogModule::app, "Failed to initialize gtk backend!");
        return 1;
    }

    // Never deleted: see Program.
    auto* program = new Program;
    program->argv = process_arguments();
    program->runtime = std::make_unique<Runtime>();
    program->context.runtime = program->runtime.get();
    program->context.data_dir = [] { return application_data_dir(); };
    // These getters read the current pointer on each call, so they return null until the window
    // and the tray exist.
    program->context.main_window = [program]() -> MainWindowHandle* {
        return program->window.get();
    };
    program->context.tray = [program]() -> TrayHandle* { return program->tray.get(); };

    // The facilities, in the order they come up: OS information, the opener, links (the link
    // this launch carries becomes the current link), the navigation guard, the command table,
    // window state, and last the single-instance hand-over.
    const Json os = os_description(read_os_release());
    // program_facilities supplies the table's base entries, and the page-notification facilities
    // are added after them.
    program->facilities = build_facility_table(program_facilities(*program));
    // Static, so it lives for the whole process alongside the facilities that use it.
    static const PageNotifications page_notifications(desktop_notifier().notify_fn());
    for (auto& facility : page_notification_facilities(page_notifications)) {
        program->facilities.add(std::move(facility));
    }
    // The permission is read once at start. The lambda below keeps that value, so a later change
    // in the permission is not seen.
    const auto granted = page_notifications.handle("is_permission_granted", Json::object());
    const NotificationPermission notifications = granted.ok() && granted.value() == true
                                                     ? NotificationPermission::Granted
                                                     : NotificationPermission::Denied;
    // A notification is allowed only when permission was granted and the bridge serves the
    // document's address.
    program->notifications_allowed = [notifications](std::string_view address) {
        return notifications == NotificationPermission::Granted &&
               bridge_serves(default_capability(), address);
    };
    // The result is ignored: this launch's link only needs to become the current link.
    program->links.accept_launch(program->argv);
    program->hosts = default_navigation_hosts();

    const CommandExecutors executors{
        [program](std::function<void()> task) {
            boost::asio::post(program->runtime->blocking(), std::move(task));
        },
        &post_to_main,
        [program](std::function<void()> task) {
            boost::asio::post(program->runtime->open_ended(), std::move(task));
        },
    };
    // The lambda reads program->dispatch when it is called, so dispatch can be built after the
    // bridge, before any page exists.
    program->bridge = std::make_unique<PageBridge>(
        os, notifications, default_capability(),
        [program](const CallSource& source, std::string_view command, const Json& args,
                  Reply reply) {
            program->dispatch->handle(source, command, args, std::move(reply));
        });
    program->context.events = program->bridge.get();
    install_media_controls(program->bridge->content_manager(), build_config::kProductName,
                           build_config::kIdentifier);
    program->commands = build_command_table(program->context);
    program->dispatch = std::make_unique<PageDispatch>(default_capability(), program->commands,
                                                       program->facilities, executors);

    program->saved_geometry = load_window_state(application_config_dir(), kMainWindowLabel);

    // A later launch hands its arguments over and ends here. The first launch keeps running and
    // receives later launches through on_second_launch.
    const InstanceRole role =
        claim_single_instance(program->argv, [program](std::vector<std::string> argv, std::string) {
            on_second_launch(*program, argv);
        });
    if (role == InstanceRole::HandedOff) {
        end_process(0);
    }

    program->desktop.start();

    // The window and the set-up step come once the loop runs, as its first piece of work.
    g_idle_add(
        [](gpointer data) -> gboolean {
            // Runs on the first turn of the loop; a failure in setup ends the process with code 1.
            auto& started = *static_cast<Program*>(data);
            create_main_window(started);
            auto ready = setup(started);
            if (!ready) {
                log_error(LogModule::app, "Failed to setup program: " + ready.error());
                end_process(1);
            }
#ifdef TARVINE_E2E_HOOKS
            install_e2e_hooks(started);
#endif
            // Removing the source makes this task run only once.
            return G_SOURCE_REMOVE;
        },
        program);

    // Returns after quit stops the loop; the geometry is then saved and the process ends.
    gtk_main();
    save_main_window_state(*program);
    end_process(0);
}

}  // namespace tarvine
