#include "tarvine/image_relays/transfer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <curl/curl.h>

#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"

namespace tarvine {

namespace net = boost::asio;

namespace {

constexpr auto kTuple = net::as_tuple(net::use_awaitable);
// libcurl's receive buffer, which is also what each write to the client carries: the one piece
// of memory a transfer holds for the body.
constexpr long kReceiveBufferSize = 256 * 1024;

// Everything the transfer's callbacks need, owned by the transfer thread.
struct TransferState {
    std::shared_ptr<TransferPipe> pipe;
    std::optional<PinnedAddress> pin;
    ResponseHeadReader head;
};

// The final answer's head goes to the pipe as soon as it is complete, before any body byte.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    if (state.head.feed(std::string_view(data, length))) {
        state.pipe->deliver_head(state.head.take());
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    // Returning less than was handed over makes libcurl end the transfer with a write error.
    return state.pipe->deliver_body({data, length}) ? length : 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Called at least once a second, also while the remote server is silent: a transfer whose
    // client went away does not wait for the remote server any longer.
    return static_cast<TransferState*>(user)->pipe->abandoned() ? 1 : 0;
}

std::optional<PinnedAddress> endpoint_of(const curl_sockaddr& socket_address) {
    if (socket_address.family == AF_INET && socket_address.addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, &socket_address.addr, sizeof in);
        return PinnedAddress{net::ip::address_v4(ntohl(in.sin_addr.s_addr)), ntohs(in.sin_port)};
    }
    if (socket_address.family == AF_INET6 && socket_address.addrlen >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &socket_address.addr, sizeof in6);
        net::ip::address_v6::bytes_type bytes{};
        std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
        return PinnedAddress{net::ip::address_v6(bytes, in6.sin6_scope_id), ntohs(in6.sin6_port)};
    }
    return std::nullopt;
}

// The last line of defence of the pinning: whatever libcurl resolved or was redirected to, a
// socket is only opened towards the vetted address.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    const auto& state = *static_cast<TransferState*>(user);
    if (state.pin) {
        const auto target = endpoint_of(*address);
        if (!target || target->address != state.pin->address || target->port != state.pin->port) {
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

void run_transfer(const std::shared_ptr<TransferPipe>& pipe, const TransferSpec& spec) {
    TransferState state{pipe, spec.pin, ResponseHeadReader{Redirects::not_followed}};
    auto created = create_curl_handle();
    if (!created) {
        pipe->finish(TransferPipe::Ending::failed);
        return;
    }
    CURL* curl = created.value().get();
    CurlHeaderList headers;
    CurlHeaderList connect_to;

    bool ready = apply_relay_preset(curl, spec.user_agent).ok() &&
                 curl_easy_setopt(curl, CURLOPT_URL, spec.url.c_str()) == CURLE_OK &&
                 curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize) == CURLE_OK &&
                 curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                                  static_cast<long>(spec.connect_timeout.count())) == CURLE_OK;
    std::vector<std::string> header_lines;
    if (spec.range) {
        header_lines.push_back("Range: " + *spec.range);
    }
    if (spec.authorization) {
        header_lines.push_back("Authorization: " + *spec.authorization);
    }
    if (ready && !header_lines.empty()) {
        auto list = make_header_list(header_lines);
        ready = list.ok();
        if (ready) {
            headers = std::move(list).value();
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        }
    }
    if (ready && spec.pin) {
        const std::string host = spec.pin->address.is_v6()
                                     ? "[" + spec.pin->address.to_string() + "]"
                                     : spec.pin->address.to_string();
        auto pinned = pin_connections(curl, host, spec.pin->port);
        ready = pinned.ok();
        if (ready) {
            connect_to = std::move(pinned).value();
            curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
            curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &state);
        }
    }
    if (!ready) {
        pipe->finish(TransferPipe::Ending::failed);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

    const CURLcode code = curl_easy_perform(curl);
    // No other time-out is set, so one before any head is the connection's.
    const bool no_connection =
        !state.head.done() && (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT);
    pipe->finish(code == CURLE_OK ? TransferPipe::Ending::completed
                 : no_connection  ? TransferPipe::Ending::could_not_connect
                                  : TransferPipe::Ending::failed);
}

}  // namespace

TransferPipe::TransferPipe(net::any_io_executor consumer)
    : m_executor(std::move(consumer)), m_signal(m_executor) {}

void TransferPipe::wake_consumer(std::unique_lock<std::mutex>& lock) {
    const bool waiting = std::exchange(m_consumer_waiting, false);
    lock.unlock();
    if (!waiting) {
        return;
    }
    // The timer may only be touched on the consumer's executor.
    net::post(m_executor, [self = shared_from_this()] { self->m_signal.cancel(); });
}

net::awaitable<void> TransferPipe::wait_for_producer() {
    // The caller set m_consumer_waiting under the lock. The producer's wake-up is posted to this
    // same single-threaded executor, so it runs only after this wait has been started.
    m_signal.expires_at(net::steady_timer::time_point::max());
    co_await m_signal.async_wait(kTuple);
}

net::awaitable<std::optional<ResponseHead>> TransferPipe::head() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_head) {
                co_return m_head;
            }
            if (m_finished) {
                co_return std::nullopt;
            }
            m_consumer_waiting = true;
        }
        co_await wait_for_producer();
    }
}

net::awaitable<bool> TransferPipe::stream_body_to(int socket, Framing framing,
                                                  std::chrono::milliseconds write_timeout) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished && !m_abandoned) {
            // The transfer thread writes through its own descriptor of the socket: should the
            // connection be closed on this side before the transfer ends, the number cannot be
            // reused for another file under the transfer's feet.
            const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
            if (own < 0) {
                m_abandoned = true;
            } else {
                m_sink = Sink{own, framing, write_timeout, 0};
                m_copy_length = framing.length;
            }
        }
    }
    m_lent.notify_one();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished) {
                co_return m_succeeded && !m_abandoned && m_body_fits;
            }
            m_consumer_waiting = true;
        }
        co_await wait_for_producer();
    }
}

