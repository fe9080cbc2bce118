#pragma once

#include <string>
#include <string_view>

namespace tarvine {

// Decodes %XX escapes in a request path. Two bytes after "%" count as an escape when an
// unsigned-integer parser would read them as base 16 (so "%+F" is 0x0F); anything else, "%zz" or
// a "%" near the end, stays literally. "+" is not a space. Invalid UTF-8 in the result is
// replaced by U+FFFD.
std::string percent_decode_path(std::string_view path);

// The same escapes decoded to raw bytes, without the UTF-8 repair: for callers that must refuse
// text that is not valid UTF-8 rather than repair it.
std::string percent_decode_bytes(std::string_view path);

// The value of one hexadecimal digit (0–9, a–f, A–F), or -1.
int hex_digit_value(char c);

}  // namespace tarvine
