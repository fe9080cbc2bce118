#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvine {

// Every relay answer carries these, refusals included: the content is never sniffed into a
// document type, and opened as a document it runs in a sandbox with a unique origin and no
// script, whatever its type (an SVG opened on its own, say).
inline constexpr std::string_view kRelayContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox";
inline constexpr std::string_view kNoSniff = "nosniff";

// Header fields of an answer, by name, in the order they are sent.
using AnswerFields = std::vector<std::pair<std::string, std::string>>;

// The protective fields alone, for answers without remote content.
inline AnswerFields protective_fields() {
    return {{"X-Content-Type-Options", std::string(kNoSniff)},
            {"Content-Security-Policy", std::string(kRelayContentSecurityPolicy)}};
}

}  // namespace tarvine
