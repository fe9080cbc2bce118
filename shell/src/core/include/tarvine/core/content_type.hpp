#pragma once

#include <string_view>

#include "tarvine/util/content_types.hpp"

namespace tarvine {

// Content type for a decoded request path, from the text after its last "." (anywhere in the
// path), from the table shared with the service. Unknown or missing extensions are served as HTML.
std::string_view content_type_for(std::string_view decoded_path);

inline constexpr std::string_view kFlightContentType = content_types::kFlight;

}  // namespace tarvine
