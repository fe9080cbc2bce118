#pragma once

#include <string>
#include <string_view>

namespace tarvine {

// `BadSegment`: a relay path whose segment does not percent-decode to valid UTF-8. The router
// refuses it itself (400), so relay handlers only ever see text.
enum class RouteKind { Image, Unfurl, Audio, Static, BadSegment };

struct RouteMatch {
    RouteKind kind = RouteKind::Static;
    std::string param;          // the relay's one path segment, percent-decoded
    std::string param_as_sent;  // the same segment, still percent-encoded
};

// The path of a request target as sent: the query and fragment cut off, the path of an
// absolute-form target taken, "/" when there is none.
std::string_view request_path(std::string_view target);

// "/_image/{encoded}" and "/unfurl/{encoded}" with exactly one non-empty segment go to the
// relays; every other path goes to the static handler. A relay segment that decodes to bytes that
// are not valid UTF-8 is reported as `BadSegment` instead of being repaired.
RouteMatch match_route(std::string_view path);

}  // namespace tarvine
