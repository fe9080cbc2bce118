#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvine {

// One record of the alert queue, as the page receives it from poll_sse_events.
struct AlertEvent {
    std::string name;
    nlohmann::json payload;
};

// {"name": …, "payload": …}
void to_json(nlohmann::json& out, const AlertEvent& event);

// The records the page has not polled yet, oldest first. It is bounded so that a page that stops
// polling cannot make the stream grow memory without limit: once full, new records are dropped
// and the ones already waiting are kept.
class AlertQueue {
  public:
    static constexpr std::size_t kCapacity = 100;

    // Appends the record unless the queue is full; returns whether it was kept.
    bool push(AlertEvent event);

    // Moves every record out, leaving the queue empty.
    std::vector<AlertEvent> take_all();

  private:
    std::mutex m_mutex;
    std::vector<AlertEvent> m_events;
};

}  // namespace tarvine
