#include "server/relay/relays.hpp"

#include <cerrno>
#include <chrono>
#include <memory>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <curl/curl.h>

#include "server/relay/image_address.hpp"
#include "server/relay/transfer.hpp"

namespace tarvine {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Address = net::ip::address;
using tcp = net::ip::tcp;

namespace {

constexpr auto kTuple = net::as_tuple(net::use_awaitable);
// How long a client may leave one write of the answer unread before it is dropped; the same
// limit as the server's own writes. Waiting for the remote server has no limit.
constexpr auto kWriteTimeout = std::chrono::seconds(60);
// Redirect hops followed (each one vetted) before the image relay gives up with 502.
constexpr int kMaxRedirects = 10;
constexpr std::string_view kImageCacheControl = "public, max-age=31536000, immutable";
constexpr std::string_view kDefaultImageType = "image/jpeg";

struct Context {
    Runtime* runtime = nullptr;
    RelayOptions options;
};

// Header values the relays pass on: visible ASCII and horizontal tabs only, so nothing a remote
// server or the page sends can bend the framing of our own answer or request.
bool is_plain_header_value(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) {
            return false;
        }
    }
    return true;
}

bool is_decimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Runs `work` on the blocking pool and resumes the calling coroutine on its own executor.
template <class T, class Work>
net::awaitable<T> on_blocking_pool(net::thread_pool& pool, Work work) {
    const auto executor = co_await net::this_coro::executor;
    co_return co_await net::async_initiate<decltype(net::use_awaitable), void(T)>(
        [&pool, executor](auto handler, Work job) {
            net::post(
                pool, [handler = std::move(handler), executor, job = std::move(job)]() mutable {
                    T value = job();
                    net::post(executor,
                              [handler = std::move(handler), value = std::move(value)]() mutable {
                                  std::move(handler)(std::move(value));
                              });
                });
        },
        net::use_awaitable, std::move(work));
}

// A status with an empty body: a refusal, or the remote server's non-2xx status.
net::awaitable<bool> answer_bare(RelayExchange& exchange, unsigned status) {
    http::response<http::empty_body> response{static_cast<http::status>(status),
                                              exchange.request.version()};
    response.keep_alive(exchange.keep_alive);
    response.content_length(0);
    exchange.stream.expires_after(kWriteTimeout);
    auto [ec, bytes] = co_await http::async_write(exchange.stream, response, kTuple);
    co_return !ec && exchange.keep_alive;
}

bool has_no_body(unsigned status) {
    return status < 200 || status == 204 || status == 304;
}

// Writes the head, then the remote body as it arrives. The body is framed by the Content-Length
// among `fields` when there is one, else chunked (HTTP/1.1) or by closing (HTTP/1.0). A transfer
// that fails part-way ends the answer there and closes the connection, so the client sees a
// truncated body, never a complete-looking wrong one.
net::awaitable<bool> stream_answer(RelayExchange& exchange, TransferPipe& pipe, unsigned status,
                                   const std::vector<std::pair<http::field, std::string>>& fields) {
    http::response<http::buffer_body> response{static_cast<http::status>(status),
                                               exchange.request.version()};
    bool length_known = false;
    for (const auto& [field, value] : fields) {
        response.set(field, value);
        length_known = length_known || field == http::field::content_length;
    }
    const bool head_only = exchange.request.method() == http::verb::head || has_no_body(status);
    bool keep_alive = exchange.keep_alive;
    if (!head_only && !length_known) {
        if (exchange.request.version() >= 11) {
            response.chunked(true);
        } else {
            keep_alive = false;
        }
    }
    response.keep_alive(keep_alive);
    response.body().data = nullptr;
    response.body().more = true;

    // Beast writes the head; the body bypasses it.
    http::response_serializer<http::buffer_body> serializer{response};
    exchange.stream.expires_after(kWriteTimeout);
    auto [ec, bytes] = co_await http::async_write_header(exchange.stream, serializer, kTuple);
    if (ec || head_only) {
        pipe.abandon();
        co_return !ec && keep_alive;
    }
    // The body goes from the transfer thread straight into the socket.
    exchange.stream.expires_never();
    const bool chunked = response.chunked();
    const bool complete = co_await pipe.stream_body_to(
        exchange.stream.socket().native_handle(), chunked,
        std::chrono::duration_cast<std::chrono::milliseconds>(kWriteTimeout));
    if (!complete) {
        co_return false;
    }
    if (chunked) {
        static constexpr std::string_view kLastChunk = "0\r\n\r\n";
        exchange.stream.expires_after(kWriteTimeout);
        auto [end_ec, end_bytes] =
            co_await net::async_write(exchange.stream, net::buffer(kLastChunk), kTuple);
        co_return !end_ec && keep_alive;
    }
    co_return keep_alive;
}