bool TransferPipe::failed_to_connect() const {
    std::lock_guard lock(m_mutex);
    return m_failed_to_connect;
}

void TransferPipe::abandon() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_lent.notify_one();
}

void TransferPipe::deliver_head(ResponseHead head) {
    std::unique_lock lock(m_mutex);
    m_head = std::move(head);
    wake_consumer(lock);
}

bool TransferPipe::deliver_body(std::string_view bytes) {
    Sink sink;
    {
        std::unique_lock lock(m_mutex);
        m_lent.wait(lock, [this] { return m_abandoned || m_sink.has_value(); });
        if (m_abandoned) {
            return false;
        }
        sink = *m_sink;
    }
    if (bytes.empty()) {
        return true;
    }
    // Never more than the length our answer announced: what follows would be read by the client
    // as the start of the next answer on the connection.
    bool too_long = false;
    if (sink.framing.length) {
        const std::uint64_t room = *sink.framing.length - sink.written;
        if (bytes.size() > room) {
            bytes = bytes.substr(0, static_cast<std::size_t>(room));
            too_long = true;
        }
    }
    // A chunk is its size in hex, the bytes and a line end, sent together in one call.
    std::array<char, 24> size_line{};
    const auto size_end =
        std::to_chars(size_line.data(), size_line.data() + size_line.size() - 2, bytes.size(), 16)
            .ptr;
    size_end[0] = '\r';
    size_end[1] = '\n';
    static constexpr char kLineEnd[] = "\r\n";
    std::array<iovec, 3> pieces{
        iovec{size_line.data(), static_cast<std::size_t>(size_end + 2 - size_line.data())},
        iovec{const_cast<char*>(bytes.data()), bytes.size()},
        iovec{const_cast<char*>(kLineEnd), 2},
    };
    const std::span<iovec> body =
        sink.framing.chunked ? std::span<iovec>(pieces) : std::span<iovec>(pieces).subspan(1, 1);
    if (!write_all(sink, body)) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_sink) {
            m_sink->written += bytes.size();
        }
        if (m_copy_limit && !m_copy_overflowed) {
            if (m_copy.size() + bytes.size() > *m_copy_limit) {
                m_copy_overflowed = true;
                std::string().swap(m_copy);
            } else {
                m_copy.append(bytes);
            }
        }
    }
    return !too_long;
}

void TransferPipe::copy_body(std::size_t max_bytes) {
    std::lock_guard lock(m_mutex);
    m_copy_limit = max_bytes;
}

std::optional<std::string> TransferPipe::take_copy() {
    std::lock_guard lock(m_mutex);
    if (!m_copy_limit || m_copy_overflowed || !m_finished) {
        return std::nullopt;
    }
    // A body of announced length is whole when it has all of it: a client that closes as soon
    // as it has read it abandons the transfer, which may then end as failed at its last callback.
    const bool whole = m_copy_length ? m_copy.size() == *m_copy_length : m_succeeded;
    if (!whole) {
        return std::nullopt;
    }
    return std::move(m_copy);
}

bool TransferPipe::body_fits_framing() const {
    return !m_sink || !m_sink->framing.length || m_sink->written == *m_sink->framing.length;
}

bool TransferPipe::write_all(const Sink& sink, std::span<iovec> pieces) {
    using Clock = std::chrono::steady_clock;
    // Waits for room in slices, so that an abandoned transfer does not sit out the whole limit.
    constexpr int kSliceMs = 250;
    auto stalled_since = Clock::now();
    while (!pieces.empty()) {
        if (pieces.front().iov_len == 0) {
            pieces = pieces.subspan(1);
            continue;
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        const ssize_t sent = ::sendmsg(sink.socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            stalled_since = Clock::now();
            auto left = static_cast<std::size_t>(sent);
            while (left > 0) {
                const std::size_t take = std::min(left, pieces.front().iov_len);
                pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + take;
                pieces.front().iov_len -= take;
                left -= take;
                if (pieces.front().iov_len == 0) {
                    pieces = pieces.subspan(1);
                }
            }
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;  // the client has gone
        }
        if (abandoned() || Clock::now() - stalled_since >= sink.write_timeout) {
            return false;
        }
        m_producer_blocked = true;
        pollfd room{sink.socket, POLLOUT, 0};
        ::poll(&room, 1, kSliceMs);
        m_producer_blocked = false;
    }
    return true;
}

void TransferPipe::finish(Ending ending) {
    std::unique_lock lock(m_mutex);
    m_finished = true;
    m_succeeded = ending == Ending::completed;
    m_failed_to_connect = ending == Ending::could_not_connect;
    m_body_fits = body_fits_framing();
    if (m_sink) {
        ::close(m_sink->socket);
        m_sink.reset();
    }
    wake_consumer(lock);
}

bool TransferPipe::abandoned() const {
    std::lock_guard lock(m_mutex);
    return m_abandoned;
}

bool TransferPipe::producer_blocked() const {
    return m_producer_blocked;
}

std::shared_ptr<TransferPipe> start_transfer(net::thread_pool& pool, net::any_io_executor consumer,
                                             TransferSpec spec) {
    auto pipe = std::make_shared<TransferPipe>(std::move(consumer));
    net::post(pool, [pipe, spec = std::move(spec)] { run_transfer(pipe, spec); });
    return pipe;
}

}  // namespace tarvine
