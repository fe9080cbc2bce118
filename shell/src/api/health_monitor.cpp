#include "tarvine/api/health_monitor.hpp"

#include <thread>

#include "tarvine/api/api_relay.hpp"
#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"
#include "tarvine/http/response_head.hpp"
#include "tarvine/util/running_flag.hpp"

namespace tarvine {

namespace {

struct Probe {
    ResponseHeadReader answer{Redirects::followed};
};

// The probe needs the status line only: the transfer is cut off as soon as the final answer's
// head is in, so a health endpoint that streams or stalls its body costs nothing.
size_t on_probe_header(char* data, size_t size, size_t count, void* user) {
    auto& probe = *static_cast<Probe*>(user);
    const std::size_t length = size * count;
    return probe.answer.feed(std::string_view(data, length)) ? 0 : length;
}

size_t on_probe_body(char*, size_t, size_t, void*) {
    return 0;
}

}  // namespace

Result<nlohmann::json> HealthMonitor::start(std::string_view api_base,
                                            const HealthSettings& settings, EventSink& events) {
    if (m_running.exchange(true)) {
        return nlohmann::json();
    }
    RunningFlag running(m_running);

    auto created = create_curl_handle();
    TARVINE_TRY_STAGE(created, "Failed to create HTTP client: ");
    CURL* curl = created.value().get();
    const std::string url = join_api_url(api_base, "/health");
    Probe probe;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (auto preset = apply_service_request_preset(curl); !preset) {
        return Error{"Failed to create HTTP client: " + preset.error()};
    }
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.probe_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_probe_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &probe);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_probe_body);

    while (true) {
        probe = Probe{};
        curl_easy_perform(curl);  // cut off on purpose after the head, so the code says little
        const long status = probe.answer.done() ? probe.answer.head().status : 0;
        if (status >= 200 && status <= 299) {
            if (settings.on_recovery) {
                settings.on_recovery();
            }
            // A failure to deliver the event is the page's loss; the monitor still ends.
            try {
                events.emit("network-status", nlohmann::json{{"online", true}});
            } catch (...) {  // NOLINT(bugprone-empty-catch)
            }
            return nlohmann::json();
        }
        if (settings.wait) {
            if (!settings.wait(settings.pause)) {
                return Error{"health monitor given up"};
            }
        } else {
            std::this_thread::sleep_for(settings.pause);
        }
    }
}

}  // namespace tarvine
