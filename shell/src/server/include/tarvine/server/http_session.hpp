#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "tarvine/core/static_handler.hpp"

namespace tarvine {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// What a relay handler gets: the connection to answer on, the request, the relay's path segment
// (decoded, and as sent) and whether the client asked to keep the connection open. A handler writes
// its whole response itself, so it can stream a body with back-pressure, and returns whether the
// connection may serve another request.
struct RelayExchange {
    boost::beast::tcp_stream& stream;
    const HttpRequest& request;
    std::string param;
    std::string param_as_sent;
    bool keep_alive;
};
using RelayHandler = std::function<boost::asio::awaitable<bool>(RelayExchange&)>;

struct RelayHandlers {
    RelayHandler image;
    RelayHandler unfurl;
    RelayHandler audio;  // kept audio files; none answers 502
};

// Relay handlers for a server without relays: every relay request is answered 502.
RelayHandlers unavailable_relays();

// Everything a connection needs; shared by all connections and immutable while serving.
struct ServerState {
    StaticSources sources;
    RelayHandlers relays;
};

// Serves HTTP/1.1 requests on one connection until the peer closes it, asks to close, or idles
// past the read deadline.
boost::asio::awaitable<void> run_http_session(boost::beast::tcp_stream stream,
                                              std::shared_ptr<const ServerState> state);

}  // namespace tarvine
