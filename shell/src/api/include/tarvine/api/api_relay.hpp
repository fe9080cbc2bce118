#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "tarvine/api/api_types.hpp"
#include "tarvine/api/token_store.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

struct RelaySettings {
    // Covers connecting, sending, waiting for the answer and reading the whole body.
    std::chrono::milliseconds total_timeout{30000};
    // The largest body passed back. It crosses to the page as one number per byte, four times
    // its size and more; a larger answer is a body failure, not an allocation that fails inside
    // the transfer.
    std::size_t max_body_bytes = std::size_t{256} << 20;
};

// The API base with every trailing "/" removed, immediately followed by `path`.
std::string join_api_url(std::string_view api_base, std::string_view path);

// Performs one request of the page: one attempt, any status is an answer. The bearer token is
// read from `tokens` once, just before the headers are set. Rejections carry the stage prefix
// the page sees ("client: ", "method: ", "b64 decode: ", "mime: ", "send: ", "body: ").
// Blocks the calling thread for the whole transfer.
Result<ApiResponse> relay_api_request(const ApiRequest& request, std::string_view api_base,
                                      SessionTokenStore& tokens,
                                      const RelaySettings& settings = {});

// The same request with `token` as the bearer credential (nothing: none), for a caller that has
// read the token itself. A failure to get any answer from the service — no connection, TLS, a
// time-out, a connection lost mid-body — sets `*unreachable` when given; a request refused before
// sending (a bad method, header or part) or an answer too large does not.
Result<ApiResponse> relay_api_request_as(const ApiRequest& request, std::string_view api_base,
                                         const std::optional<std::string>& token,
                                         const RelaySettings& settings,
                                         bool* unreachable = nullptr);

// The same request, answered as the record's JSON text (encode_api_response of what
// relay_api_request answers), encoded while the body arrives.
Result<std::vector<std::uint8_t>> relay_api_request_encoded(const ApiRequest& request,
                                                            std::string_view api_base,
                                                            SessionTokenStore& tokens,
                                                            const RelaySettings& settings = {});

}  // namespace tarvine
