// Fuzz target for api_request's argument decoding: the page's JSON text, the type checks of the
// command table and the record's conversion. Whatever the page sends must either be refused with
// a message or decode into a request that says what the JSON said; nothing may throw or crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/api/api_types.hpp"

namespace {

using tarvine::Json;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

void check_decoded(const Json& value, const tarvine::ApiRequest& request) {
    require(request.path == value.at("path").get<std::string>());
    require(request.method == value.at("method").get<std::string>());
    const Json* headers = member(value, "headers");
    require(request.headers.size() == (headers ? headers->size() : 0));
    const Json* body = member(value, "body");
    require(request.body.has_value() == (body != nullptr));
    const Json* parts = member(value, "multipart");
    require(request.multipart.has_value() == (parts != nullptr));
    if (parts != nullptr) {
        require(request.multipart->size() == parts->size());
        for (std::size_t i = 0; i < parts->size(); ++i) {
            const Json& part = (*parts)[i];
            const tarvine::MultipartPart& decoded = (*request.multipart)[i];
            require(decoded.name == part.at("name").get<std::string>());
            require(decoded.data_b64.has_value() == (member(part, "data_b64") != nullptr));
            require(decoded.text.has_value() == (member(part, "text") != nullptr));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json args = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) {
        return 0;
    }

    // The command table's decoding, as the page's call meets it; a refusal runs no code.
    tarvine::CommandTable table;
    bool ran = false;
    table.add(tarvine::Command{"api_request",
                               {{"req", tarvine::ArgType::Record, tarvine::check_api_request}},
                               tarvine::RunsOn::MainThread,
                               [&](const Json& call_args) -> tarvine::Result<Json> {
                                   ran = true;
                                   check_decoded(call_args.at("req"),
                                                 tarvine::decode_api_request(call_args.at("req")));
                                   return Json();
                               }});
    bool answered = false;
    bool refused = false;
    require(table.dispatch("api_request", args,
                           [&](tarvine::Result<Json> result) {
                               answered = true;
                               refused = !result.ok();
                               require(result.ok() || !result.error().empty());
                           },
                           {}));
    require(answered);
    require(ran != refused);

    // The record alone, as the page's `req` member.
    if (!args.is_object() || !args.contains("req")) {
        return 0;
    }
    const Json& req = args.at("req");
    if (!tarvine::check_api_request(req)) {
        check_decoded(req, tarvine::decode_api_request(req));
    }
    return 0;
}
