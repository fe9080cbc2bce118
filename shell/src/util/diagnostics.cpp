#include "util/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace tarvine {

void write_diagnostic_line(std::string_view line) {
    // Lines carry text from outside (a page's request path, say): a control character in it must
    // neither end the line early nor forge another one.
    std::string text;
    text.reserve(line.size() + 1);
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tarvine
