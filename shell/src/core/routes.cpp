#include "tarvine/core/routes.hpp"

#include "tarvine/util/percent_decode.hpp"
#include "tarvine/util/utf8.hpp"

namespace tarvine {

namespace {

// A relay parameter is an address or a key, where a repaired byte would silently name something
// else: it must decode to valid UTF-8 as it is. (The static handler repairs instead, since it
// must always find a file.)
bool decodes_to_valid_utf8(std::string_view segment) {
    const std::string bytes = percent_decode_bytes(segment);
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
                                        {"/unfurl/", RouteKind::Unfurl},
                                        {"/_audio/", RouteKind::Audio}};
    for (const auto& relay : kRelays) {
        if (path.starts_with(relay.prefix)) {
            const std::string_view segment = path.substr(relay.prefix.size());
            if (!segment.empty() && segment.find('/') == std::string_view::npos) {
                if (!decodes_to_valid_utf8(segment)) {
                    return {RouteKind::BadSegment, {}, {}};
                }
                return {relay.kind, percent_decode_path(segment), std::string(segment)};
            }
        }
    }
    return {RouteKind::Static, {}, {}};
}

}  // namespace tarvine
