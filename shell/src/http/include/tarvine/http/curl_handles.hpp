#pragma once

// The program's one way to hold libcurl objects: owning handles that clean up after themselves,
// created only after libcurl's process-wide set-up has run once.

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "tarvine/util/result.hpp"

namespace tarvine {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
// A string libcurl allocated (curl_url_get, curl_easy_escape).
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// libcurl's process-wide set-up, run once whichever thread asks first. Every function below
// calls it; code that uses libcurl some other way calls it before its first transfer. The error
// is libcurl's description.
Result<Unit> ensure_curl_initialised();

// A fresh easy handle. The error is a description without a prefix.
Result<CurlHandle> create_curl_handle();
// A fresh multi handle, for transfers that must be woken from another thread.
Result<CurlMultiHandle> create_curl_multi();

// Parses an absolute http(s) address strictly: libcurl would otherwise guess "http://" for an
// address without a scheme, which no caller of ours wants. The error is libcurl's description.
Result<CurlUrl> parse_absolute_url(const std::string& url);

// The transfer's error text: libcurl's detailed message when it wrote one, else the code's text.
std::string curl_error_text(CURLcode code, const char* error_buffer);

// Builds a header list. libcurl refuses a line only when it runs out of memory.
Result<CurlHeaderList> make_header_list(const std::vector<std::string>& lines);

// Runs the work of a libcurl callback. An allocation that fails there stops the transfer (the
// callback answers 0 and `failure` says why) instead of unwinding through libcurl's C frames.
template <typename Work>
std::size_t callback_without_throwing(std::optional<std::string>& failure, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
        return 0;
    }
}

}  // namespace tarvine
