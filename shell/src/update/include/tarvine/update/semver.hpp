#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvine {

// A semantic version (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) with its precedence rules: build
// metadata plays no part, a pre-release sorts before its release, pre-release identifiers compare
// numerically when both are numbers and as text otherwise.
struct SemanticVersion {
    unsigned long long major = 0;
    unsigned long long minor = 0;
    unsigned long long patch = 0;
    std::vector<std::string> prerelease;

    static std::optional<SemanticVersion> parse(std::string_view text);
};

// Negative, zero or positive as `a` precedes, equals or follows `b`.
int compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tarvine
