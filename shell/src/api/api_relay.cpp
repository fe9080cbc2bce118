#include "tarvine/api/api_relay.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "tarvine/api/multipart.hpp"
#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"
#include "tarvine/http/response_head.hpp"
#include "tarvine/util/diagnostics.hpp"
#include "tarvine/util/http_field.hpp"
#include "tarvine/util/strings.hpp"

namespace tarvine {

namespace {

bool is_method_token(std::string_view method) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

// Headers that say where the body ends, what the connection does or which host is meant. The
// relay frames and routes every request itself; from the page they could cut the body short and
// have the rest read as a second request by whatever sits in front of the API.
bool is_framing_header(std::string_view name) {
    constexpr std::string_view kFraming[] = {
        "Content-Length",   "Transfer-Encoding", "Host", "Connection", "Keep-Alive",
        "Proxy-Connection", "Upgrade",           "TE",   "Trailer",    "Expect"};
    return std::any_of(std::begin(kFraming), std::end(kFraming),
                       [name](std::string_view framing) { return iequals(name, framing); });
}

// Visible ASCII or tab: the only values passed back to the page.
bool is_visible_ascii(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 32 && byte <= 126);
    });
}

// The header line as libcurl takes it. libcurl reads "Name:" as "remove this header", so an
// empty value is written "Name;", which it sends as an empty header.
Result<std::string> header_line(const std::string& name, const std::string& value) {
    if (!is_method_token(name)) {
        return Error{"invalid HTTP header name `" + name + "`"};
    }
    if (!is_http_field_value(value)) {
        return Error{"invalid HTTP header value for `" + name + "`"};
    }
    return value.empty() ? name + ";" : name + ": " + value;
}

struct Transfer {
    explicit Transfer(std::string_view method_, std::string_view url_)
        : method(method_), url(url_) {}
    std::string_view method;
    std::string_view url;
    ResponseHeadReader answer{Redirects::followed};
    std::string body;
    // When set, the body goes here as it arrives instead of into `body`.
    ApiRecordEncoder* encoder = nullptr;
    CURL* handle = nullptr;
    std::size_t max_body = 0;
    std::size_t received = 0;
    // Why a callback stopped the transfer; nothing may be thrown back through libcurl.
    std::optional<std::string> failure;
};

constexpr curl_off_t kLargestReservation = curl_off_t{64} << 20;

// The body length the answer announces, for sizing its buffer once instead of letting it double
// its way up; 0 when unknown, or when the claim is beyond any answer this API gives (the body
// then grows as the bytes actually arrive).
std::size_t announced_length(CURL* handle) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && announced <= kLargestReservation) {
        return static_cast<std::size_t>(announced);
    }
    return 0;
}

size_t take_header(Transfer& transfer, std::string_view line) {
    if (transfer.answer.feed(line)) {
        const long status = transfer.answer.head().status;
        if (status >= 400) {
            log_error(LogModule::api, "api_request " + std::string(transfer.method) + " " +
                                          std::string(transfer.url) + " -> " +
                                          std::to_string(status));
        }
        if (!transfer.encoder) {
            transfer.body.reserve(std::min(announced_length(transfer.handle), transfer.max_body));
        }
    }
    return line.size();
}

size_t take_body(Transfer& transfer, std::string_view bytes) {
    transfer.received += bytes.size();
    if (transfer.received > transfer.max_body) {
        transfer.failure =
            "the answer is larger than " + std::to_string(transfer.max_body) + " bytes";
        return 0;
    }
    if (!transfer.encoder) {
        transfer.body.append(bytes);
        return bytes.size();
    }
    if (!transfer.encoder->started()) {
        // Body bytes only come for the final answer, whose status is known by now.
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        transfer.encoder->start(status,
                                std::min(announced_length(transfer.handle), transfer.max_body));
    }
    transfer.encoder->append_body(bytes);
    return bytes.size();
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    return callback_without_throwing(transfer.failure, [&] {
        return take_header(transfer, std::string_view(data, size * count));
    });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    return callback_without_throwing(transfer.failure, [&] {
        return take_body(transfer, std::string_view(data, size * count));
    });
}

Error send_failure(const std::string& description) {
    log_error(LogModule::api, "api_request send failed: " + description);
    return Error{"send: " + description};
}

}  // namespace

std::string join_api_url(std::string_view api_base, std::string_view path) {
    while (api_base.ends_with('/')) {
        api_base.remove_suffix(1);
    }
    std::string url(api_base);
    url += path;
    return url;
}

