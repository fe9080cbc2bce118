/*
 * Creates libcurl's owning handles, parsed addresses and header lists, and reports each failure as
 * a Result error rather than a null pointer. Every creator except the header-list builder first
 * goes through ensure_curl_initialised, so libcurl's global set-up runs before any handle exists,
 * and a failed set-up stops each of them with the same message.
 */
#include "tarvine/http/curl_handles.hpp"

namespace tarvine {

Result<Unit> ensure_curl_initialised() {
    // A function-local static runs its initialiser once, whichever thread gets here first, and
    // every other thread waits until it has run.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The static also caches a failed set-up: it is never retried, and every later call returns
    // the same libcurl description.
    if (init != CURLE_OK) {
        return Error{curl_easy_strerror(init)};
    }
    return Unit{};
}

Result<CurlHandle> create_curl_handle() {
    if (auto init = ensure_curl_initialised(); !init) {
        return Error{init.error()};
    }
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        return Error{"libcurl could not create a transfer handle"};
    }
    return handle;
}

Result<CurlMultiHandle> create_curl_multi() {
    if (auto init = ensure_curl_initialised(); !init) {
        return Error{init.error()};
    }
    CurlMultiHandle handle(curl_multi_init());
    if (!handle) {
        return Error{"libcurl could not create a multi handle"};
    }
    return handle;
}

Result<CurlUrl> parse_absolute_url(const std::string& url) {
    if (auto init = ensure_curl_initialised(); !init) {
        return Error{init.error()};
    }
    CurlUrl parsed(curl_url());
    if (!parsed) {
        return Error{"out of memory"};
    }
    const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) {
        return Error{curl_url_strerror(rc)};
    }
    return parsed;
}

// An empty buffer means libcurl wrote no detail for this transfer, so the code's generic text is
// used instead.
std::string curl_error_text(CURLcode code, const char* error_buffer) {
    if (error_buffer != nullptr && error_buffer[0] != '\0') {
        return error_buffer;
    }
    return curl_easy_strerror(code);
}

Result<CurlHeaderList> make_header_list(const std::vector<std::string>& lines) {
    CurlHeaderList list;
    for (const std::string& line : lines) {
        // curl_slist_append hands back the list's head: the new node when the list was empty,
        // otherwise the same head as before. When it fails, the list keeps what it already held
        // and is freed on return.
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next == nullptr) {
            return Error{"out of memory"};
        }
        (void)list.release();
        // release gives up the old head without freeing it, because that head is still part of the
        // list that reset now owns.
        list.reset(next);
    }
    return list;
}

}  // namespace tarvine
