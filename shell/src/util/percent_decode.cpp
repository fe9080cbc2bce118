#include "tarvine/util/percent_decode.hpp"

#include "tarvine/util/utf8.hpp"

namespace tarvine {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

namespace {

// The two bytes as an unsigned base-16 number, or -1. Like a standard integer parser, a leading
// "+" is accepted as a sign, leaving one digit.
int escape_value(char first, char second) {
    const int low = hex_digit_value(second);
    if (low < 0) {
        return -1;
    }
    if (first == '+') {
        return low;
    }
    const int high = hex_digit_value(first);
    return high < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string percent_decode_bytes(std::string_view path) {
    std::string bytes;
    bytes.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            const int value = escape_value(path[i + 1], path[i + 2]);
            if (value >= 0) {
                bytes.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        bytes.push_back(path[i]);
    }
    return bytes;
}

std::string percent_decode_path(std::string_view path) {
    return utf8_lossy(percent_decode_bytes(path));
}

}  // namespace tarvine
