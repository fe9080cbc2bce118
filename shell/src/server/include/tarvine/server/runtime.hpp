#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace tarvine {

// The asynchronous runtime. Its worker threads each run their own io_context (a "lane"): work on
// one lane never contends for another lane's locks, and everything on a lane runs on one thread,
// so a connection placed on a lane needs no strand. Blocking work goes to separate pools so that
// it never starves the lanes, and work that may block for good (no time-out: relayed transfers,
// downloads, the alert stream, update downloads) has pools of its own, so that however much of
// it hangs, the bounded work (`api_request` and its 30 s limit) always finds a thread. The
// programs keep their runtime until exit; tests stop theirs.
class Runtime {
  public:
    explicit Runtime(std::size_t threads = default_thread_count());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The lane for general tasks (timers, background loops, the listener).
    boost::asio::io_context& context() { return *m_lanes.front(); }

    // The lanes in turn, to spread connections over the worker threads.
    boost::asio::io_context& next_lane();

    // Where blocking work with a bounded duration runs: requests with a time-out, look-ups,
    // file writes.
    boost::asio::thread_pool& blocking() { return m_blocking; }

    // Where the image and preview relays fetch: as many transfers at once as the page shows
    // remote images, each waiting on a remote server for as long as it takes.
    boost::asio::thread_pool& relays() { return m_relays; }

    // Where the program's own work without a time-out runs: downloads, the alert stream, the
    // health monitor's wait for the service, update rounds.
    boost::asio::thread_pool& open_ended() { return m_open_ended; }

    // True on one of this runtime's lane threads, where blocking on the runtime would deadlock.
    bool on_worker_thread() const;

    static std::size_t default_thread_count();
    static constexpr std::size_t kBlockingThreads = 16;
    static constexpr std::size_t kRelayThreads = 16;
    static constexpr std::size_t kOpenEndedThreads = 12;

  private:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
    std::vector<std::unique_ptr<boost::asio::io_context>> m_lanes;
    std::vector<WorkGuard> m_work;
    std::vector<std::thread> m_threads;
    std::atomic<std::size_t> m_next_lane{0};
    boost::asio::thread_pool m_blocking{kBlockingThreads};
    boost::asio::thread_pool m_relays{kRelayThreads};
    boost::asio::thread_pool m_open_ended{kOpenEndedThreads};
};

}  // namespace tarvine