bool is_followed_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A Location value resolved against the address that answered with it.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& location) {
    struct Deleter {
        void operator()(CURLU* url) const { curl_url_cleanup(url); }
    };
    std::unique_ptr<CURLU, Deleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string result(text);
    curl_free(text);
    return result;
}

// Notices a client that closes its connection while the relay waits for the remote server, and
// stops the transfer then: with no time-out on the remote side, a silent remote server would
// otherwise hold a blocking thread for good after the page has given up.
class ClientWatch {
  public:
    explicit ClientWatch(beast::tcp_stream& stream)
        : m_socket(stream.socket()), m_state(std::make_shared<State>()) {
        m_socket.async_wait(tcp::socket::wait_read, [state = m_state, &socket = m_socket](
                                                        boost::system::error_code ec) {
            if (ec || state->finished) {
                return;
            }
            char byte = 0;
            const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            // Readable with data: the client's next request, which the
            // session reads later. Readable without: it has gone.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                state->gone = true;
                if (const auto pipe = state->pipe.lock()) {
                    pipe->abandon();
                }
            }
        });
    }
    ~ClientWatch() {
        m_state->finished = true;
        boost::system::error_code ignored;
        m_socket.cancel(ignored);  // only this wait is pending: the answer has been written
    }
    ClientWatch(const ClientWatch&) = delete;
    ClientWatch& operator=(const ClientWatch&) = delete;

    void watch(const std::shared_ptr<TransferPipe>& pipe) {
        m_state->pipe = pipe;
        if (m_state->gone) {
            pipe->abandon();
        }
    }

  private:
    // Shared with the wait's handler, which may run after the relay handler has returned.
    struct State {
        std::weak_ptr<TransferPipe> pipe;
        bool gone = false;
        bool finished = false;
    };
    tcp::socket& m_socket;
    std::shared_ptr<State> m_state;
};

struct Fetched {
    std::shared_ptr<TransferPipe> pipe;
    UpstreamHead head;
};

// The relay's own check of an image address, then the transfer pinned to the vetted address.
// Every redirect hop goes through the same check. The answer is a status to send instead when
// the address is refused or cannot be fetched.
net::awaitable<std::variant<unsigned, Fetched>> fetch_vetted(const Context& context,
                                                             ClientWatch& client,
                                                             ImageAddress address,
                                                             std::optional<std::string> range) {
    const auto executor = co_await net::this_coro::executor;
    for (int hop = 0;; ++hop) {
        using Resolved = Result<std::vector<Address>>;
        // Named, not a temporary of the co_await expression: GCC 12 can destroy such
        // temporaries twice.
        auto lookup = [&resolve = context.options.resolve, host = address.host,
                       port = address.resolve_port] { return resolve(host, port); };
        Resolved resolved =
            co_await on_blocking_pool<Resolved>(context.runtime->blocking(), std::move(lookup));
        if (!resolved) {
            co_return 400U;
        }
        for (const Address& candidate : resolved.value()) {
            if (context.options.is_blocked(candidate)) {
                co_return 403U;
            }
        }
        // Each vetted address in turn until one accepts the connection; nothing is ever fetched
        // from an address that was not vetted, so a host with no address cannot be fetched.
        std::shared_ptr<TransferPipe> pipe;
        std::optional<UpstreamHead> head;
        for (const Address& candidate : resolved.value()) {
            TransferSpec spec{address.url, context.options.user_agent, range,
                              PinnedAddress{candidate, address.connect_port}};
            pipe = start_transfer(context.runtime->blocking(), executor, std::move(spec));
            client.watch(pipe);
            head = co_await pipe->head();
            if (head || !pipe->failed_to_connect()) {
                break;
            }
        }
        if (!head) {
            co_return 502U;
        }
        const std::optional<std::string> location = head->first("Location");
        if (!is_followed_redirect(head->status) || !location) {
            co_return Fetched{std::move(pipe), std::move(*head)};
        }
        pipe->abandon();
        if (hop == kMaxRedirects) {
            co_return 502U;
        }
        const std::optional<std::string> next = resolve_reference(address.url, *location);
        if (!next) {
            co_return 502U;
        }
        auto parsed = parse_image_address(*next);
        if (!parsed) {
            co_return 400U;
        }
        address = std::move(parsed).value();
    }
}

