/*
 * Builds the table of web-view facility commands. Each entry gives a name, its declared arguments,
 * whether it runs on the main thread or the runtime, and a handler that closes over one Facilities
 * callback. An empty callback still gets an entry, which answers with an error, so every facility
 * name is always present in the table. opener_allows limits which addresses the open command
 * passes on.
 */
#include "tarvine/app/facilities.hpp"

#include <array>

#include "tarvine/util/build_config.hpp"
#include "tarvine/app/url_parts.hpp"

namespace tarvine {

bool opener_allows(std::string_view address) {
    const auto parts = parse_url(address);
    if (!parts) {
        return false;
    }
    // http and https pass only when parse_url found a host; mailto and tel need none.
    if (parts->scheme == "http" || parts->scheme == "https") {
        return parts->host.has_value();
    }
    return parts->scheme == "mailto" || parts->scheme == "tel";
}

CommandTable build_facility_table(Facilities facilities) {
    CommandTable table;
    table.add(
        {std::string(kAppVersionCommand), {}, RunsOn::MainThread, [](const Json&) -> Result<Json> {
             return Json(build_config::kVersion);
         }});

    table.add({std::string(kCurrentLinksCommand),
               {},
               RunsOn::MainThread,
               [links = facilities.current_links](const Json&) -> Result<Json> {
                   // A missing callback and an empty list both answer null, so the page never
                   // receives an empty array.
                   const auto current = links ? links() : std::vector<std::string>{};
                   return current.empty() ? Json(nullptr) : Json(current);
               }});

    table.add({std::string(kOpenUrlCommand),
               {{"url", ArgType::String}},
               RunsOn::Runtime,
               [open = facilities.open_url](const Json& args) -> Result<Json> {
                   const auto& url = args.at("url").get_ref<const std::string&>();
                   // The scope check comes first, so an address outside the scope is refused as
                   // not allowed even when no opener was given.
                   if (!opener_allows(url)) {
                       return Error{"open: address not allowed: " + url};
                   }
                   if (!open) {
                       return Error{"open: no opener"};
                   }
                   auto opened = open(url);
                   TARVINE_TRY_STAGE(opened, "open: ");
                   return Json(nullptr);
               }});

    // An operation the running program did not provide answers as unavailable.
    const auto add_operation = [&table](std::string_view name, RunsOn runs_on,
                                        std::function<Result<Json>()> operation) {
        // The closure keeps `name` as a string_view; the callers below pass the namespace-level
        // constants, which live for the whole program.
        table.add({std::string(name),
                   {},
                   runs_on,
                   [name, operation = std::move(operation)](const Json&) -> Result<Json> {
                       if (!operation) {
                           return Error{std::string(name) + ": not available"};
                       }
                       return operation();
                   }});
    };
    // Adapts a Result<Unit> operation so that it answers JSON null on success and passes an error
    // through unchanged. An empty function stays empty, so add_operation still reports that
    // operation as not available.
    const auto answering_null = [](std::function<Result<Unit>()> operation) {
        return operation ? std::function<Result<Json>()>([operation]() -> Result<Json> {
            auto done = operation();
            return done ? Result<Json>(Json(nullptr)) : Result<Json>(Error{done.error()});
        })
                         : std::function<Result<Json>()>();
    };
    // The updater's check and install fetch from the network, so they run on the runtime; the
    // window-state operations stay on the main thread.
    add_operation(kUpdateCheckCommand, RunsOn::Runtime, std::move(facilities.update_check));
    add_operation(kUpdateInstallCommand, RunsOn::Runtime, std::move(facilities.update_install));
    add_operation(kSaveWindowStateCommand, RunsOn::MainThread,
                  answering_null(std::move(facilities.save_window_state)));
    add_operation(kRestoreWindowStateCommand, RunsOn::MainThread,
                  answering_null(std::move(facilities.restore_window_state)));
    return table;
}

}  // namespace tarvine
