#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvine {

// A remote picture's address in the one form the page asks the image relay for it: what the
// page's URL parser writes for it (scheme and host in lower case, no default port, "/" for an
// empty path, dot segments resolved, the characters the parser escapes percent-encoded), without
// the click-tracking parameters the page strips. Everything that keeps a picture or looks one up
// under its address uses this form, so a picture kept ahead of time is the one the page later
// asks for. Nothing for a text that is not an absolute http(s) address with a host.
//
// Host names are taken as they are apart from their case: an international name, which the page
// writes in its ASCII form, is not converted.
std::optional<std::string> page_form_of_address(std::string_view text);

// Whether a query parameter's name only tells where a click came from.
bool is_tracking_parameter(std::string_view name);

}  // namespace tarvine
