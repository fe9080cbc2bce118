#pragma once

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "util/diagnostics.hpp"
#include "util/result.hpp"

namespace tarvine {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// A fresh easy handle, after the process-wide libcurl initialisation (done once, before any
// thread uses libcurl). The error is a description without a prefix.
Result<CurlHandle> create_curl_handle();

// What every request of the program to its own service or update host does: HTTP(S) only, also
// after a redirect; up to 10 redirects followed; no signals; the program's user agent.
void set_service_request_defaults(CURL* handle);

// Parses an absolute http(s) address strictly: libcurl would otherwise guess "http://" for an
// address without a scheme, which no caller of ours wants. The error is libcurl's description.
Result<CurlUrl> parse_absolute_url(const std::string& url);

// The transfer's error text: libcurl's detailed message when it wrote one, else the code's text.
std::string curl_error_text(CURLcode code, const char* error_buffer);

// Builds a header list; the error names the first line libcurl could not take.
Result<CurlHeaderList> make_header_list(const std::vector<std::string>& lines);

// Follows the header blocks of one transfer — one per answer, several when interim (1xx)
// answers arrive or redirects are followed — and keeps what the latest block said. `complete()`
// tells a failure while waiting for the answer from one while reading its body.
class ResponseHead {
  public:
    explicit ResponseHead(bool follows_redirects) : m_follows_redirects(follows_redirects) {}

    // Feeds one raw header line as libcurl hands it over (with its CRLF). Returns true when the
    // line ended the head of the final answer.
    bool on_header_line(std::string_view line);

    bool complete() const { return m_complete; }
    long status() const { return m_status; }

    // The first value of a field of the latest block (name matched case-insensitively), without
    // the surrounding whitespace.
    std::optional<std::string> first(std::string_view name) const;

  private:
    bool m_follows_redirects;
    bool m_complete = false;
    long m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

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

// The standard reason phrase of a status code, "" for a code without one.
std::string_view reason_phrase(long status);

}  // namespace tarvine
