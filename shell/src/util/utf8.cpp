/*
 * Validates UTF-8 one sequence at a time and builds the lossy conversion on top of that check.
 * utf8_lossy copies each valid sequence as it is; for an invalid one it writes a single U+FFFD and
 * skips the longest prefix that could still have begun a valid sequence.
 */
#include "tarvine/util/utf8.hpp"

namespace tarvine {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t* incomplete) {
    if (incomplete != nullptr) {
        *incomplete = 0;
    }
    if (bytes.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t need = 0;
    // Allowed range of the second byte: lead bytes E0, ED, F0 and F4 narrow it, and every later
    // byte need only be a plain continuation.
    unsigned char second_lo = 0x80;
    unsigned char second_hi = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) {
            second_lo = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            second_hi = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) {
            second_lo = 0x90;
        } else if (lead == 0xF4) {
            second_hi = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        // 0x80 to 0xC1 (continuations and overlong two-byte leads) and 0xF5 and above never start
        // a sequence.
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= bytes.size()) {
            if (incomplete != nullptr) {
                *incomplete = i;
            }
            return 0;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool ok = i == 1 ? (c >= second_lo && c <= second_hi) : is_continuation(c);
        if (!ok) {
            return 0;
        }
    }
    return need;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t truncated = 0;
        const std::size_t n = utf8_sequence_length(bytes.substr(i), &truncated);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        out.append(kReplacement);
        // A maximal subpart: the lead byte plus the continuation bytes that were still valid.
        std::size_t skip = 1;
        if (truncated > 0) {
            skip = truncated;
        } else {
            // With F0 9F 41, the prefix F0 9F reads as truncated but valid and F0 9F 41 does not,
            // so skip stops at 2: one U+FFFD replaces F0 9F, and 41 is copied on the next pass.
            while (skip < 4 && i + skip < bytes.size() &&
                   utf8_sequence_length(bytes.substr(i, skip + 1), &truncated) == 0 &&
                   truncated == skip + 1) {
                ++skip;
            }
        }
        i += skip;
    }
    return out;
}

}  // namespace tarvine
