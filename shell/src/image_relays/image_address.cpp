#include "tarvine/image_relays/image_address.hpp"

#include <charconv>

#include <curl/curl.h>
#include <sodium.h>

#include "tarvine/http/curl_handles.hpp"
#include "tarvine/util/utf8.hpp"

namespace tarvine {

namespace {

Result<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* raw = nullptr;
    const CURLUcode rc = curl_url_get(url, part, &raw, flags);
    CurlText text(raw);
    if (rc != CURLUE_OK || raw == nullptr) {
        return Error{curl_url_strerror(rc)};
    }
    return std::string(raw);
}

Result<unsigned short> parse_port(const std::string& text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > 65535) {
        return Error{"invalid port"};
    }
    return static_cast<unsigned short>(value);
}

}  // namespace

Result<std::string> decode_image_key(std::string_view key) {
    std::string bytes(key.size() * 3 / 4 + 1, '\0');
    std::size_t length = 0;
    // No characters to ignore and no end pointer: anything outside the unpadded URL-safe
    // alphabet, padding included, makes the whole key invalid.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), key.data(),
                          key.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return Error{"key is not unpadded base64url"};
    }
    bytes.resize(length);
    if (utf8_lossy(bytes) != bytes) {
        return Error{"address is not UTF-8"};
    }
    return bytes;
}

namespace {

struct ParsedUrl {
    std::string url;
    std::string host;
    std::string port;  // explicit or the scheme's default
    bool explicit_port = false;
};

Result<ParsedUrl> parse_with_curl(const std::string& text) {
    CurlUrl url(curl_url());
    if (!url) {
        return Error{"out of memory"};
    }
    const CURLUcode rc =
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    if (rc != CURLUE_OK) {
        return Error{curl_url_strerror(rc)};
    }
    auto normalised = url_part(url.get(), CURLUPART_URL, 0);
    auto host = url_part(url.get(), CURLUPART_HOST, 0);
    auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!normalised || !host || !port) {
        return Error{"address has no host"};
    }
    const bool explicit_port = url_part(url.get(), CURLUPART_PORT, 0).ok();
    return ParsedUrl{std::move(normalised).value(), std::move(host).value(),
                     std::move(port).value(), explicit_port};
}

}  // namespace

Result<ImageAddress> parse_image_address(std::string_view text) {
    if (!text.starts_with("http://") && !text.starts_with("https://")) {
        return Error{"not an http or https address"};
    }
    // libcurl's parser is the one that later fetches the address, so the host checked here is the
    // host libcurl sees. What is fetched is the normalised form, so that form is parsed again and
    // must not change any more: a text whose meaning shifts between two readings (a
    // percent-encoded host that becomes a numeric IPv4 address on the second reading, say) is
    // refused rather than guessed at.
    auto first = parse_with_curl(std::string(text));
    TARVINE_TRY(first);
    auto parsed = parse_with_curl(first.value().url);
    TARVINE_TRY(parsed);
    if (parsed.value().url != first.value().url) {
        return Error{"address is ambiguous"};
    }
    ParsedUrl& url = parsed.value();
    std::string name = std::move(url.host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name.empty()) {
        return Error{"address has no host"};
    }
    auto connect_port = parse_port(url.port);
    TARVINE_TRY(connect_port);
    // Resolution uses the explicit port or 80 whatever the scheme; only the addresses matter.
    const unsigned short resolve_port = url.explicit_port ? connect_port.value() : 80;
    return ImageAddress{std::move(url.url), std::move(name), resolve_port, connect_port.value()};
}

}  // namespace tarvine
