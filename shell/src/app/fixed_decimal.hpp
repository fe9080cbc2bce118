#pragma once

#include <charconv>
#include <string>

namespace tarvine {

// `value` with exactly `digits` digits after a "." (rounded to nearest), whatever the process's
// locale: labels and CSS are read by programs, and a German locale's "1,5" breaks both.
inline std::string fixed_decimal(double value, int digits) {
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return error == std::errc{} ? std::string(text, end) : std::string();
}

}  // namespace tarvine
