#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvine {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it does not start with
// one. With `incomplete` set, a truncated but so far valid sequence at the end reports its length
// through it instead (so a streaming caller can wait for more bytes).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t* incomplete = nullptr);

// Converts bytes to valid UTF-8, replacing every maximal invalid subsequence with U+FFFD (the
// replacement practice recommended by Unicode, also used by WHATWG decoders).
std::string utf8_lossy(std::string_view bytes);

}  // namespace tarvine