net::awaitable<bool> relay_image(const Context& context, RelayExchange& exchange) {
    // The session's read deadline must not cut a slow remote server short.
    exchange.stream.expires_never();
    auto text = decode_image_key(exchange.param);
    if (!text) {
        co_return co_await answer_bare(exchange, 400);
    }
    auto address = parse_image_address(text.value());
    if (!address) {
        co_return co_await answer_bare(exchange, 400);
    }
    std::optional<std::string> range;
    if (const auto field = exchange.request.find(http::field::range);
        field != exchange.request.end() && is_plain_header_value(field->value())) {
        range = std::string(field->value());
    }

    ClientWatch client(exchange.stream);
    auto outcome =
        co_await fetch_vetted(context, client, std::move(address).value(), std::move(range));
    if (const unsigned* refusal = std::get_if<unsigned>(&outcome)) {
        co_return co_await answer_bare(exchange, *refusal);
    }
    auto& [pipe, head] = std::get<Fetched>(outcome);
    if (head.status < 100 || head.status > 999) {
        pipe->abandon();
        co_return co_await answer_bare(exchange, 502);
    }
    if (head.status < 200 || head.status > 299) {
        pipe->abandon();
        co_return co_await answer_bare(exchange, head.status);
    }

    std::vector<std::pair<http::field, std::string>> fields;
    const auto type = head.first("Content-Type");
    fields.emplace_back(http::field::content_type, type && is_plain_header_value(*type)
                                                       ? *type
                                                       : std::string(kDefaultImageType));
    fields.emplace_back(http::field::cache_control, std::string(kImageCacheControl));
    if (const auto content_range = head.first("Content-Range");
        content_range && is_plain_header_value(*content_range)) {
        fields.emplace_back(http::field::content_range, *content_range);
    }
    if (const auto length = head.first("Content-Length"); length && is_decimal(*length)) {
        fields.emplace_back(http::field::content_length, *length);
    }
    co_return co_await stream_answer(exchange, *pipe, 200, fields);
}

net::awaitable<bool> relay_unfurl(const Context& context, RelayExchange& exchange) {
    exchange.stream.expires_never();
    std::string origin = context.options.web_origin;
    while (!origin.empty() && origin.back() == '/') {
        origin.pop_back();
    }
    // The key goes on exactly as the router decoded it: the web origin's endpoint owns its
    // format.
    TransferSpec spec{origin + "/unfurl/" + exchange.param, context.options.user_agent,
                      std::nullopt, std::nullopt};
    const auto executor = co_await net::this_coro::executor;
    const auto pipe = start_transfer(context.runtime->blocking(), executor, std::move(spec));
    ClientWatch client(exchange.stream);
    client.watch(pipe);
    const std::optional<UpstreamHead> head = co_await pipe->head();
    if (!head) {
        co_return co_await answer_bare(exchange, 502);
    }
    if (head->status < 100 || head->status > 999) {
        pipe->abandon();
        co_return co_await answer_bare(exchange, 502);
    }
    std::vector<std::pair<http::field, std::string>> fields;
    for (const auto& [name, field] : {std::pair{"Content-Type", http::field::content_type},
                                      std::pair{"Cache-Control", http::field::cache_control}}) {
        if (const auto value = head->first(name); value && is_plain_header_value(*value)) {
            fields.emplace_back(field, *value);
        }
    }
    co_return co_await stream_answer(exchange, *pipe, head->status, fields);
}

}  // namespace

Result<std::vector<Address>> resolve_with_system(const std::string& host, unsigned short port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        return Error{::gai_strerror(rc)};
    }
    std::vector<Address> addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            sockaddr_in in{};
            std::memcpy(&in, entry->ai_addr, sizeof in);
            addresses.emplace_back(net::ip::address_v4(ntohl(in.sin_addr.s_addr)));
        } else if (entry->ai_family == AF_INET6) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, entry->ai_addr, sizeof in6);
            net::ip::address_v6::bytes_type bytes{};
            std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
            addresses.emplace_back(net::ip::address_v6(bytes, in6.sin6_scope_id));
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

RelayHandlers make_relay_handlers(Runtime& runtime, RelayOptions options) {
    ensure_curl_initialised();
    auto context = std::make_shared<const Context>(Context{&runtime, std::move(options)});
    RelayHandler image = [context](RelayExchange& exchange) -> net::awaitable<bool> {
        co_return co_await relay_image(*context, exchange);
    };
    RelayHandler unfurl = [context](RelayExchange& exchange) -> net::awaitable<bool> {
        co_return co_await relay_unfurl(*context, exchange);
    };
    return {std::move(image), std::move(unfurl)};
}

}  // namespace tarvine
