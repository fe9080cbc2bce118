/*
 * Parses semantic version strings into major, minor, patch and pre-release identifiers, and orders
 * two versions by semantic-version precedence. Build metadata after '+' is checked for well-formed
 * identifiers and then dropped, so it plays no part in comparison.
 */
#include "tarvine/update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace tarvine {

namespace {

bool is_numeric(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric identifier: digits only, no leading zero unless it is "0".
std::optional<unsigned long long> parse_number(std::string_view s) {
    // Leading zeros are refused, so "07" fails while "0" and "70" pass; from_chars then also
    // refuses values too large for unsigned long long.
    if (!is_numeric(s) || (s.size() > 1 && s.front() == '0')) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

bool valid_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Every separator makes a split, so empty parts survive: "1..2" gives {"1","","2"} and "" gives
// {""}. Callers reject these through valid_identifier or parse_number.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

// '+' is split off before '-' is looked for, so in "1.2.3-rc.1+build-5" the dash inside the
// metadata is never taken as the start of the pre-release.
std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (const auto part : split(text.substr(plus + 1), '.')) {
            if (!valid_identifier(part)) {
                return std::nullopt;
            }
        }
        text = text.substr(0, plus);
    }
    SemanticVersion version;
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (const auto part : split(text.substr(dash + 1), '.')) {
            // Numeric pre-release identifiers follow the same no-leading-zero rule as the core
            // numbers, so "1.0.0-01" fails, while alphanumeric ones such as "0a" are kept as
            // written.
            if (!valid_identifier(part) || (is_numeric(part) && !parse_number(part))) {
                return std::nullopt;
            }
            version.prerelease.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    const auto major = parse_number(core[0]);
    const auto minor = parse_number(core[1]);
    const auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Returns -1, 0 or 1. The core numbers decide first. Then pre-release identifiers are compared
// pairwise from the left, and if all shared ones match, the longer list wins: 1.0.0-alpha <
// 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0.
int compare(const SemanticVersion& a, const SemanticVersion& b) {
    for (const auto& [x, y] :
         {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.prerelease.empty() || b.prerelease.empty()) {
        // A release follows every pre-release of the same version.
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    }
    const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        const std::string& x = a.prerelease[i];
        const std::string& y = b.prerelease[i];
        const bool x_num = is_numeric(x);
        const bool y_num = is_numeric(y);
        if (x_num && y_num) {
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;  // no leading zeros: longer is larger
            }
            // Equal-length digit strings compare correctly as text, so "19" < "21" without
            // converting either to a number.
            if (x != y) {
                return x < y ? -1 : 1;
            }
        } else if (x_num != y_num) {
            return x_num ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.prerelease.size() == b.prerelease.size()) {
        return 0;
    }
    return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace tarvine
