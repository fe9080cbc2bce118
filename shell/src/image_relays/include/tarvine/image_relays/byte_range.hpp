#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvine {

// What a Range header asks of a body of known size, as a media element seeks through a file.
struct ByteRangeAnswer {
    enum class Kind {
        whole,          // no usable range: the whole body, 200
        part,           // bytes first..last (inclusive), 206
        unsatisfiable,  // nothing of the body is in the range, 416
    };
    Kind kind = Kind::whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// One range of bytes ("bytes=0-99", "bytes=100-", "bytes=-500"), its end clipped to the body.
// A header that is not a single byte range is ignored, as a server may: the whole body answers.
ByteRangeAnswer byte_range_of(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace tarvine
