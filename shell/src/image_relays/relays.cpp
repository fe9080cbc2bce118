#include "tarvine/image_relays/relays.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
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
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <curl/curl.h>

#include "tarvine/image_relays/audio_relay.hpp"
#include "tarvine/image_relays/image_address.hpp"
#include "tarvine/image_relays/page_address.hpp"
#include "origin.hpp"
#include "tarvine/http/curl_handles.hpp"
#include "tarvine/image_relays/answer_fields.hpp"
#include "tarvine/image_relays/transfer.hpp"
#include "tarvine/server/on_pool.hpp"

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
// Hops a preview may take; all of them on the web origin.
constexpr int kMaxPreviewRedirects = 10;

struct Context {
    Runtime* runtime = nullptr;
    RelayOptions options;
};

// A status with an empty body: a refusal, or the remote server's non-2xx status.
net::awaitable<bool> answer_bare(RelayExchange& exchange, unsigned status) {
    http::response<http::empty_body> response{static_cast<http::status>(status),
                                              exchange.request.version()};
    for (const auto& [field, value] : protective_fields()) {
        response.set(field, value);
    }
    response.keep_alive(exchange.keep_alive);
    response.content_length(0);
    exchange.stream.expires_after(kWriteTimeout);
    auto [ec, bytes] = co_await http::async_write(exchange.stream, response, kTuple);
    co_return !ec && exchange.keep_alive;
}

bool has_no_body(unsigned status) {
    return status < 200 || status == 204 || status == 304;
}

// The length announced among `fields`, if any.
std::optional<std::uint64_t> content_length_of(const AnswerFields& fields) {
    for (const auto& [field, value] : fields) {
        std::uint64_t length = 0;
        if (field == "Content-Length" &&
            std::from_chars(value.data(), value.data() + value.size(), length).ec == std::errc{}) {
            return length;
        }
    }
    return std::nullopt;
}

