#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvine {

// The pieces of an absolute address that the navigation guard, the page-bridge origin check and
// the link forwarding decide on. Parsing follows the browser's reading of an address where the
// two could disagree on which host is meant: "\" counts as "/" after an http(s) scheme, the
// user-info before the last "@" is dropped, tabs and line breaks are ignored, the host is
// percent-decoded and lower-cased. Anything a browser would normalise further (numeric IPv4
// forms, international names) is kept as written, so it can only fail an exact comparison.
struct UrlParts {
    std::string scheme;               // lower case, without ":"
    std::optional<std::string> host;  // present for http and https only; never empty
    std::optional<std::uint16_t> port;
    // http and https only: the path as written ("\\" read as "/"), without query and fragment;
    // "/" when the address has none.
    std::string path;
};

// Nothing when `address` does not start with a valid scheme, or when an http(s) address has a
// malformed authority.
std::optional<UrlParts> parse_url(std::string_view address);

// "scheme://host[:port]" for http and https addresses (default ports left out), else nothing.
std::optional<std::string> url_origin(std::string_view address);

}  // namespace tarvine
