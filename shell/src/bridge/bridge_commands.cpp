/*
 * Registers five service-facing commands in a command table, each given as a name, its argument
 * checks, where it runs, and a handler. Every handler captures the BridgeContext by reference, so
 * the context must outlive the table. The token store, relay, health monitor and download settings
 * the handlers use all come from that context.
 */
#include "tarvine/bridge/bridge_commands.hpp"

#include "tarvine/bridge/api_types.hpp"

namespace tarvine {

void register_bridge_commands(CommandTable& table, BridgeContext& context) {
    table.add(Command{
        "api_request",
        {{"req", ArgType::Record, check_api_request}},
        RunsOn::Runtime,
        [&context](const Json& args) -> Result<Json> {
            const ApiRequest request = decode_api_request(args.at("req"));
            // In the pre-encoded form, the relay's response text is wrapped as it stands instead
            // of being decoded and re-encoded as JSON.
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
            // A missing or null token leaves the optional empty, so writing it clears the stored
            // token.
            std::optional<std::string> token;
            if (it != args.end() && it->is_string()) {
                token = it->get<std::string>();
            }
            context.tokens.write(std::move(token));
            return Json();
        },
    });

    table.add(Command{
        "get_session_token",
        {},
        RunsOn::MainThread,
        [&context](const Json&) -> Result<Json> {
            const std::optional<std::string> token = context.tokens.read();
            // When no token is stored, the answer is JSON null.
            return token ? Json(*token) : Json();
        },
    });

    table.add(Command{
        "start_health_monitor",
        {},
        RunsOn::OpenEnded,  // it waits until the service answers
        [&context](const Json&) -> Result<Json> {
            return context.health_monitor.start(context.api_base, context.health, context.events);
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

}  // namespace tarvine
