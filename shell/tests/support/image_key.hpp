#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvine::test {

// The key of a relay address ("/_image/{key}", "/_audio/{key}") written the way the page writes
// it: base64url without padding. Encoded here independently of the relay's decoder, so a fault in
// the decoder cannot hide behind the same fault in the tests.
inline std::string base64url(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : bytes) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(accumulator >> bits) & 0x3F]);
        }
    }
    if (bits > 0) {
        out.push_back(kAlphabet[(accumulator << (6 - bits)) & 0x3F]);
    }
    return out;
}

}  // namespace tarvine::test
