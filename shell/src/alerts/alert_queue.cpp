/*
 * Keeps alert events behind one mutex: push appends until kCapacity is reached, and take_all hands
 * over the whole backlog and leaves the queue empty.
 */
#include "tarvine/alerts/alert_queue.hpp"

#include <utility>

namespace tarvine {

void to_json(nlohmann::json& out, const AlertEvent& event) {
    out = nlohmann::json{{"name", event.name}, {"payload", event.payload}};
}

bool AlertQueue::push(AlertEvent event) {
    std::lock_guard lock(m_mutex);
    if (m_events.size() >= kCapacity) {
        return false;
    }
    m_events.push_back(std::move(event));
    return true;
}

std::vector<AlertEvent> AlertQueue::take_all() {
    std::vector<AlertEvent> taken;
    {
        std::lock_guard lock(m_mutex);
        // Swapping under the lock lets the caller use the events after it is released.
        taken.swap(m_events);
    }
    return taken;
}

}  // namespace tarvine
