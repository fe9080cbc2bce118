#pragma once

#include <string>
#include <string_view>

namespace tarvine {

// Decodes %XX escapes in a request path. Two bytes after "%" count as an escape when an
// unsigned-integer parser would read them as base 16 (so "%+F" is 0x0F); anything else, "%zz" or
// a "%" near the end, stays literally. "+" is not a space. Invalid UTF-8 in the result is
// replaced by U+FFFD.
std::string percent_decode_path(std::string_view path);

}  // namespace tarvine
