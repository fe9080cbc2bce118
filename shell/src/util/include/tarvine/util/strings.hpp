#pragma once

#include <algorithm>
#include <string_view>

namespace tarvine {

// ASCII case folding only: header names, media types and desktop-file keys are ASCII, and a
// locale's rules (Turkish dotless i) must not change how the program reads them.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Equal without regard to ASCII case: header and method names, media types.
constexpr bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// `text` without the spaces, tabs, CRs and LFs around it.
constexpr std::string_view trim(std::string_view text) {
    constexpr std::string_view kWhitespace = " \t\r\n";
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

}  // namespace tarvine
