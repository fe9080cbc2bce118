#include "tarvine/app/deep_links.hpp"

#include "tarvine/app/url_parts.hpp"

namespace tarvine {

std::optional<std::string> scheme_link_from_args(const std::vector<std::string>& argv) {
    if (argv.size() != 2) {
        return std::nullopt;
    }
    const std::string& address = argv[1];
    const auto parts = parse_url(address);
    if (!parts || parts->scheme != kDesktopScheme) {
        return std::nullopt;
    }
    // The scheme is forwarded in its canonical lower-case form, the rest as the desktop gave it.
    const std::size_t first = address.find_first_not_of(" \t\n\r");
    const std::size_t last = address.find_last_not_of(" \t\n\r");
    const std::string trimmed = address.substr(first, last - first + 1);
    return parts->scheme + trimmed.substr(trimmed.find(':'));
}

std::optional<std::string> DeepLinks::accept_launch(const std::vector<std::string>& argv) {
    auto link = scheme_link_from_args(argv);
    if (link) {
        m_current = {*link};
    }
    return link;
}

}  // namespace tarvine