// Writes the head, then the remote body as it arrives. The body is framed by the Content-Length
// among `fields` when there is one (and then is exactly that long), else chunked (HTTP/1.1) or
// by closing (HTTP/1.0). A transfer that fails part-way, or a body that does not fit the length,
// ends the answer there and closes the connection, so the client sees a truncated body, never a
// complete-looking wrong one, and no stray byte can be read as the next answer.
net::awaitable<bool> stream_answer(RelayExchange& exchange, TransferPipe& pipe, unsigned status,
                                   const AnswerFields& fields) {
    http::response<http::buffer_body> response{static_cast<http::status>(status),
                                               exchange.request.version()};
    for (const auto& [field, value] : fields) {
        response.set(field, value);
    }
    TransferPipe::Framing framing{content_length_of(fields), false};
    const bool head_only = exchange.request.method() == http::verb::head || has_no_body(status);
    bool keep_alive = exchange.keep_alive;
    if (!head_only && !framing.length) {
        if (exchange.request.version() >= 11) {
            response.chunked(true);
            framing.chunked = true;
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
    const bool complete = co_await pipe.stream_body_to(
        exchange.stream.socket().native_handle(), framing,
        std::chrono::duration_cast<std::chrono::milliseconds>(kWriteTimeout));
    if (!complete) {
        co_return false;
    }
    if (framing.chunked) {
        static constexpr std::string_view kLastChunk = "0\r\n\r\n";
        exchange.stream.expires_after(kWriteTimeout);
        auto [end_ec, end_bytes] =
            co_await net::async_write(exchange.stream, net::buffer(kLastChunk), kTuple);
        co_return !end_ec && keep_alive;
    }
    co_return keep_alive;
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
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
    ResponseHead head;
};

// What a hop's answer leads to: the next address when it is a redirect the relays follow.
std::optional<std::string> redirect_target(const std::string& url, const ResponseHead& head) {
    const std::optional<std::string> location = head.first("Location");
    if (!is_followed_redirect(head.status) || !location) {
        return std::nullopt;
    }
    return resolve_reference(url, *location).value_or(std::string());
}

// The addresses a host resolves to, and this machine's own, looked up together.
struct Lookup {
    Result<std::vector<Address>> resolved;
    std::vector<Address> local;
};

// Whether the image relay refuses to connect to `address`: a blocked range, or an address of
// this machine's own interfaces.
bool is_refused(const Context& context, const Lookup& lookup, const Address& address) {
    return context.options.is_blocked(address) ||
           std::find(lookup.local.begin(), lookup.local.end(), address) != lookup.local.end();
}

// The relay's own check of an image address, then the transfer pinned to the vetted address.
// Every redirect hop goes through the same check. The answer is a status to send instead when
// the address is refused or cannot be fetched.
net::awaitable<std::variant<unsigned, Fetched>> fetch_vetted(const Context& context,
                                                             ClientWatch& client,
                                                             ImageAddress address,
                                                             std::optional<std::string> range) {
    const auto executor = co_await net::this_coro::executor;
    for (int hop = 0;; ++hop) {
        // Named, not a temporary of the co_await expression: GCC 12 can destroy such
        // temporaries twice.
        auto lookup_job = [&options = context.options, host = address.host,
                           port = address.resolve_port] {
            return Lookup{options.resolve(host, port), options.local_addresses()};
        };
        Lookup lookup = co_await on_pool<Lookup>(context.runtime->relays(), std::move(lookup_job));
        if (!lookup.resolved) {
            co_return 400U;
        }
        const bool service_origin =
            !context.options.reachable_service_origin.empty() &&
            is_on_origin(address.url, context.options.reachable_service_origin);
        for (const Address& candidate : lookup.resolved.value()) {
            if (!service_origin && is_refused(context, lookup, candidate)) {
                co_return 403U;
            }
        }
        // Each vetted address in turn until one accepts the connection; nothing is ever fetched
        // from an address that was not vetted, so a host with no address cannot be fetched.
        std::shared_ptr<TransferPipe> pipe;
        std::optional<ResponseHead> head;
        for (const Address& candidate : lookup.resolved.value()) {
            // No credential: the image relay fetches for the page, never as the user.
            TransferSpec spec{address.url,  context.options.user_agent,
                              range,        PinnedAddress{candidate, address.connect_port},
                              std::nullopt, context.options.connect_timeout};
            pipe = start_transfer(context.runtime->relays(), executor, std::move(spec));
            client.watch(pipe);
            head = co_await pipe->head();
            if (head || !pipe->failed_to_connect()) {
                break;
            }
        }
        if (!head) {
            co_return 502U;
        }
        const std::optional<std::string> next = redirect_target(address.url, *head);
        if (!next) {
            co_return Fetched{std::move(pipe), std::move(*head)};
        }
        pipe->abandon();
        if (hop == kMaxRedirects || next->empty()) {
            co_return 502U;
        }
        auto parsed = parse_image_address(*next);
        if (!parsed) {
            co_return 400U;
        }
        address = std::move(parsed).value();
    }
}

// Where a kept image goes and comes from: the store and the signed-in session's account, when
// there are both. Looked up on the relay pool (the store may open its file, the token store may
// read its own).
struct KeptImageSlot {
    OfflineStore* store = nullptr;
    std::string account;
    std::string key;
};

std::optional<KeptImageSlot> kept_image_slot(const ImageKeeping& keeping, const std::string& url) {
    if (!keeping.store || !keeping.account) {
        return std::nullopt;
    }
    OfflineStore* store = keeping.store();
    std::optional<std::string> account = store != nullptr ? keeping.account() : std::nullopt;
    if (!account) {
        return std::nullopt;
    }
    return KeptImageSlot{store, std::move(*account), kept_image_key(url)};
}

// Whether a failed fetch may be answered with the kept copy: the origin gave no answer (no
// address, no connection) or one of its own troubles. A refusal of the relay's own (a blocked
// address, an unfollowable redirect) is answered as it is.
bool origin_unavailable(unsigned status) {
    return status == 400 || status >= 500;
}

// Answers with the kept copy of the image in place of a failed fetch: whether the connection may
// serve another request, or nothing (nothing written) when no copy was kept.
net::awaitable<std::optional<bool>> answer_kept(const Context& context, RelayExchange& exchange,
                                                const std::optional<KeptImageSlot>& slot) {
    if (!slot) {
        co_return std::nullopt;
    }
    auto find_job = [&slot]() -> std::optional<KeptAnswer> {
        auto found = slot->store->find(slot->account, slot->key);
        return found ? std::move(found).value() : std::nullopt;
    };
    std::optional<KeptAnswer> kept =
        co_await on_pool<std::optional<KeptAnswer>>(context.runtime->relays(), std::move(find_job));
    if (!kept) {
        co_return std::nullopt;
    }
    http::response<http::string_body> response{http::status::ok, exchange.request.version()};
    response.set(http::field::content_type, kept->content_type);
    // Not the one-year lifetime of a fetched image: the next answer should come from the origin.
    response.set(http::field::cache_control, "no-cache");
    response.set("x-tarvine-offline", "kept");
    for (const auto& [field, value] : protective_fields()) {
        response.set(field, value);
    }
    response.keep_alive(exchange.keep_alive);
    const std::size_t length = kept->body.size();
    if (exchange.request.method() != http::verb::head) {
        response.body() = std::move(kept->body);
    }
    response.content_length(length);
    exchange.stream.expires_after(kWriteTimeout);
    auto [ec, bytes] = co_await http::async_write(exchange.stream, response, kTuple);
    co_return !ec && exchange.keep_alive;
}

// Keeps the body just relayed, on the relay pool; the answer does not wait for it. Not when the
// session changed meanwhile: what a session that has gone read is not written after its rows
// were removed.
void keep_relayed(const Context& context, const KeptImageSlot& slot, std::string content_type,
                  std::string body) {
    net::post(context.runtime->relays(),
              [account = context.options.keeping.account, slot,
               content_type = std::move(content_type), body = std::move(body)]() mutable {
                  if (account() != slot.account) {
                      return;
                  }
                  KeptAnswer answer;
                  answer.status = 200;
                  answer.content_type = std::move(content_type);
                  answer.body = std::move(body);
                  (void)slot.store->keep(slot.account, slot.key, std::move(answer));
              });
}

std::string field_value(const AnswerFields& fields, std::string_view name) {
    for (const auto& [field, value] : fields) {
        if (field == name) {
            return value;
        }
    }
    return {};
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

    std::optional<KeptImageSlot> slot;
    if (context.options.keeping.store) {
        // Kept under the page's form of the address, whichever form the request came in (the
        // keeper's fetch ahead of time, or the page's own), so either finds the other's copy.
        auto slot_job = [&keeping = context.options.keeping,
                         url = page_form_of_address(text.value()).value_or(address.value().url)] {
            return kept_image_slot(keeping, url);
        };
        slot = co_await on_pool<std::optional<KeptImageSlot>>(context.runtime->relays(),
                                                              std::move(slot_job));
    }
    // Only a whole image is kept: a range is a piece of one, and HEAD has no body.
    const bool keep = slot && !range && exchange.request.method() == http::verb::get;

    ClientWatch client(exchange.stream);
    auto outcome =
        co_await fetch_vetted(context, client, std::move(address).value(), std::move(range));
    unsigned failure = 0;
    if (const unsigned* refusal = std::get_if<unsigned>(&outcome)) {
        failure = *refusal;
    } else {
        auto& [pipe, head] = std::get<Fetched>(outcome);
        if (head.status < 100 || head.status > 999) {
            failure = 502;
        } else if (head.status < 200 || head.status > 299) {
            failure = static_cast<unsigned>(head.status);
        }
        if (failure != 0) {
            pipe->abandon();
        }
    }
    if (failure != 0) {
        if (origin_unavailable(failure)) {
            if (auto kept = co_await answer_kept(context, exchange, slot)) {
                co_return *kept;
            }
        }
        co_return co_await answer_bare(exchange, failure);
    }
    auto& [pipe, head] = std::get<Fetched>(outcome);
    const AnswerFields fields = image_answer_fields(head);
    if (keep && head.status == 200) {
        pipe->copy_body(context.options.keeping.max_image_bytes);
    }
    const bool reusable = co_await stream_answer(exchange, *pipe, 200, fields);
    if (keep) {
        if (std::optional<std::string> body = pipe->take_copy()) {
            keep_relayed(context, *slot, field_value(fields, "Content-Type"), std::move(*body));
        }
    }
    co_return reusable;
}

bool is_unreserved_or_sub_delim(char c) {
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@";
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           kAllowed.find(c) != std::string_view::npos;
}

// The value of two hex digits, or nothing.
std::optional<char> hex_byte(std::string_view digits) {
    unsigned value = 0;
    if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
        return std::nullopt;
    }
    std::from_chars(digits.data(), digits.data() + 2, value, 16);
    return static_cast<char>(value);
}

// The preview key as one path segment of the service's address: as the page sent it, escapes
// kept as escapes, so that nothing in it ("/", "?", "#", "\" once decoded) can change the path
// asked for; any other byte is escaped. A key that is a dot segment ("." or "..", also
// escaped) would step out of "/unfurl/" and is refused.
std::optional<std::string> forwardable_preview_key(std::string_view sent) {
    std::string key;
    std::string decoded;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const char c = sent[i];
        const std::optional<char> escaped =
            c == '%' ? hex_byte(sent.substr(i + 1, 2)) : std::nullopt;
        if (escaped) {
            key.append(sent.substr(i, 3));
            decoded.push_back(*escaped);
            i += 2;
        } else if (is_unreserved_or_sub_delim(c)) {
            key.push_back(c);
            decoded.push_back(c);
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            key += {'%', kDigits[byte >> 4], kDigits[byte & 0x0F]};
            decoded.push_back(c);
        }
    }
    if (decoded == "." || decoded == "..") {
        return std::nullopt;
    }
    return key;
}

