#pragma once

#include <string>
#include <string_view>

namespace tarvine {

enum class RouteKind { Image, Unfurl, Static };

struct RouteMatch {
    RouteKind kind = RouteKind::Static;
    std::string param;  // the relay's one path segment, percent-decoded
};

// The path of a request target as sent: the query and fragment cut off, the path of an
// absolute-form target taken, "/" when there is none.
std::string_view request_path(std::string_view target);

// "/_image/{encoded}" and "/unfurl/{encoded}" with exactly one non-empty segment go to the
// relays; every other path goes to the static handler.
RouteMatch match_route(std::string_view path);

}  // namespace tarvine
