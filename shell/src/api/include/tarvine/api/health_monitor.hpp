#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvine/util/event_sink.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

struct HealthSettings {
    // Connecting, sending and waiting for the status line of one probe.
    std::chrono::milliseconds probe_timeout{5000};
    // From the end of a failed probe to the start of the next.
    std::chrono::milliseconds pause{5000};
    // How the pause is spent; returning false gives the monitor up (the call then answers with
    // an error and no event). Empty: the thread sleeps and the monitor never gives up, as in the
    // program. Tests count probes and shorten the pause through it.
    std::function<bool(std::chrono::milliseconds)> wait;
    // Runs once the service answers, before the page is told: what must reach the service before
    // the page refetches (the changes made offline) goes here.
    std::function<void()> on_recovery;
};

// Probes "<API base>/health" until it answers 2xx (redirects followed), then emits
// "network-status" {"online": true} once. At most one monitor runs per HealthMonitor — the
// program keeps one for the process.
class HealthMonitor {
  public:
    // Blocks until the service recovers and answers null. A call while a monitor runs answers
    // null at once: the running monitor sends the event. The only error is "Failed to create HTTP
    // client: …" (and a monitor given up by `settings.wait`).
    Result<nlohmann::json> start(std::string_view api_base, const HealthSettings& settings,
                                 EventSink& events);

    bool running() const { return m_running.load(); }

  private:
    std::atomic<bool> m_running{false};
};

}  // namespace tarvine
