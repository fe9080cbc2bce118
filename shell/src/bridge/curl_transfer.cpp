/*
 * Wraps the libcurl pieces a service request needs: creating handles after a one-time global
 * setup, common request options, URL parsing, error text and header lists. ResponseHead gathers
 * header lines as libcurl delivers them and resets at each status line, so only the final answer's
 * status and fields remain. It tells the caller when that answer's header block is complete, and
 * reason_phrase supplies the standard text for a status.
 */
#include "bridge/curl_transfer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "app/build_config.hpp"
#include "util/http_field.hpp"

namespace tarvine {

namespace {

std::string_view trim(std::string_view text) {
    // Returns an empty view when the text is only whitespace, so a bare CRLF line counts as empty.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Whether libcurl goes on to another request after an answer with this status: interim answers
// are followed by the real one, and a redirect with a target is followed when asked for.
bool answer_is_final(long status, bool has_location, bool follows_redirects) {
    // Examples: 100 is not final; 302 with a Location while redirects are followed is not final;
    // 302 without a Location, or any redirect when redirects are not followed, is final; 200 is
    // final.
    if (status >= 100 && status < 200) {
        return false;
    }
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return !(follows_redirects && redirect && has_location);
}

}  // namespace

Result<CurlHandle> create_curl_handle() {
    // The static runs curl_global_init once, with thread-safe initialisation. Its result is kept,
    // so a failed setup makes every later call fail the same way.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) {
        return Error{curl_easy_strerror(init)};
    }
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        return Error{"libcurl could not create a transfer handle"};
    }
    return handle;
}

void set_service_request_defaults(CURL* handle) {
    // Limits the transfer, and any redirect it follows, to http and https, with at most 10
    // redirects.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // NOSIGNAL stops libcurl from using signals for time-outs, which matters when transfers run
    // off the main thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl copies the string.
    curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(build_config::kHttpUserAgent).c_str());
}

Result<CurlUrl> parse_absolute_url(const std::string& url) {
    CurlUrl parsed(curl_url());
    if (!parsed) {
        return Error{"out of memory"};
    }
    const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) {
        return Error{curl_url_strerror(rc)};
    }
    return parsed;
}

std::string curl_error_text(CURLcode code, const char* error_buffer) {
    // libcurl's error buffer, when filled, carries a more specific message than the generic text
    // for the code.
    if (error_buffer != nullptr && error_buffer[0] != '\0') {
        return error_buffer;
    }
    return curl_easy_strerror(code);
}

Result<CurlHeaderList> make_header_list(const std::vector<std::string>& lines) {
    CurlHeaderList list;
    for (const std::string& line : lines) {
        // curl_slist_append returns the head it was given, or a new head for an empty list. On
        // failure it returns null and leaves the list unchanged, and the early return then frees
        // the list through its owner.
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next == nullptr) {
            return Error{"out of memory"};
        }
        (void)list.release();
        list.reset(next);
    }
    return list;
}

bool ResponseHead::on_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new answer begins; what the previous one said no longer counts.
        m_fields.clear();
        m_complete = false;
        m_status = 0;
        const auto space = line.find(' ');
        // "HTTP/1.1 200 OK" has its space at 8 and three characters after it, giving 200. "HTTP/2
        // 204" works too, because the version length is not fixed. A non-digit among the three
        // characters leaves the status at 0.
        if (space != std::string_view::npos && line.size() >= space + 4) {
            long status = 0;
            for (char c : line.substr(space + 1, 3)) {
                if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
                    status = 0;
                    break;
                }
                status = status * 10 + (c - '0');
            }
            m_status = status;
        }
        // Status lines are never stored as fields and never end the head.
        return false;
    }
    const std::string_view content = trim(line);
    if (content.empty()) {
        // The blank line closes a header block. True is returned only when this answer is the last
        // one libcurl will deliver, so the heads of redirects and interim answers are passed over.
        const bool has_location = first("location").has_value();
        m_complete = answer_is_final(m_status, has_location, m_follows_redirects);
        return m_complete;
    }
    const auto colon = line.find(':');
    // A line without a colon, such as a continuation line, is ignored.
    if (colon == std::string_view::npos) {
        return false;
    }
    // Values keep their bytes: trimming only removes the separating whitespace and the CRLF.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    // Fields keep their order and their duplicates, and first returns the earliest one whose name
    // matches under http_names_equal.
    m_fields.emplace_back(std::string(trim(line.substr(0, colon))), std::string(value));
    return false;
}

std::optional<std::string> ResponseHead::first(std::string_view name) const {
    for (const auto& [field, value] : m_fields) {
        if (http_names_equal(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view reason_phrase(long status) {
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
            // Any code not listed, such as 306 or 425, maps to the empty string.
            return "";
    }
}

}  // namespace tarvine
