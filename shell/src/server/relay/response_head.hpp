#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvine {

// The head of the remote server's final answer (interim 1xx answers are skipped).
struct UpstreamHead {
    unsigned status = 0;
    std::vector<std::pair<std::string, std::string>> fields;

    // The first value of a field, the name compared without regard to case.
    std::optional<std::string> first(std::string_view name) const;
    // Every value of a field, in the order received.
    std::vector<std::string> all(std::string_view name) const;
};

// Collects the header lines libcurl hands over, one per call, into the head of the final answer.
// Each block (interim 1xx answers first) ends with an empty line; the block of a final answer
// is complete at its empty line, and lines after that (trailers) are ignored.
class UpstreamHeadReader {
  public:
    // True when this line completed the final answer's head, which `take` then gives.
    bool feed(std::string_view line);
    bool done() const { return m_done; }
    UpstreamHead take() { return std::move(m_block); }

  private:
    UpstreamHead m_block;
    bool m_done = false;
};

// Header values the relays pass on: visible ASCII and horizontal tabs only, so nothing a remote
// server or the page sends can bend the framing of our own answer or request.
bool is_plain_header_value(std::string_view value);

// The body length the remote server announced, when it is unambiguous: one decimal
// Content-Length (or several equal ones) and no Transfer-Encoding. Anything else is no length,
// and the relay frames its answer itself.
std::optional<std::uint64_t> announced_length(const UpstreamHead& head);

// The type an image answer is labelled with: "image/<subtype>" when the remote server named an
// image type, its parameters dropped; "image/jpeg" for everything else (no type, HTML, XML,
// script, a list of types), so no remote answer can become a document of the page's origin.
std::string image_content_type(const UpstreamHead& head);

// Every relay answer carries these, refusals included: the content is never sniffed into a
// document type, and opened as a document it runs in a sandbox with a unique origin and no
// script, whatever its type (an SVG opened on its own, say).
inline constexpr std::string_view kRelayContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox";
inline constexpr std::string_view kNoSniff = "nosniff";

// Header fields of an answer, by name, in the order they are sent.
using AnswerFields = std::vector<std::pair<std::string, std::string>>;

// The header fields of a 2xx image answer, in order: Content-Type, Cache-Control, Content-Range
// (copied), Content-Length (only `announced_length`), then the two protective fields.
AnswerFields image_answer_fields(const UpstreamHead& head);

// The header fields of a preview answer: the remote Content-Type and Cache-Control when plain,
// then the two protective fields. The body is framed by the relay.
AnswerFields preview_answer_fields(const UpstreamHead& head);

// The protective fields alone, for answers without remote content.
inline AnswerFields protective_fields() {
    return {{"X-Content-Type-Options", std::string(kNoSniff)},
            {"Content-Security-Policy", std::string(kRelayContentSecurityPolicy)}};
}

}  // namespace tarvine
