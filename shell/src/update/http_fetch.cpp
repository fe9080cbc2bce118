#include "update/http_fetch.hpp"

#include <cstdio>
#include <memory>

#include <curl/curl.h>

#include "bridge/curl_transfer.hpp"

namespace tarvine {

namespace {

std::size_t append_to_string(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::size_t append_to_file(char* data, std::size_t size, std::size_t count, void* target) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(target)) * size;
}

Result<long> perform(const std::string& url, curl_write_callback write, void* target) {
    auto handle = create_curl_handle();
    if (!handle) {
        return Error{"cannot create an HTTP client: " + handle.error()};
    }
    CurlHandle curl = std::move(handle).value();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    set_service_request_defaults(curl.get());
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

Result<FetchedBody> fetch_to_memory(const std::string& url) {
    FetchedBody fetched;
    auto status = perform(url, append_to_string, &fetched.body);
    if (!status) {
        return Error{status.error()};
    }
    fetched.status = status.value();
    if (fetched.status < 200 || fetched.status > 299) {
        return Error{"the server answered with status " + std::to_string(fetched.status)};
    }
    return fetched;
}

Result<Unit> fetch_to_file(const std::string& url, const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return Error{"cannot write " + path.string()};
    }
    auto status = perform(url, append_to_file, file);
    const bool closed = std::fclose(file) == 0;
    std::error_code ignored;
    if (!status) {
        std::filesystem::remove(path, ignored);
        return Error{status.error()};
    }
    if (status.value() < 200 || status.value() > 299) {
        std::filesystem::remove(path, ignored);
        return Error{"Download request failed with status: " + std::to_string(status.value())};
    }
    if (!closed) {
        std::filesystem::remove(path, ignored);
        return Error{"cannot write " + path.string()};
    }
    return Unit{};
}

}  // namespace tarvine
