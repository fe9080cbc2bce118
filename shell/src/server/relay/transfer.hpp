#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

namespace tarvine {

// The head of the remote server's final answer (interim 1xx answers are skipped).
struct UpstreamHead {
    unsigned status = 0;
    std::vector<std::pair<std::string, std::string>> fields;

    // The first value of a field, the name compared without regard to case.
    std::optional<std::string> first(std::string_view name) const;
};

// The address a transfer must connect to, and nothing else: the one the relay vetted.
struct PinnedAddress {
    boost::asio::ip::address address;
    unsigned short port = 0;
};

struct TransferSpec {
    std::string url;
    std::string user_agent;
    std::optional<std::string> range;  // sent as the Range header when set
    std::optional<PinnedAddress> pin;  // connect only here; no proxy
};

// Carries one libcurl transfer, running on a blocking thread, to the coroutine that answers the
// client. The body moves through a few fixed-size buffers: when the client reads more slowly
// than the remote server sends, the transfer thread waits for a buffer to come back, so the
// relay holds the same small amount of memory whatever the size of the body.
//
// The consumer side must be used from one coroutine on a single-threaded executor (a server
// lane); the producer side belongs to the transfer thread.
class TransferPipe : public std::enable_shared_from_this<TransferPipe> {
  public:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    static constexpr std::size_t kBufferCount = 4;

    explicit TransferPipe(boost::asio::any_io_executor consumer);

    // --- consumer side ---

    // The head of the final answer, or nothing when the transfer failed before it arrived.
    boost::asio::awaitable<std::optional<UpstreamHead>> head();

    // Body bytes in arrival order, or an empty list once the transfer has ended. Hand the
    // buffers back with `recycle` after they have been written.
    boost::asio::awaitable<std::vector<std::string>> next_chunks();
    void recycle(std::vector<std::string> buffers);

    // Whether the transfer ended cleanly (valid once `next_chunks` or `head` reported the end).
    bool succeeded() const;
    // Whether it ended because no connection could be made, before anything was sent.
    bool failed_to_connect() const;

    // The consumer wants nothing more: the transfer is stopped at its next callback.
    void abandon();

    // --- producer side (the transfer thread) ---

    void deliver_head(UpstreamHead head);
    // Queues body bytes, waiting while every buffer is in use. False once abandoned.
    bool deliver_body(std::string_view bytes);
    void finish(bool succeeded, bool failed_to_connect);
    bool abandoned() const;

    // True while the transfer thread waits for a buffer (for tests of the back-pressure).
    bool producer_waiting() const;

  private:
    // Unlocks `lock`, then wakes the consumer if it waits.
    void wake_consumer(std::unique_lock<std::mutex>& lock);
    boost::asio::awaitable<void> wait_for_producer();

    boost::asio::any_io_executor m_executor;
    boost::asio::steady_timer m_signal;  // touched on the consumer's executor only

    mutable std::mutex m_mutex;
    std::condition_variable m_space;
    std::optional<UpstreamHead> m_head;
    std::deque<std::string> m_ready;
    std::vector<std::string> m_free;
    bool m_finished = false;
    bool m_succeeded = false;
    bool m_failed_to_connect = false;
    bool m_abandoned = false;
    bool m_consumer_waiting = false;
    bool m_producer_waiting = false;
};

// Starts the transfer on `pool` and returns its pipe, to be consumed on `consumer`. The
// transfer sends GET with the user agent and, when given, the Range header, and nothing else:
// no credentials, no cookies, no redirects followed, no time-out.
std::shared_ptr<TransferPipe> start_transfer(boost::asio::thread_pool& pool,
                                             boost::asio::any_io_executor consumer,
                                             TransferSpec spec);

// libcurl's process-wide set-up, done once before the first transfer.
void ensure_curl_initialised();

}  // namespace tarvine
