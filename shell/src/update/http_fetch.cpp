/*
 * Runs one libcurl GET and routes the body either into a string or into an open file descriptor.
 * Both public functions go through `perform`, which sets up the handle, applies the service preset
 * and the stall limits, and returns the response status. Each one passes its own write callback
 * and target, then turns a status outside 200–299 into an error. For the descriptor path, a failed
 * write is recorded in a `DescriptorSink` and reported ahead of libcurl's own error.
 */
#include "tarvine/update/http_fetch.hpp"

#include <cerrno>
#include <cstring>

#include <curl/curl.h>
#include <unistd.h>

#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"

namespace tarvine {

namespace {

// Always accepts the whole piece, so libcurl never stops the transfer from this side.
std::size_t append_to_string(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct DescriptorSink {
    int fd = -1;
    // Zero while every write has succeeded; `fetch_to_descriptor` checks it before libcurl's
    // result.
    int error = 0;  // errno of the write that failed
};

// Anything short of the whole piece makes libcurl stop the transfer with a write error.
std::size_t append_to_descriptor(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<DescriptorSink*>(target);
    std::size_t done = 0;
    // Loops because `write` may take only part of the piece; an interrupted call is retried
    // without advancing.
    while (done < size * count) {
        const ssize_t wrote = ::write(sink->fd, data + done, size * count - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write cannot make progress and would loop for ever, so it is reported as
        // ENOSPC.
        if (wrote <= 0) {
            sink->error = wrote < 0 ? errno : ENOSPC;
            return done;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return done;
}

// Returns the final HTTP status; a transfer error yields libcurl's text for its code instead.
Result<long> perform(const std::string& url, FetchLimits limits, curl_write_callback write,
                     void* target) {
    auto handle = create_curl_handle();
    TARVINE_TRY_STAGE(handle, "cannot create an HTTP client: ");
    CurlHandle curl = std::move(handle).value();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    if (auto preset = apply_service_request_preset(curl.get()); !preset) {
        return Error{"cannot create an HTTP client: " + preset.error()};
    }
    // Less than one byte a second for the whole stall time ends the transfer, whether the
    // server went quiet before its answer or in the middle of the body.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    // The same stall time also bounds connecting, so a host that never accepts is given up as
    // well.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.stall.count()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, target);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        return Error{curl_easy_strerror(code)};
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

Result<FetchedBody> fetch_to_memory(const std::string& url, FetchLimits limits) {
    FetchedBody fetched;
    auto status = perform(url, limits, append_to_string, &fetched.body);
    TARVINE_TRY(status);
    fetched.status = status.value();
    if (fetched.status < 200 || fetched.status > 299) {
        return Error{"the server answered with status " + std::to_string(fetched.status)};
    }
    return fetched;
}

Result<Unit> fetch_to_descriptor(const std::string& url, int fd, FetchLimits limits) {
    // `error` starts at zero; only `append_to_descriptor` sets it.
    DescriptorSink sink{fd};
    auto status = perform(url, limits, append_to_descriptor, &sink);
    // Checked before the curl result so that the errno text replaces libcurl's generic write-error
    // message.
    if (sink.error != 0) {
        return Error{"cannot write the download: " + std::string(std::strerror(sink.error))};
    }
    TARVINE_TRY(status);
    if (status.value() < 200 || status.value() > 299) {
        return Error{"Download request failed with status: " + std::to_string(status.value())};
    }
    return Unit{};
}

}  // namespace tarvine
