/*
 * Applies the option presets declared in the header to an easy handle through a chain that stops
 * at the first option libcurl refuses and names it in the error. The download preset is the base,
 * the service preset adds its user agent to it, and the stream preset builds on the service preset
 * in turn. The relay preset and the connection pinning stand alone.
 */
#include "tarvine/http/presets.hpp"

#include <climits>

#include "tarvine/util/build_config.hpp"

namespace tarvine {

namespace {

// Sets options in order and remembers the first one libcurl refused.
class Options {
  public:
    explicit Options(CURL* handle) : m_handle(handle) {}

    template <typename Value>
    Options& set(CURLoption option, const char* name, Value value) {
        // Once one option has failed, later ones are not attempted, so m_failed keeps the name of
        // the first refused option.
        if (m_failed.empty() && curl_easy_setopt(m_handle, option, value) != CURLE_OK) {
            m_failed = name;
        }
        return *this;
    }

    Result<Unit> result() const {
        if (!m_failed.empty()) {
            return Error{"libcurl refused " + m_failed};
        }
        return Unit{};
    }

  private:
    CURL* m_handle;
    std::string m_failed;
};

// Turns one name into both the option and its text: TARVINE_OPTION(MAXREDIRS) gives
// CURLOPT_MAXREDIRS, "MAXREDIRS".
#define TARVINE_OPTION(option) CURLOPT_##option, #option

}  // namespace

Result<Unit> apply_download_preset(CURL* handle) {
    return Options(handle)
        .set(TARVINE_OPTION(PROTOCOLS_STR), "http,https")
        // Without this libcurl would also follow a redirect to ftp.
        .set(TARVINE_OPTION(REDIR_PROTOCOLS_STR), "http,https")
        .set(TARVINE_OPTION(FOLLOWLOCATION), 1L)
        .set(TARVINE_OPTION(MAXREDIRS), 10L)
        .set(TARVINE_OPTION(NOSIGNAL), 1L)
        .result();
}

Result<Unit> apply_service_request_preset(CURL* handle) {
    if (auto base = apply_download_preset(handle); !base) {
        return base;
    }
    // libcurl copies the string.
    const std::string user_agent(build_config::kHttpUserAgent);
    return Options(handle).set(TARVINE_OPTION(USERAGENT), user_agent.c_str()).result();
}

Result<Unit> apply_stream_preset(CURL* handle) {
    if (auto base = apply_service_request_preset(handle); !base) {
        return base;
    }
    return Options(handle)
        .set(TARVINE_OPTION(ACCEPT_ENCODING), "gzip")
        .set(TARVINE_OPTION(TIMEOUT_MS), 0L)
        .set(TARVINE_OPTION(CONNECTTIMEOUT_MS), static_cast<long>(INT_MAX))
        .result();
}

Result<Unit> apply_relay_preset(CURL* handle, std::string_view user_agent) {
    // A string_view need not end in a NUL byte, and libcurl reads a C string, so the agent is
    // copied into a std::string first.
    const std::string agent(user_agent);
    return Options(handle)
        .set(TARVINE_OPTION(PROTOCOLS_STR), "http,https")
        .set(TARVINE_OPTION(FOLLOWLOCATION), 0L)
        .set(TARVINE_OPTION(NOSIGNAL), 1L)
        .set(TARVINE_OPTION(USERAGENT), agent.c_str())
        .result();
}

Result<CurlHeaderList> pin_connections(CURL* handle, const std::string& host, unsigned short port) {
    // An empty source host and port: the entry applies to every connection of the handle.
    auto connect_to = make_header_list({"::" + host + ":" + std::to_string(port)});
    TARVINE_TRY(connect_to);
    // An empty proxy string makes libcurl use no proxy at all, even one named in the environment.
    auto applied = Options(handle)
                       .set(TARVINE_OPTION(PROXY), "")
                       .set(TARVINE_OPTION(CONNECT_TO), connect_to.value().get())
                       .result();
    TARVINE_TRY(applied);
    return connect_to;
}

#undef TARVINE_OPTION

}  // namespace tarvine
