#include "server/routes.hpp"

#include "util/percent_decode.hpp"
#include "util/utf8.hpp"

namespace tarvine {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether the bytes `percent_decode_path` produces for `segment` are valid UTF-8 as they are.
// That function repairs invalid sequences for the static handler, which must always find a file;
// a relay parameter is an address or a key, where a repaired byte would silently name something
// else. The escape rules (including "%+F") mirror `percent_decode_path`.
bool decodes_to_valid_utf8(std::string_view segment) {
    std::string bytes;
    bytes.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size()) {
            const int low = hex_digit(segment[i + 2]);
            const int high = segment[i + 1] == '+' ? 0 : hex_digit(segment[i + 1]);
            if (low >= 0 && high >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(segment[i]);
    }
    return utf8_lossy(bytes) == bytes;
}

}  // namespace

std::string_view request_path(std::string_view target) {
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (!path.empty() && path.front() != '/') {
        // Absolute form ("http://host:port/path"): the path starts at the first "/" after the
        // authority.
        const std::size_t scheme_end = path.find("://");
        if (scheme_end != std::string_view::npos) {
            const std::size_t slash = path.find('/', scheme_end + 3);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
        }
    }
    return path.empty() ? std::string_view("/") : path;
}

RouteMatch match_route(std::string_view path) {
    struct Relay {
        std::string_view prefix;
        RouteKind kind;
    };
    static constexpr Relay kRelays[] = {{"/_image/", RouteKind::Image},
                                        {"/unfurl/", RouteKind::Unfurl}};
    for (const auto& relay : kRelays) {
        if (path.starts_with(relay.prefix)) {
            const std::string_view segment = path.substr(relay.prefix.size());
            if (!segment.empty() && segment.find('/') == std::string_view::npos) {
                if (!decodes_to_valid_utf8(segment)) {
                    return {RouteKind::BadSegment, {}};
                }
                return {relay.kind, percent_decode_path(segment)};
            }
        }
    }
    return {RouteKind::Static, {}};
}

}  // namespace tarvine