// The bearer credential of a preview request: the stored session token when there is one and it
// is a plain header value (nothing in it may bend the request's framing).
std::optional<std::string> preview_authorization(const RelayOptions& options) {
    std::optional<std::string> token =
        options.session_token ? options.session_token() : std::nullopt;
    if (!token || token->empty() || !is_plain_header_value(*token)) {
        return std::nullopt;
    }
    return "Bearer " + *token;
}

// The preview from the web origin's "/unfurl/", following redirects while they stay on that
// origin. The answer is a status to send instead when a hop fails or leaves the origin.
net::awaitable<std::variant<unsigned, Fetched>> fetch_preview(const Context& context,
                                                              ClientWatch& client,
                                                              std::string url) {
    const auto executor = co_await net::this_coro::executor;
    const std::string& origin = context.options.web_origin;
    // The store may read its file the first time: on the relay pool, not the connection's lane.
    auto token_job = [&options = context.options] { return preview_authorization(options); };
    const std::optional<std::string> authorization = co_await on_pool<std::optional<std::string>>(
        context.runtime->relays(), std::move(token_job));
    for (int hop = 0;; ++hop) {
        // Every hop stays on the web origin, so the credential never leaves it.
        TransferSpec spec{url,           context.options.user_agent,     std::nullopt, std::nullopt,
                          authorization, context.options.connect_timeout};
        auto pipe = start_transfer(context.runtime->relays(), executor, std::move(spec));
        client.watch(pipe);
        std::optional<ResponseHead> head = co_await pipe->head();
        if (!head) {
            co_return 502U;
        }
        std::optional<std::string> next = redirect_target(url, *head);
        if (!next) {
            co_return Fetched{std::move(pipe), std::move(*head)};
        }
        pipe->abandon();
        if (hop == kMaxPreviewRedirects || !is_on_origin(*next, origin)) {
            co_return 502U;
        }
        url = std::move(*next);
    }
}

