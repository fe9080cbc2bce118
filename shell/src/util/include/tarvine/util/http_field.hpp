#pragma once

#include <algorithm>
#include <string_view>

namespace tarvine {

// Whether `value` may stand as an HTTP header value: tab, space, visible ASCII and bytes above
// 127, never a control character. A CR or LF in particular would end the header line early and
// let the rest be read as another header or as the body.
inline bool is_http_field_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 32 && byte != 127);
    });
}

}  // namespace tarvine
