#include "tarvine/server/runtime.hpp"

#include <algorithm>

#include <sched.h>

namespace tarvine {

Runtime::Runtime(std::size_t threads) {
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i) {
        m_lanes.push_back(std::make_unique<boost::asio::io_context>(1));
        m_work.push_back(boost::asio::make_work_guard(*m_lanes.back()));
    }
    for (auto& lane : m_lanes) {
        m_threads.emplace_back([context = lane.get()] { context->run(); });
    }
}

Runtime::~Runtime() {
    for (auto* pool : {&m_open_ended, &m_relays, &m_blocking}) {
        pool->stop();
        pool->join();
    }
    m_work.clear();
    for (auto& lane : m_lanes) {
        lane->stop();
    }
    for (auto& thread : m_threads) {
        thread.join();
    }
}

boost::asio::io_context& Runtime::next_lane() {
    return *m_lanes[m_next_lane.fetch_add(1, std::memory_order_relaxed) % m_lanes.size()];
}

bool Runtime::on_worker_thread() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(m_threads.begin(), m_threads.end(),
                       [self](const std::thread& t) { return t.get_id() == self; });
}

std::size_t Runtime::default_thread_count() {
    // The processors this process may run on, which can be far fewer than the machine has (a
    // CPU set or an affinity mask); lanes beyond them would only take turns on the same cores.
    // Two at least, so that one lane's long write does not hold up every other connection.
    std::size_t processors = std::thread::hardware_concurrency();
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        processors = static_cast<std::size_t>(CPU_COUNT(&usable));
    }
    return std::max<std::size_t>(2, processors);
}

}  // namespace tarvine