net::awaitable<bool> relay_unfurl(const Context& context, RelayExchange& exchange) {
    exchange.stream.expires_never();
    const std::optional<std::string> key = forwardable_preview_key(exchange.param_as_sent);
    if (!key) {
        co_return co_await answer_bare(exchange, 400);
    }
    std::string origin = context.options.web_origin;
    while (!origin.empty() && origin.back() == '/') {
        origin.pop_back();
    }
    ClientWatch client(exchange.stream);
    auto outcome = co_await fetch_preview(context, client, origin + "/unfurl/" + *key);
    if (const unsigned* refusal = std::get_if<unsigned>(&outcome)) {
        co_return co_await answer_bare(exchange, *refusal);
    }
    auto& [pipe, head] = std::get<Fetched>(outcome);
    if (head.status < 100 || head.status > 999) {
        pipe->abandon();
        co_return co_await answer_bare(exchange, 502);
    }
    co_return co_await stream_answer(exchange, *pipe, static_cast<unsigned>(head.status),
                                     preview_answer_fields(head));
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

std::string kept_image_key(std::string_view url) {
    return "IMAGE " + std::string(url);
}

RelayHandlers make_relay_handlers(Runtime& runtime, RelayOptions options) {
    // libcurl's set-up runs here, before any transfer thread could race another to it.
    (void)ensure_curl_initialised();
    auto context = std::make_shared<const Context>(Context{&runtime, std::move(options)});
    RelayHandler image = [context](RelayExchange& exchange) -> net::awaitable<bool> {
        co_return co_await relay_image(*context, exchange);
    };
    RelayHandler unfurl = [context](RelayExchange& exchange) -> net::awaitable<bool> {
        co_return co_await relay_unfurl(*context, exchange);
    };
    RelayHandler audio = make_audio_relay(runtime, context->options.keeping);
    return {std::move(image), std::move(unfurl), std::move(audio)};
}

}  // namespace tarvine
