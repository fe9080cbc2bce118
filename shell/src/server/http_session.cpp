#include "server/http_session.hpp"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>

#include "server/routes.hpp"

namespace tarvine {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kWriteTimeout = std::chrono::seconds(60);
// Requests to this server carry no meaningful body; the limit only bounds what a client can make
// the server buffer before the request is answered.
constexpr std::uint64_t kMaxRequestBody = 1024 * 1024;

constexpr auto kTuple = net::as_tuple(net::use_awaitable);

template <class Response>
net::awaitable<bool> send(beast::tcp_stream& stream, Response& response) {
    stream.expires_after(kWriteTimeout);
    auto [ec, bytes] = co_await http::async_write(stream, response, kTuple);
    co_return !ec;
}

// A response with no body: an error status, or the 301 of the static handler.
net::awaitable<bool> send_bare(beast::tcp_stream& stream, const HttpRequest& request,
                               http::status status, bool keep_alive, std::string_view allow = {}) {
    http::response<http::empty_body> response{status, request.version()};
    if (!allow.empty()) {
        response.set(http::field::allow, allow);
    }
    response.keep_alive(keep_alive);
    response.content_length(0);
    co_return co_await send(stream, response) && keep_alive;
}

net::awaitable<bool> serve_static(beast::tcp_stream& stream, const HttpRequest& request,
                                  std::string_view path, const ServerState& state,
                                  bool keep_alive) {
    const Flight flight = request.find("RSC") != request.end() ? Flight::Yes : Flight::No;
    const StaticResponse result = handle_static(state.sources, path, flight);
    const auto status = static_cast<http::status>(result.status);

    if (result.status == 301) {
        http::response<http::empty_body> response{status, request.version()};
        response.set(http::field::location, result.location);
        response.keep_alive(keep_alive);
        response.content_length(0);
        co_return co_await send(stream, response) && keep_alive;
    }

    const std::string_view body = result.body.view();
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response{status, request.version()};
        response.set(http::field::content_type, result.content_type);
        response.keep_alive(keep_alive);
        response.content_length(body.size());
        co_return co_await send(stream, response) && keep_alive;
    }

    // The body is a view into the asset cache (or bytes the result owns), sent without a copy.
    http::response<http::span_body<const char>> response{status, request.version()};
    response.set(http::field::content_type, result.content_type);
    response.body() = boost::span<const char>(body.data(), body.size());
    response.keep_alive(keep_alive);
    response.prepare_payload();
    co_return co_await send(stream, response) && keep_alive;
}

}  // namespace

RelayHandlers unavailable_relays() {
    RelayHandler bad_gateway = [](RelayExchange& exchange) -> net::awaitable<bool> {
        co_return co_await send_bare(exchange.stream, exchange.request, http::status::bad_gateway,
                                     exchange.keep_alive);
    };
    return {bad_gateway, bad_gateway};
}

net::awaitable<void> run_http_session(beast::tcp_stream stream,
                                      std::shared_ptr<const ServerState> state) {
    beast::error_code ignored;
    stream.socket().set_option(net::ip::tcp::no_delay(true), ignored);
    beast::flat_buffer buffer;

    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kMaxRequestBody);
        stream.expires_after(kIdleTimeout);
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
                                            keep_alive, "GET, HEAD");
        } else if (route.kind == RouteKind::BadSegment) {
            keep_going = co_await send_bare(stream, request, http::status::bad_request, keep_alive);
        } else {
            RelayExchange exchange{stream, request, std::move(route.param), keep_alive};
            const RelayHandler& handler =
                route.kind == RouteKind::Image ? state->relays.image : state->relays.unfurl;
            keep_going = co_await handler(exchange);
        }
        if (!keep_going) {
            break;
        }
    }
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace tarvine
