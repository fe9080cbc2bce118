#pragma once

// The settings each kind of outbound request starts from, so that every client of the program
// agrees on what it may follow and how it identifies itself. Each returns the name of the first
// option libcurl refused (only an older libcurl than the one we build against would).

#include <string>
#include <string_view>

#include <curl/curl.h>

#include "tarvine/http/curl_handles.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// A request to the program's service or update host: HTTP(S) only, also after a redirect; up to
// 10 redirects followed; no signals; the program's user agent.
Result<Unit> apply_service_request_preset(CURL* handle);

// A file the page asked to download: as a service request, but without a user agent, since the
// address may be anyone's.
Result<Unit> apply_download_preset(CURL* handle);

// A stream that stays open as long as the server keeps it (the alert stream): the service
// request's settings plus gzip, and no time limit at all. libcurl has no "never" for the
// connect phase; its largest accepted value (about 24 days) stands in for it.
Result<Unit> apply_stream_preset(CURL* handle);

// A relay transfer: HTTP(S) only, redirects not followed (the relay vets each hop itself), no
// signals, the given user agent.
Result<Unit> apply_relay_preset(CURL* handle, std::string_view user_agent);

// Sends every connection of the handle to `host`:`port` (an address vetted beforehand), whatever
// the address or a redirect names, and never through a proxy, which would resolve the host out of
// reach of the vetting. The list returned must outlive the transfer.
Result<CurlHeaderList> pin_connections(CURL* handle, const std::string& host, unsigned short port);

}  // namespace tarvine
