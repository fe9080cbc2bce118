#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvine {

// The scheme, host and port of an address, as libcurl (the client that fetches it) reads them:
// the scheme and host in lower case, the port explicit or the scheme's default.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;

    bool operator==(const Origin&) const = default;
};

// Nothing when the text is not an absolute address with a host.
std::optional<Origin> origin_of(std::string_view address);

// Whether `address` lies on exactly `origin` (an address whose path is ignored). False when
// either cannot be read.
bool is_on_origin(std::string_view address, std::string_view origin);

// A Location value resolved against the address that answered with it; nothing when the two do
// not make an address.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& location);

}  // namespace tarvine
