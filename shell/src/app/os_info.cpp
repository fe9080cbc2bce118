/*
 * Builds the platform description handed to the page from os-release text, of which only the
 * version line is read; every other field is fixed. read_os_release supplies that text from the
 * first of the two standard os-release locations that opens.
 */
#include "tarvine/app/os_info.hpp"

#include <fstream>
#include <iterator>

namespace tarvine {

nlohmann::json os_description(std::string_view os_release) {
    std::string version = "unknown";
    std::size_t start = 0;
    // Scans line by line, and each VERSION_ID line overrides an earlier one. For
    // VERSION_ID="22.04" the matching quotes are dropped and version becomes 22.04.
    while (start < os_release.size()) {
        std::size_t end = os_release.find('\n', start);
        if (end == std::string_view::npos) {
            end = os_release.size();
        }
        std::string_view line = os_release.substr(start, end - start);
        start = end + 1;
        constexpr std::string_view kKey = "VERSION_ID=";
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
            line.back() == line.front()) {
            line = line.substr(1, line.size() - 2);
        }
        // An empty value, or a pair of bare quotes, leaves the version as it was: "unknown" if no
        // earlier line set it.
        if (!line.empty()) {
            version = std::string(line);
        }
    }
    return {
        {"platform", "linux"}, {"type", "linux"},     {"family", "unix"},   {"arch", "x86_64"},
        {"eol", "\n"},         {"exe_extension", ""}, {"version", version},
    };
}

std::string read_os_release() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    // Neither file opened: the empty text makes os_description report "unknown".
    return {};
}

}  // namespace tarvine
