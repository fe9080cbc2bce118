#pragma once

#include <string_view>

namespace tarvine {

// Content type for a decoded request path, from the text after its last "." (anywhere in the
// path). Unknown or missing extensions are served as HTML.
std::string_view content_type_for(std::string_view decoded_path);

inline constexpr std::string_view kFlightContentType = "text/x-component; charset=utf-8";

}  // namespace tarvine
