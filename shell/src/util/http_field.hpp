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

// Header and method names compare without regard to ASCII case.
inline bool http_names_equal(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace tarvine
