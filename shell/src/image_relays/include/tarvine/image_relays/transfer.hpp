#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/uio.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "tarvine/http/response_head.hpp"

namespace tarvine {

// The address a transfer must connect to, and nothing else: the one the relay vetted.
struct PinnedAddress {
    boost::asio::ip::address address;
    unsigned short port = 0;
};

// How long a relay waits for a connection (and its TLS handshake) to a remote server. A host
// that answers at all does so well within it, even over a slow link; one that is unreachable
// without saying so (a dropped packet, a dead route) would otherwise hold the request for the
// kernel's retries, minutes, while the page waits for a picture that has a kept copy or should
// simply fail.
inline constexpr std::chrono::milliseconds kRelayConnectTimeout{5000};

struct TransferSpec {
    std::string url;
    std::string user_agent;
    std::optional<std::string> range;          // sent as the Range header when set
    std::optional<PinnedAddress> pin;          // connect only here; no proxy
    std::optional<std::string> authorization;  // sent as the Authorization header when set
    std::chrono::milliseconds connect_timeout = kRelayConnectTimeout;
};

// Carries one libcurl transfer, running on a blocking thread, to the coroutine that answers the
// client. The head travels through the pipe; the body does not: once the coroutine has written
// the head, it lends the client's socket to the transfer thread, which writes each piece libcurl
// hands over straight into it. A client that reads more slowly than the remote server sends
// fills its socket buffer, and the transfer thread then waits for room instead of reading on,
// so the relay holds no more than libcurl's receive buffer whatever the size of the body.
//
// The consumer side must be used from one coroutine on a single-threaded executor (a server
// lane); the producer side belongs to the transfer thread.
class TransferPipe : public std::enable_shared_from_this<TransferPipe> {
  public:
    explicit TransferPipe(boost::asio::any_io_executor consumer);

    // --- consumer side ---

    // The head of the final answer, or nothing when the transfer failed before it arrived.
    boost::asio::awaitable<std::optional<ResponseHead>> head();

    // How the body is framed on the client's connection: by the Content-Length the answer
    // announced (`length`), or as HTTP/1.1 chunks (the last, empty chunk is the caller's), or by
    // closing the connection (neither).
    struct Framing {
        std::optional<std::uint64_t> length;
        bool chunked = false;
    };

    // Lends `socket` (connected to the client; nothing else may use it meanwhile) to the
    // transfer thread for the body, and resumes once the transfer has ended. A write that finds
    // no room for `write_timeout` ends the transfer. True when the whole body was written and,
    // for a body of announced length, it was exactly that long: the bytes on the connection
    // never disagree with the framing of our own answer.
    boost::asio::awaitable<bool> stream_body_to(int socket, Framing framing,
                                                std::chrono::milliseconds write_timeout);

    // Whether it ended because no connection could be made, before anything was sent.
    bool failed_to_connect() const;

    // The consumer wants nothing more: the transfer is stopped at its next callback.
    void abandon();

    // Keeps a copy of the body as it is written to the client, up to `max_bytes`; a longer body
    // is not copied at all. Asked before stream_body_to.
    void copy_body(std::size_t max_bytes);
    // The copy of a body written whole, once stream_body_to has answered true; nothing when no
    // copy was asked for or the body was too long.
    std::optional<std::string> take_copy();

    // --- producer side (the transfer thread) ---

    void deliver_head(ResponseHead head);
    // Writes body bytes to the lent socket, first waiting until the consumer lends it. False
    // once abandoned or when the client cannot take them.
    bool deliver_body(std::string_view bytes);
    // How the transfer ended.
    enum class Ending { completed, failed, could_not_connect };
    void finish(Ending ending);
    bool abandoned() const;

    // True while the transfer thread waits for room in the client's socket (for tests of the
    // back-pressure).
    bool producer_blocked() const;

  private:
    struct Sink {
        int socket = -1;
        Framing framing;
        std::chrono::milliseconds write_timeout{0};
        std::uint64_t written = 0;
    };

    // Unlocks `lock`, then wakes the consumer if it waits.
    void wake_consumer(std::unique_lock<std::mutex>& lock);
    boost::asio::awaitable<void> wait_for_producer();
    // Writes all of `pieces` to the sink, waiting for room as needed. False on failure.
    bool write_all(const Sink& sink, std::span<iovec> pieces);
    // Whether the body written so far matches the announced length (always, for other framings).
    bool body_fits_framing() const;

    boost::asio::any_io_executor m_executor;
    boost::asio::steady_timer m_signal;  // touched on the consumer's executor only

    mutable std::mutex m_mutex;
    std::condition_variable m_lent;
    std::optional<ResponseHead> m_head;
    std::optional<Sink> m_sink;
    bool m_finished = false;
    bool m_succeeded = false;
    bool m_failed_to_connect = false;
    bool m_body_fits = true;
    bool m_abandoned = false;
    bool m_consumer_waiting = false;
    std::optional<std::size_t> m_copy_limit;
    std::string m_copy;
    bool m_copy_overflowed = false;
    std::optional<std::uint64_t> m_copy_length;  // the body's announced length
    std::atomic<bool> m_producer_blocked{false};
};

// Starts the transfer on `pool` and returns its pipe, to be consumed on `consumer`. The
// transfer sends GET with the user agent and, when given, the Range header, and nothing else:
// no credentials, no cookies, no redirects followed. Only connecting has a time-out, which counts
// as no connection; once connected, a slow remote server is waited for.
std::shared_ptr<TransferPipe> start_transfer(boost::asio::thread_pool& pool,
                                             boost::asio::any_io_executor consumer,
                                             TransferSpec spec);

}  // namespace tarvine
