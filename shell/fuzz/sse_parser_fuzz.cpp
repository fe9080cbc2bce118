// Fuzz target for the alert stream's line parser. Besides looking for crashes and sanitizer
// reports it checks what must hold for any input: the events do not depend on how the bytes were
// cut into chunks, names and data are valid UTF-8, every event has a name without a line break,
// and every payload can be serialised for the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tarvine/alerts/sse_parser.hpp"
#include "tarvine/util/utf8.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool valid_utf8(const std::string& text) {
    return tarvine::utf8_lossy(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the chunk size, so that splits inside characters, inside CRLF pairs
    // and between lines are all explored.
    const std::size_t step = 1U + data[0] % 17U;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    tarvine::SseParser whole;
    const std::vector<tarvine::SseEvent> expected = whole.feed(input);

    tarvine::SseParser chunked;
    std::vector<tarvine::SseEvent> events;
    for (std::size_t at = 0; at < input.size(); at += step) {
        for (auto& event : chunked.feed(input.substr(at, step))) {
            events.push_back(std::move(event));
        }
    }
    require(events == expected);

    for (const auto& event : expected) {
        require(!event.name.empty());
        require(event.name.find('\n') == std::string::npos);
        require(valid_utf8(event.name));
        require(valid_utf8(event.data));
        const nlohmann::json payload = tarvine::sse_payload(event.data);
        // dump() throws on invalid UTF-8; an escaping exception is a finding too.
        require(!payload.dump().empty());
        // The payload is the data's JSON value or, when the data is not JSON, the data unchanged
        // under "message".
        const nlohmann::json wrapped{{"message", event.data}};
        const nlohmann::json parsed = nlohmann::json::parse(event.data, nullptr, false);
        require(payload == wrapped || (!parsed.is_discarded() && payload == parsed));
        require(!parsed.is_discarded() || payload == wrapped);
    }
    return 0;
}
