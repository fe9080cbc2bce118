/*
 * Starts the worker threads that run the shared io_context and stops them on destruction; the work
 * guard keeps run() from returning while no work is queued.
 */
#include "util/runtime.hpp"

#include <algorithm>

namespace tarvine {

Runtime::Runtime(std::size_t threads)
    : m_context(static_cast<int>(threads)), m_work(boost::asio::make_work_guard(m_context)) {
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { m_context.run(); });
    }
}

Runtime::~Runtime() {
    m_blocking.stop();
    m_blocking.join();
    m_work.reset();
    m_context.stop();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

bool Runtime::on_worker_thread() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(m_threads.begin(), m_threads.end(),
                       [self](const std::thread& t) { return t.get_id() == self; });
}

std::size_t Runtime::default_thread_count() {
    // hardware_concurrency may report 0 when it cannot tell, so at least two workers run either
    // way.
    return std::max(2U, std::thread::hardware_concurrency());
}

}  // namespace tarvine
