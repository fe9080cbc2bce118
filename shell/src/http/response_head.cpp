/*
 * Reads the head of an HTTP answer line by line and looks up its fields. ResponseHeadReader::feed
 * starts a fresh block at each status line and stores each "name: value" line. At the empty line
 * it asks ends_final_answer whether this block is the last answer the transfer will show; only
 * then does done() turn true, and later lines stop counting. ResponseHead::first and all search
 * the stored fields by name without regard to case, and reason_phrase maps a status to its
 * standard text.
 */
#include "tarvine/http/response_head.hpp"

#include <charconv>

#include "tarvine/util/strings.hpp"

namespace tarvine {

// A linear scan, so with repeated fields the earliest one received wins; an absent field gives
// nullopt, not an empty string.
std::optional<std::string> ResponseHead::first(std::string_view name) const {
    for (const auto& [field, value] : fields) {
        if (iequals(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Keeps every match in the order received, empty values included; an absent field gives an empty
// vector.
std::vector<std::string> ResponseHead::all(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [field, value] : fields) {
        if (iequals(field, name)) {
            values.push_back(value);
        }
    }
    return values;
}

bool ResponseHeadReader::ends_final_answer() const {
    const long status = m_block.status;
    // A status line we could not read (status 0) never ends the wait for the answer.
    if (status < 200) {
        return false;
    }
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // A 301, 302, 303, 307 or 308 is passed over only when the client follows it and it carries a
    // Location. Without a Location libcurl cannot follow, so that block is the final answer.
    return !(m_redirects == Redirects::followed && redirect && m_block.first("location"));
}

bool ResponseHeadReader::feed(std::string_view line) {
    if (m_done) {
        return false;  // trailers of a chunked body
    }
    if (line.starts_with("HTTP/")) {
        // A new answer begins; what the previous block said no longer counts.
        m_block = ResponseHead{};
        const std::size_t space = line.find(' ');
        // Needs three characters after the first space: "HTTP/1.1 200 OK" has its space at offset
        // 8 and reads "200" from offsets 9 to 11.
        if (space != std::string_view::npos && line.size() >= space + 4) {
            long status = 0;
            const char* digits = line.data() + space + 1;
            const auto [end, ec] = std::from_chars(digits, digits + 3, status);
            // Anything that is not exactly three digits from 100 up leaves status 0, which
            // ends_final_answer never accepts.
            m_block.status = ec == std::errc{} && end == digits + 3 && status >= 100 ? status : 0;
        }
        return false;
    }
    // Trimming removes the CRLF, so the blank line that closes a block arrives here as empty.
    const std::string_view content = trim(line);
    if (content.empty()) {
        m_done = ends_final_answer();
        return m_done;
    }
    const std::size_t colon = content.find(':');
    // A line without a colon is dropped rather than kept as a nameless field.
    if (colon != std::string_view::npos) {
        // Values keep their bytes: only the whitespace around them and the line end go.
        m_block.fields.emplace_back(std::string(trim(content.substr(0, colon))),
                                    std::string(trim(content.substr(colon + 1))));
    }
    return false;
}

std::string_view reason_phrase(long status) {
    // A code with no standard phrase, such as 306, falls to the default empty text.
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "";
    }
}

}  // namespace tarvine