namespace {

// The transfer both forms share; with an encoder the answer's body is left empty. A failure to
// reach the service sets `unreachable`, when given.
Result<ApiResponse> perform_api_request(const ApiRequest& request, std::string_view api_base,
                                        const std::optional<std::string>& token,
                                        const RelaySettings& settings, ApiRecordEncoder* encoder,
                                        bool* unreachable) {
    const std::string url = join_api_url(api_base, request.path);
    log_info(LogModule::api, "api_request " + request.method + " " + url);

    auto created = create_curl_handle();
    TARVINE_TRY_STAGE(created, "client: ");
    CURL* curl = created.value().get();

    if (!is_method_token(request.method)) {
        return Error{"method: invalid HTTP method"};
    }

    // The path is appended to the base as it is: anything but an absolute path could turn the
    // base into a user name ("@host/x") and send the bearer token to another host.
    if (!request.path.starts_with('/')) {
        return send_failure("the path does not begin with \"/\"");
    }
    // libcurl takes the address as a C string: a NUL would silently cut the path short.
    if (request.path.find('\0') != std::string::npos) {
        return send_failure("the path contains a NUL byte");
    }

    // Header lines in sending order; adding never replaces, so a name given twice goes twice.
    std::vector<Result<std::string>> lines;
    if (token) {
        lines.emplace_back(header_line("Authorization", "Bearer " + *token));
    }
    for (const auto& [name, value] : request.headers) {
        if (is_framing_header(name)) {
            lines.emplace_back(Error{"the header `" + name + "` is set by the relay itself"});
            continue;
        }
        lines.emplace_back(header_line(name, value));
    }

    std::optional<std::string> payload;
    if (request.multipart) {
        auto form = build_multipart_form(*request.multipart);
        TARVINE_TRY(form);
        lines.emplace_back("Content-Type: " + form.value().content_type());
        payload = std::move(form.value().body);
    } else if (request.body) {
        lines.emplace_back(std::string("Content-Type: application/json"));
        payload = *request.body;
    }
    // libcurl would otherwise hold back a large body for an "Expect: 100-continue" round-trip.
    lines.emplace_back(std::string("Expect:"));

    // An invalid header is a failure to send, found before anything leaves the machine.
    std::vector<std::string> header_lines;
    for (auto& line : lines) {
        if (!line) {
            return send_failure(line.error());
        }
        header_lines.push_back(std::move(line).value());
    }
    auto header_list = make_header_list(header_lines);
    if (!header_list) {
        return send_failure(header_list.error());
    }
    auto parsed_url = parse_absolute_url(url);
    if (!parsed_url) {
        return send_failure(parsed_url.error());
    }

    Transfer transfer(request.method, url);
    transfer.handle = curl;
    transfer.encoder = encoder;
    transfer.max_body = settings.max_body_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_CURLU, parsed_url.value().get());
    if (auto preset = apply_service_request_preset(curl); !preset) {
        return Error{"client: " + preset.error()};
    }
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.value().get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    // The method goes out exactly as given. libcurl's own verbs are used where they change how
    // the transfer runs (a GET, a HEAD that has no body to wait for, a POST with its body);
    // every other token is sent verbatim.
    if (payload) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(payload->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload->data());
        if (request.method != "POST") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        // A callback's own refusal (an answer too large) came from the service; anything else
        // libcurl reports is a way to the service that did not work.
        if (unreachable != nullptr && !transfer.failure) {
            *unreachable = true;
        }
        const std::string description =
            transfer.failure.value_or(curl_error_text(rc, error_buffer));
        if (transfer.answer.done()) {
            return Error{"body: " + description};
        }
        return send_failure(description);
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    ApiResponse response;
    response.status = status;
    response.body = std::move(transfer.body);
    if (auto type = transfer.answer.head().first("content-type"); type && is_visible_ascii(*type)) {
        response.content_type = std::move(*type);
    }
    if (auto value = transfer.answer.head().first("retry-after");
        value && is_visible_ascii(*value)) {
        response.retry_after = std::move(*value);
    }
    if (auto value = transfer.answer.head().first("x-retry-after");
        value && is_visible_ascii(*value)) {
        response.x_retry_after = std::move(*value);
    }
    return response;
}

}  // namespace

Result<ApiResponse> relay_api_request(const ApiRequest& request, std::string_view api_base,
                                      SessionTokenStore& tokens, const RelaySettings& settings) {
    return perform_api_request(request, api_base, tokens.read(), settings, nullptr, nullptr);
}

Result<ApiResponse> relay_api_request_as(const ApiRequest& request, std::string_view api_base,
                                         const std::optional<std::string>& token,
                                         const RelaySettings& settings, bool* unreachable) {
    return perform_api_request(request, api_base, token, settings, nullptr, unreachable);
}

Result<std::vector<std::uint8_t>> relay_api_request_encoded(const ApiRequest& request,
                                                            std::string_view api_base,
                                                            SessionTokenStore& tokens,
                                                            const RelaySettings& settings) {
    ApiRecordEncoder encoder;
    auto response =
        perform_api_request(request, api_base, tokens.read(), settings, &encoder, nullptr);
    TARVINE_TRY(response);
    return encoder.finish(response.value());
}

}  // namespace tarvine
