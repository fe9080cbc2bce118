/*
 * Reads addresses with libcurl's own URL parser, so that origin checks and redirect resolution
 * agree with the client that performs the fetch. origin_of parses one address into an Origin,
 * is_on_origin compares the readings of two addresses, and resolve_reference sets the base and
 * then the Location into a single handle.
 */
#include "origin.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <curl/curl.h>

namespace tarvine {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Copies one part out of the handle and frees libcurl's string; nothing when the call fails or the
// part is absent.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string value(text);
    curl_free(text);
    return value;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::optional<Origin> origin_of(std::string_view address) {
    CurlUrl url(curl_url());
    // CURLU_NON_SUPPORT_SCHEME lets an address whose scheme libcurl cannot fetch still be parsed
    // instead of refused.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(),
                             CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(url.get(), CURLUPART_SCHEME, 0);
    auto host = part(url.get(), CURLUPART_HOST, 0);
    auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty() || !port) {
        return std::nullopt;
    }
    return Origin{lower(std::move(*scheme)), lower(std::move(*host)), std::move(*port)};
}

bool is_on_origin(std::string_view address, std::string_view origin) {
    const auto of_address = origin_of(address);
    const auto expected = origin_of(origin);
    return of_address && expected && *of_address == *expected;
}

std::optional<std::string> resolve_reference(const std::string& base, const std::string& location) {
    CurlUrl url(curl_url());
    // The second CURLUPART_URL set is read relative to the first, so a relative Location resolves
    // against base and an absolute one replaces it.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(url.get(), CURLUPART_URL, 0);
}

}  // namespace tarvine
