#include "util/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace tarvine {

void write_diagnostic_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tarvine
