/*
 * Turns a Range header and a body size into a ByteRangeAnswer. A missing header, or anything that
 * is not one well-formed byte range, gives the default answer: the whole body.
 */
#include "tarvine/image_relays/byte_range.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "tarvine/util/strings.hpp"

namespace tarvine {

namespace {

// Digits only: a sign, a space, an empty text or a value past 2^64-1 is refused.
std::optional<std::uint64_t> number_of(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ByteRangeAnswer byte_range_of(std::optional<std::string_view> header, std::uint64_t size) {
    using Kind = ByteRangeAnswer::Kind;
    if (!header) {
        return {};
    }
    std::string_view spec = trim(*header);
    constexpr std::string_view kUnit = "bytes=";
    if (spec.size() < kUnit.size() || !iequals(spec.substr(0, kUnit.size()), kUnit)) {
        return {};
    }
    spec = trim(spec.substr(kUnit.size()));
    const std::size_t dash = spec.find('-');
    // A list of ranges is ignored, and the whole body answers.
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) {
        return {};
    }
    const std::string_view from = trim(spec.substr(0, dash));
    const std::string_view to = trim(spec.substr(dash + 1));
    if (from.empty()) {
        // The last n bytes.
        const auto suffix = number_of(to);
        if (!suffix) {
            return {};
        }
        if (*suffix == 0 || size == 0) {
            return {Kind::unsatisfiable};
        }
        // Example, size 1000: "bytes=-300" gives 700..999, and "bytes=-5000" gives 0..999.
        return {Kind::part, *suffix >= size ? 0 : size - *suffix, size - 1};
    }
    const auto first = number_of(from);
    // An open end counts as UINT64_MAX and is clipped below. Example, size 1000: "bytes=100-"
    // gives 100..999.
    const auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number_of(to);
    // A reversed range such as "5-2" is ignored rather than answered 416.
    if (!first || !last || *last < *first) {
        return {};
    }
    // For an empty body, every start is at or past the end, so the answer is unsatisfiable.
    if (*first >= size) {
        return {Kind::unsatisfiable};
    }
    return {Kind::part, *first, std::min(*last, size - 1)};
}

}  // namespace tarvine
