#pragma once

#include <cstddef>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace tarvine {

// The asynchronous runtime: one io_context run by a pool of worker threads, which serves the
// local server and every non-blocking task, and a separate pool for blocking work (libcurl
// transfers, DNS look-ups, file writes, long-lived streams) so that such work never starves the
// server. The programs keep theirs until exit; tests stop theirs.
class Runtime {
  public:
    explicit Runtime(std::size_t threads = default_thread_count());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& context() { return m_context; }

    // Where blocking work runs. Every task may block one of its threads for as long as it needs.
    boost::asio::thread_pool& blocking() { return m_blocking; }

    // True on one of this runtime's worker threads, where blocking on the runtime would deadlock.
    bool on_worker_thread() const;

    static std::size_t default_thread_count();
    static constexpr std::size_t kBlockingThreads = 16;

  private:
    boost::asio::io_context m_context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
    boost::asio::thread_pool m_blocking{kBlockingThreads};
};

}  // namespace tarvine
