#pragma once

#include <string>
#include <string_view>

#include "tarvine/util/result.hpp"

namespace tarvine {

// An image address that passed the relay's checks, in the form libcurl normalised it.
struct ImageAddress {
    std::string url;                  // what is fetched
    std::string host;                 // what is resolved: a name, or an IP literal without "[]"
    unsigned short resolve_port = 0;  // the explicit port, or 80 (only the addresses matter)
    unsigned short connect_port = 0;  // the explicit port, or the scheme's default
};

// The key of "/_image/{key}" back to the address text: base64url (RFC 4648, section 5) without
// padding, strictly (a "=", a character of another alphabet or non-zero trailing bits are
// errors), and the bytes must be UTF-8.
Result<std::string> decode_image_key(std::string_view key);

// Checks an address the relay is asked to fetch, or is redirected to: it must start with exactly
// "http://" or "https://", parse as a URL, and name a host. Spaces and non-ASCII bytes in the
// path are percent-encoded, as browsers do for the addresses the pages hold.
Result<ImageAddress> parse_image_address(std::string_view text);

}  // namespace tarvine
