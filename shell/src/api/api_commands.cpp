/*
 * Registers the commands that relay page requests to the service, keep the session token, start
 * health monitoring and save downloads, all closing over one shared ApiContext. When an offline
 * store is set, requests go through it, and token changes and service recovery are fed to it.
 * Otherwise requests are relayed directly. process_api_context builds the context once per
 * process.
 */
#include "tarvine/api/api_commands.hpp"

#include <optional>
#include <string>

#include "tarvine/api/api_types.hpp"
#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

void register_api_commands(CommandTable& table, ApiContext& context) {
    table.add(Command{
        "api_request",
        {{"req", ArgType::Record, check_api_request}},
        RunsOn::Runtime,
        [&context](const Json& args) -> Result<Json> {
            const ApiRequest request = decode_api_request(args.at("req"));
            // Counts this request in requests_in_flight for exactly its lifetime: the destructor
            // decrements on every way out, including TARVINE_TRY early returns and exceptions.
            struct InFlight {
                std::atomic<int>& count;
                explicit InFlight(std::atomic<int>& counter) : count(counter) { ++count; }
                ~InFlight() { --count; }
                InFlight(const InFlight&) = delete;
                InFlight& operator=(const InFlight&) = delete;
            } in_flight(context.requests_in_flight);
            if (context.offline.has_store()) {
                // The body is needed whole to be kept, so it is encoded after it has arrived.
                auto response =
                    context.offline.relay(request, context.api_base, context.tokens, context.relay);
                TARVINE_TRY(response);
                if (context.api_result_form == ApiResultForm::PreEncodedText) {
                    return api_response_pre_encoded(response.value());
                }
                return api_response_to_json(response.value());
            }
            // Without a store, the pre-encoded form streams the body into the encoder as it
            // arrives instead of building a whole ApiResponse first.
            if (context.api_result_form == ApiResultForm::PreEncodedText) {
                auto text = relay_api_request_encoded(request, context.api_base, context.tokens,
                                                      context.relay);
                TARVINE_TRY(text);
                return pre_encoded_json(std::move(text).value());
            }
            auto response =
                relay_api_request(request, context.api_base, context.tokens, context.relay);
            TARVINE_TRY(response);
            return api_response_to_json(response.value());
        },
    });

    table.add(Command{
        "set_session_token",
        {{"token", ArgType::OptionalString}},
        RunsOn::MainThread,
        [&context](const Json& args) -> Result<Json> {
            const auto it = args.find("token");
            std::optional<std::string> token;
            // Anything but a string, including null or a missing key, clears the stored token.
            if (it != args.end() && it->is_string()) {
                token = it->get<std::string>();
            }
            // The previous token is read only when there is a store, since only then is it
            // compared; without a store before stays empty and the branch below is skipped.
            std::optional<std::string> before =
                context.offline.has_store() ? context.tokens.read() : std::nullopt;
            const std::optional<std::string> after = token;
            context.tokens.write(std::move(token));
            // Writing the same token again changes nothing here; a switch, sign-in or sign-out
            // hands both tokens to the store and then calls after_session_change.
            if (context.offline.has_store() && before != after) {
                // Rows are kept per session, so none is ever shown to the new one even before the
                // previous session's are gone.
                context.offline.session_changed_in_background(std::move(before), after);
                if (context.after_session_change) {
                    context.after_session_change();
                }
            }
            return Json();
        },
    });

    table.add(Command{
        "get_session_token",
        {},
        RunsOn::MainThread,
        [&context](const Json&) -> Result<Json> {
            const std::optional<std::string> token = context.tokens.read();
            return token ? Json(*token) : Json();
        },
    });

    table.add(Command{
        "start_health_monitor",
        {},
        RunsOn::OpenEnded,  // it waits until the service answers
        [&context](const Json&) -> Result<Json> {
            // A copy, so the recovery hook added below never changes context.health for later
            // starts.
            HealthSettings health = context.health;
            if (context.offline.has_store()) {
                // On recovery, changes made offline are replayed first; a failed replay is only
                // logged, and after_service_back is then not called.
                health.on_recovery = [&context] {
                    context.offline.replay_and_retry(
                        std::string(context.api_base), context.tokens, context.relay,
                        [&context](const Result<ReplayReport>& report) {
                            if (!report) {
                                log_error(LogModule::api, "offline: replay: " + report.error());
                                return;
                            }
                            const ReplayReport& done = report.value();
                            // The page hears of a replay only when something happened: a report
                            // with applied 0, no refusals and left 0 emits nothing.
                            if (done.applied > 0 || !done.refused.empty() || done.left > 0) {
                                context.events.emit("offline-changes", replay_report_to_json(done));
                            }
                            // Keep ahead of time only once the changes made offline are sent, so
                            // that what is kept shows them.
                            if (context.after_service_back) {
                                context.after_service_back();
                            }
                        });
                };
            }
            return context.health_monitor.start(context.api_base, health, context.events);
        },
    });

    table.add(Command{
        "download_and_save_file",
        {{"url", ArgType::String}, {"filename", ArgType::String}},
        RunsOn::OpenEnded,  // downloads have no time-out
        [&context](const Json& args) -> Result<Json> {
            auto saved =
                download_and_save_file(args.at("url").get<std::string>(),
                                       args.at("filename").get<std::string>(), context.downloads);
            TARVINE_TRY(saved);
            return Json(std::move(saved).value());
        },
    });
}

ApiContext& process_api_context(EventSink& events) {
    // Built once, on the first call, from that caller's events; later calls ignore their argument
    // and get the same context. It is allocated and never freed, so it outlives every command
    // closure that refers to it.
    static auto* context = [&events] {
        auto* made = new ApiContext{session_token_store(), events};
        // The process context answers api_request in the pre-encoded form and keeps an offline
        // store.
        made->api_result_form = ApiResultForm::PreEncodedText;
        made->offline.use_store(process_offline_store);
        return made;
    }();
    return *context;
}

}  // namespace tarvine
