#include "tarvine/server/http_session.hpp"

#include <array>
#include <chrono>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "tarvine/server/protective_fields.hpp"
#include "tarvine/core/routes.hpp"

namespace tarvine {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// One deadline covers a connection's reads and writes: a peer that stops reading or sending
// for this long loses its connection.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Requests to this server carry no meaningful body; the limit only bounds what a client can make
// the server buffer before the request is answered.
constexpr std::uint64_t kMaxRequestBody = 1024 * 1024;

constexpr auto kTuple = net::as_tuple(net::use_awaitable);

// Re-arming a deadline reschedules a timer, which under load costs more than serving a small
// file. The connection's deadline is refreshed at most once a second, so it always lies between
// 59 and 60 seconds ahead of the connection's last activity.
class ConnectionDeadline {
  public:
    explicit ConnectionDeadline(beast::tcp_stream& stream) : m_stream(stream) {}
    void refresh() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_armed >= std::chrono::seconds(1)) {
            m_stream.expires_after(kIdleTimeout);
            m_armed = now;
        }
    }

  private:
    beast::tcp_stream& m_stream;
    std::chrono::steady_clock::time_point m_armed{};
};

// Writes under the connection's deadline, which the read before it refreshed.
template <class Response>
net::awaitable<bool> send(beast::tcp_stream& stream, Response& response) {
    auto [ec, bytes] = co_await http::async_write(stream, response, kTuple);
    co_return !ec;
}

// Whether a bare answer is on a relay's path, where every answer carries the relays'
// protective fields.
enum class OnRelayPath : bool { No, Yes };

// A response with no body: an error status, or the 301 of the static handler.
net::awaitable<bool> send_bare(beast::tcp_stream& stream, const HttpRequest& request,
                               http::status status, bool keep_alive,
                               OnRelayPath relay = OnRelayPath::No, std::string_view allow = {}) {
    http::response<http::empty_body> response{status, request.version()};
    if (!allow.empty()) {
        response.set(http::field::allow, allow);
    }
    if (relay == OnRelayPath::Yes) {
        for (const auto& [field, value] : protective_fields()) {
            response.set(field, value);
        }
    }
    response.keep_alive(keep_alive);
    response.content_length(0);
    co_return co_await send(stream, response) && keep_alive;
}

// The head of a static answer, written by hand: the static handler's answers carry only
// Content-Type (or Location) and the framing headers, and formatting them directly costs far
// less per request than a general serializer.
std::string static_head(unsigned version, unsigned status, std::string_view content_type,
                        std::string_view location, std::size_t content_length, bool keep_alive) {
    std::string head;
    head.reserve(160);
    head += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    switch (status) {
        case 200:
            head += "200 OK\r\n";
            break;
        case 301:
            head += "301 Moved Permanently\r\n";
            break;
        default:
            head += std::to_string(status) + " " +
                    std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
            break;
    }
    if (!content_type.empty()) {
        head += "Content-Type: ";
        head += content_type;
        head += "\r\n";
    }
    if (!location.empty()) {
        head += "Location: ";
        head += location;
        head += "\r\n";
    }
    head += "Content-Length: ";
    head += std::to_string(content_length);
    head += "\r\n";
    if (version == 10 && keep_alive) {
        head += "Connection: keep-alive\r\n";
    } else if (version != 10 && !keep_alive) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    return head;
}

net::awaitable<bool> serve_static(beast::tcp_stream& stream, const HttpRequest& request,
                                  std::string_view path, const ServerState& state,
                                  bool keep_alive) {
    const Flight flight = request.find("RSC") != request.end() ? Flight::Yes : Flight::No;
    const StaticResponse result = handle_static(state.sources, path, flight);
    const std::string_view body = result.body.view();
    const bool with_body = result.status != 301 && request.method() != http::verb::head;

    // HEAD announces the length of the body a GET would get, and sends none.
    const std::string head =
        static_head(request.version(), result.status, result.content_type, result.location,
                    result.status == 301 ? 0 : body.size(), keep_alive);
    // The body is a view into the asset cache (or bytes the result owns), sent without a copy,
    // in one write with the head.
    const std::array<net::const_buffer, 2> buffers{
        net::buffer(head), with_body ? net::buffer(body.data(), body.size()) : net::const_buffer()};
    auto [ec, bytes] = co_await net::async_write(stream, buffers, kTuple);
    co_return !ec && keep_alive;
}

}  // namespace

RelayHandlers unavailable_relays() {
    RelayHandler bad_gateway = [](RelayExchange& exchange) -> net::awaitable<bool> {
        co_return co_await send_bare(exchange.stream, exchange.request, http::status::bad_gateway,
                                     exchange.keep_alive, OnRelayPath::Yes);
    };
    return {bad_gateway, bad_gateway, bad_gateway};
}

net::awaitable<void> run_http_session(beast::tcp_stream stream,
                                      std::shared_ptr<const ServerState> state) {
    beast::error_code ignored;
    stream.socket().set_option(net::ip::tcp::no_delay(true), ignored);
    beast::flat_buffer buffer;
    ConnectionDeadline deadline(stream);

    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kMaxRequestBody);
        deadline.refresh();
        auto [ec, bytes] = co_await http::async_read(stream, buffer, parser, kTuple);
        if (ec == http::error::body_limit) {
            co_await send_bare(stream, parser.get(), http::status::payload_too_large, false);
            break;
        }
        if (ec) {
            break;  // closed by the peer, idle past the deadline, or not HTTP
        }
        const HttpRequest& request = parser.get();
        const bool keep_alive = request.keep_alive();
        const std::string_view path = request_path(request.target());
        RouteMatch route = match_route(path);

        bool keep_going = false;
        if (route.kind == RouteKind::Static) {
            keep_going = co_await serve_static(stream, request, path, *state, keep_alive);
        } else if (request.method() != http::verb::get && request.method() != http::verb::head) {
            keep_going = co_await send_bare(stream, request, http::status::method_not_allowed,
                                            keep_alive, OnRelayPath::Yes, "GET, HEAD");
        } else if (route.kind == RouteKind::BadSegment) {
            keep_going = co_await send_bare(stream, request, http::status::bad_request, keep_alive,
                                            OnRelayPath::Yes);
        } else {
            RelayExchange exchange{stream, request, std::move(route.param),
                                   std::move(route.param_as_sent), keep_alive};
            const RelayHandler& handler = route.kind == RouteKind::Image   ? state->relays.image
                                          : route.kind == RouteKind::Audio ? state->relays.audio
                                                                           : state->relays.unfurl;
            keep_going = handler ? co_await handler(exchange)
                                 : co_await send_bare(stream, request, http::status::bad_gateway,
                                                      keep_alive, OnRelayPath::Yes);
        }
        if (!keep_going) {
            break;
        }
    }
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace tarvine
