#pragma once

#include <string_view>

namespace tarvine {

// One diagnostic line on standard error, written in one call so that lines from concurrent
// requests and tasks do not interleave.
void write_diagnostic_line(std::string_view line);

}  // namespace tarvine
