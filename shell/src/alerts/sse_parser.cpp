#include "tarvine/alerts/sse_parser.hpp"

#include <algorithm>

#include "tarvine/util/utf8.hpp"

namespace tarvine {

namespace {

// Length of a truncated but so far valid UTF-8 sequence at the end of `bytes`, or 0. A lead byte
// can never sit inside an earlier sequence or inside an earlier invalid run (those hold only
// continuation bytes after their lead), so the bytes before the returned tail decode the same
// way whether or not the tail is later completed.
std::size_t incomplete_tail(std::string_view bytes) {
    const std::size_t limit = std::min<std::size_t>(3, bytes.size());
    for (std::size_t k = 1; k <= limit; ++k) {
        const std::string_view tail = bytes.substr(bytes.size() - k);
        const auto lead = static_cast<unsigned char>(tail.front());
        if (lead < 0xC2) {
            continue;  // ASCII or a continuation byte: not where a sequence starts
        }
        std::size_t incomplete = 0;
        if (utf8_sequence_length(tail, &incomplete) == 0 && incomplete == k) {
            return k;
        }
        return 0;  // the nearest lead byte starts a complete or an invalid sequence
    }
    return 0;
}

// The deepest nesting of arrays and objects in `text`, counting brackets outside strings only.
// For valid JSON this is exactly its nesting depth; for anything else it does not matter.
std::size_t bracket_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::vector<SseEvent> SseParser::feed(std::string_view bytes) {
    std::vector<SseEvent> events;
    if (m_overflowed) {
        return events;
    }
    decode_into_text(bytes);
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = m_text.find('\n', std::max(start, m_scanned));
        if (lf == std::string::npos) {
            break;
        }
        std::string_view line(m_text.data() + start, lf - start);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        process_line(line, events);
        start = lf + 1;
    }
    // Cut once per chunk rather than once per line, so a chunk of many short lines stays linear.
    m_text.erase(0, start);
    m_scanned = m_text.size();
    if (m_text.size() + m_pending.size() + m_data_bytes > kMaxEventBytes) {
        m_overflowed = true;
        m_text.clear();
        m_pending.clear();
        m_data_lines.clear();
        m_data_bytes = 0;
    }
    return events;
}

void SseParser::decode_into_text(std::string_view bytes) {
    std::string joined;
    if (!m_pending.empty()) {
        joined = m_pending;
        joined.append(bytes);
        bytes = joined;
        m_pending.clear();
    }
    const std::size_t tail = incomplete_tail(bytes);
    m_text += utf8_lossy(bytes.substr(0, bytes.size() - tail));
    m_pending.assign(bytes.substr(bytes.size() - tail));
}

void SseParser::process_line(std::string_view line, std::vector<SseEvent>& out) {
    if (line.empty()) {
        if (!m_data_lines.empty()) {
            SseEvent event;
            event.name = m_event_name.empty() ? "message" : m_event_name;
            for (std::size_t i = 0; i < m_data_lines.size(); ++i) {
                if (i > 0) {
                    event.data += '\n';
                }
                event.data += m_data_lines[i];
            }
            out.push_back(std::move(event));
            m_data_lines.clear();
            m_data_bytes = 0;
        }
        m_event_name.clear();
        return;
    }
    if (line.front() == ':') {
        return;  // a comment, often sent only to keep an idle connection alive
    }
    const std::size_t colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    std::string_view value;
    if (colon != std::string_view::npos) {
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
    }
    if (field == "data") {
        m_data_lines.emplace_back(value);
        m_data_bytes += value.size() + 1;
    } else if (field == "event") {
        m_event_name.assign(value);
    }
    // "id" and "retry" are ignored on purpose: no last-event identifier is kept or sent, and the
    // reconnection delays are ours, not the server's.
}

nlohmann::json sse_payload(std::string_view data) {
    if (bracket_depth(data) <= kMaxPayloadDepth) {
        nlohmann::json parsed = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded()) {
            return parsed;
        }
    }
    return nlohmann::json{{"message", std::string(data)}};
}

}  // namespace tarvine
