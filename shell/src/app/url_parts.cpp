/*
 * Splits an address into scheme, host, port and path the way a browser would read it, for the
 * checks that compare hosts and origins. parse_url cleans the text with clean and reads the
 * scheme. For http(s) alone it goes on to cut out the authority and the path, split the host from
 * the port, and hand the host to decode_host. url_origin rebuilds a canonical origin from the
 * parsed pieces.
 */
#include "tarvine/app/url_parts.hpp"

#include <algorithm>
#include <cctype>

#include "tarvine/util/percent_decode.hpp"

namespace tarvine {

namespace {

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Browsers strip leading and trailing spaces and control characters and drop tabs and line
// breaks anywhere, so "java\tscript:" is the javascript scheme.
std::string clean(std::string_view address) {
    std::size_t begin = 0;
    std::size_t end = address.size();
    while (begin < end && static_cast<unsigned char>(address[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(address[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char c = address[i];
        if (c != '\t' && c != '\n' && c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> decode_host(std::string_view raw) {
    std::string host;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // Both hex digits must lie inside the string, so a "%4" at the end or a "%zz" rejects
            // the host. "%4C" becomes 'L' and is then lowered to 'l'.
            const int hi = i + 2 < raw.size() ? hex_digit_value(raw[i + 1]) : -1;
            const int lo = i + 2 < raw.size() ? hex_digit_value(raw[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        host.push_back(lower(c));
    }
    if (host.empty()) {
        return std::nullopt;
    }
    // Code points a browser refuses in a host; an address holding one is not navigable.
    constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
    // Inside the brackets, an IPv6 literal may hold only hex digits, ':' and '.'.
    const bool ipv6 = host.front() == '[' && host.back() == ']';
    const std::string_view checked =
        ipv6 ? std::string_view(host).substr(1, host.size() - 2) : std::string_view(host);
    for (const char c : checked) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f ||
            (!ipv6 && kForbidden.find(c) != std::string_view::npos) ||
            (ipv6 && c != ':' && c != '.' && !std::isxdigit(static_cast<unsigned char>(c)))) {
            return std::nullopt;
        }
    }
    return host;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view address) {
    const std::string text = clean(address);
    const std::size_t colon = text.find(':');
    // The scheme needs at least one character and must begin with a letter, so "1http:" and ":x"
    // give nothing.
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    UrlParts parts;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        parts.scheme.push_back(lower(c));
    }
    if (!is_special(parts.scheme)) {
        // A scheme other than http(s) returns with the scheme alone: no host, no port and an empty
        // path.
        return parts;
    }

    std::size_t pos = colon + 1;
    while (pos < text.size() && (text[pos] == '/' || text[pos] == '\\')) {
        ++pos;
    }
    const std::size_t authority_end = text.find_first_of("/\\?#", pos);
    std::string_view authority = std::string_view(text).substr(
        pos, authority_end == std::string::npos ? std::string::npos : authority_end - pos);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }

    if (authority_end != std::string::npos) {
        const std::size_t path_end = text.find_first_of("?#", authority_end);
        // When the authority ends at "?" or "#", path_end equals authority_end, so the path stays
        // empty and then becomes "/".
        for (std::size_t i = authority_end; i < std::min(path_end, text.size()); ++i) {
            parts.path.push_back(text[i] == '\\' ? '/' : text[i]);
        }
    }
    if (parts.path.empty()) {
        parts.path = "/";
    }

    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else if (const std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }

    if (!port.empty()) {
        // The five-digit limit keeps stoul from throwing; values from 65536 to 99999 are then
        // refused by the range check.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char d) {
                return std::isdigit(static_cast<unsigned char>(d)) != 0;
            })) {
            return std::nullopt;
        }
        const unsigned long value = std::stoul(std::string(port));
        if (value > 65535) {
            return std::nullopt;
        }
        const auto default_port = parts.scheme == "http" ? 80UL : 443UL;
        if (value != default_port) {
            parts.port = static_cast<std::uint16_t>(value);
        }
    }
    if (host.empty()) {
        // "http:///x" has no host; a browser would refuse to load it.
        return parts;
    }
    auto decoded = decode_host(host);
    if (!decoded) {
        return std::nullopt;
    }
    parts.host = std::move(*decoded);
    return parts;
}

std::optional<std::string> url_origin(std::string_view address) {
    auto parts = parse_url(address);
    if (!parts || !parts->host) {
        return std::nullopt;
    }
    std::string origin = parts->scheme + "://" + *parts->host;
    if (parts->port) {
        origin += ":" + std::to_string(*parts->port);
    }
    return origin;
}

}  // namespace tarvine
