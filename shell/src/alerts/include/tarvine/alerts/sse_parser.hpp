#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvine {

// One event cut from the alert stream: its type and its data lines joined with "\n".
struct SseEvent {
    std::string name;
    std::string data;

    bool operator==(const SseEvent&) const = default;
};

// Cuts one connection's bytes into server-sent events. The bytes are decoded as a single UTF-8
// text stream, so a character split between two chunks is decoded whole, and invalid bytes become
// U+FFFD. Lines end at line feeds only; carriage returns at the end of a line are dropped, a lone
// one inside a line is kept. A parser belongs to one connection: whatever is still buffered when
// the connection ends is discarded together with the parser.
class SseParser {
  public:
    // Feeds the next received chunk and returns the events it completed, in stream order.
    std::vector<SseEvent> feed(std::string_view bytes);

    // True once the event being received has held more than kMaxEventBytes: the parser has
    // dropped it and takes nothing more, and the connection should end as a failed read.
    bool overflowed() const { return m_overflowed; }

  private:
    void decode_into_text(std::string_view bytes);
    void process_line(std::string_view line, std::vector<SseEvent>& out);

    std::string m_pending;      // the start of a character whose remaining bytes are still to come
    std::string m_text;         // decoded text not yet cut into lines
    std::size_t m_scanned = 0;  // how much of m_text is known to hold no line feed
    std::string m_event_name;
    std::vector<std::string> m_data_lines;
    std::size_t m_data_bytes = 0;  // the text held in m_data_lines
    bool m_overflowed = false;
};

// The most text one event may hold while it is received: its unfinished line and its data lines.
// Alerts are small; without a bound a stream that never ends its line would grow memory until an
// allocation fails.
inline constexpr std::size_t kMaxEventBytes = std::size_t{1} << 20;

// Nesting deeper than this is not taken as JSON: the payload travels on to the page and is
// copied and serialised recursively, which a hostile depth must not be able to exhaust.
inline constexpr std::size_t kMaxPayloadDepth = 128;

// The payload of an event: its data parsed as JSON when it is a JSON value, otherwise the raw
// text wrapped as {"message": data}.
nlohmann::json sse_payload(std::string_view data);

}  // namespace tarvine
