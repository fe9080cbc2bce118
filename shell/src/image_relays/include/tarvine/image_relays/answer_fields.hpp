#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvine/http/response_head.hpp"
#include "tarvine/server/protective_fields.hpp"

namespace tarvine {

// Header values the relays pass on: visible ASCII and horizontal tabs only, so nothing a remote
// server or the page sends can bend the framing of our own answer or request.
bool is_plain_header_value(std::string_view value);

// The body length the remote server announced, when it is unambiguous: one decimal
// Content-Length (or several equal ones) and no Transfer-Encoding. Anything else is no length,
// and the relay frames its answer itself.
std::optional<std::uint64_t> announced_length(const ResponseHead& head);

// The type an image answer is labelled with: "image/<subtype>" when the remote server named an
// image type, its parameters dropped; "image/jpeg" for everything else (no type, HTML, XML,
// script, a list of types), so no remote answer can become a document of the page's origin.
std::string image_content_type(const ResponseHead& head);

// The header fields of a 2xx image answer, in order: Content-Type, Cache-Control, Content-Range
// (copied), Content-Length (only `announced_length`), then the two protective fields.
AnswerFields image_answer_fields(const ResponseHead& head);

// The header fields of a preview answer: the remote Content-Type and Cache-Control when plain,
// then the two protective fields. The body is framed by the relay.
AnswerFields preview_answer_fields(const ResponseHead& head);

}  // namespace tarvine
