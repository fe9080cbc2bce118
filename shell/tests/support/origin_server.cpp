/*
 * Stands in for an upstream origin on a chosen address and port: routes map a path to an
 * OriginReply, and each connection runs a session coroutine that serves requests in a loop on the
 * same socket. Every request is recorded, with lower-cased header names, before its route is
 * looked up. The reply decides whether the head and body follow normal framing, are cut short, go
 * out raw, or whether the session stalls until the client leaves. Routes, the request log and the
 * stall counter share one mutex, because tests use them from their own thread while sessions run
 * on the server thread.
 */
#include "support/origin_server.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

// GCC 12 at -O2 (the asan preset) reports -Wmismatched-new-delete inside Asio's awaitable frame,
// as for the bridge's test server: both sides are Asio's own operators.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace tarvine::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// as_tuple hands back the error code with the result instead of throwing, so each await checks it
// by hand.
constexpr auto kTuple = net::as_tuple(net::use_awaitable);

// Header names are lower-cased so tests look them up in one spelling.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

struct OriginSession {
    static net::awaitable<void> run(OriginServer& server, tcp::socket socket) {
        beast::flat_buffer buffer;
        // Serves on the same connection until a read fails, a stall ends or answer says the
        // connection cannot be reused.
        for (;;) {
            http::request<http::string_body> request;
            auto [ec, bytes] = co_await http::async_read(socket, buffer, request, kTuple);
            if (ec) {
                break;
            }
            OriginRequest recorded{
                std::string(request.method_string()), std::string(request.target()), {}};
            for (const auto& field : request) {
                // A repeated header keeps only its last value, since the map is keyed by name.
                recorded.headers[lower(std::string(field.name_string()))] =
                    std::string(field.value());
            }
            const OriginReply reply = server.reply_for(recorded);
            // A stalled reply sends nothing and waits for one byte or the client's close; the
            // counter lets tests see when the client gave up.
            if (reply.stall) {
                char byte = 0;
                co_await socket.async_read_some(net::buffer(&byte, 1), kTuple);
                server.note_released_stall();
                break;
            }
            if (!co_await answer(socket, request, reply)) {
                break;
            }
        }
        beast::error_code ignored;
        // The error is ignored because the peer may already be gone.
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    }

    // Writes the head by hand so that the reply's headers go out exactly as given.
    static net::awaitable<bool> answer(tcp::socket& socket,
                                       const http::request<http::string_body>& request,
                                       const OriginReply& reply) {
        // A raw reply goes out exactly as given, with no head added.
        if (reply.raw) {
            co_await net::async_write(socket, net::buffer(*reply.raw), kTuple);
            co_return false;  // the raw answer's framing may be anything: never reuse
        }
        // A positive generated_size replaces the body with that many generated bytes.
        const std::uint64_t length =
            reply.generated_size > 0 ? reply.generated_size : reply.body.size();
        // The reason phrase is fixed; clients go by the status code.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Whatever\r\n";
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        // Only one framing is sent: chunked takes precedence over close-delimited, which takes
        // precedence over Content-Length. Close-delimited sends no length, so the body ends only
        // when the socket does.
        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (reply.close_delimited) {
            head += "Connection: close\r\n";
        } else {
            head += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        head += "\r\n";
        auto [ec, written] = co_await net::async_write(socket, net::buffer(head), kTuple);
        // A HEAD answer ends after the head, and the connection stays reusable when the write
        // succeeded.
        if (ec || request.method() == http::verb::head) {
            co_return !ec;
        }
        // cut_after sends only that many bytes of what was announced; for example, Content-Length
        // 100 with cut_after 10 sends 10 bytes, after which the session closes.
        std::uint64_t limit = reply.cut_after ? *reply.cut_after : length;
        if (reply.chunked) {
            std::ostringstream chunk;
            // The size line states the whole body even when fewer bytes follow, so a cut chunked
            // body lacks its tail and the final zero chunk.
            chunk << std::hex << reply.body.size() << "\r\n"
                  << reply.body.substr(0, static_cast<std::size_t>(limit));
            if (!reply.cut_after) {
                chunk << "\r\n0\r\n\r\n";
            }
            const std::string bytes = chunk.str();
            auto [chunk_ec, n] = co_await net::async_write(socket, net::buffer(bytes), kTuple);
            ec = chunk_ec;
        } else if (reply.generated_size == 0) {
            auto [body_ec, n] = co_await net::async_write(
                socket, net::buffer(reply.body.data(), static_cast<std::size_t>(limit)), kTuple);
            ec = body_ec;
        } else {
            // Generated bodies go out in pieces of at most 64 KiB, so a large size never sits in
            // memory at once; 150 KiB goes as 64, 64 and 22 KiB. Each byte comes from
            // generated_byte at its absolute offset, so the content does not depend on the piece
            // size.
            std::string piece;
            for (std::uint64_t sent = 0; sent < limit && !ec;) {
                const std::uint64_t size = std::min<std::uint64_t>(64 * 1024, limit - sent);
                piece.resize(static_cast<std::size_t>(size));
                for (std::size_t i = 0; i < piece.size(); ++i) {
                    piece[i] = generated_byte(sent + i);
                }
                auto [piece_ec, n] = co_await net::async_write(socket, net::buffer(piece), kTuple);
                ec = piece_ec;
                sent += size;
            }
        }
        // The connection is reused only after a complete answer framed by length or chunks; a cut
        // or close-delimited body ends the session.
        co_return !ec && !reply.cut_after && !reply.close_delimited;
    }
};

// The acceptor is opened step by step so that reuse_address is set before bind; port 0 lets the
// system pick a free port.
OriginServer::OriginServer(const net::ip::address& address, unsigned short port)
    : m_acceptor(m_context) {
    const tcp::endpoint endpoint(address, port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
    m_port = m_acceptor.local_endpoint().port();
    // An IPv6 literal is bracketed so origin() forms a valid authority, for example [::1]:8080.
    m_host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    net::co_spawn(
        m_context,
        [this]() -> net::awaitable<void> {
            for (;;) {
                auto [ec, socket] = co_await m_acceptor.async_accept(kTuple);
                if (ec) {
                    co_return;
                }
                net::co_spawn(m_context, OriginSession::run(*this, std::move(socket)),
                              net::detached);
            }
        },
        net::detached);
    // The thread starts after the accept loop is queued, so run() has work.
    m_thread = std::thread([this] { m_context.run(); });
}

OriginServer::~OriginServer() {
    // Stopping makes run() return even with sessions stalled, so the join does not hang.
    m_context.stop();
    m_thread.join();
}

std::string OriginServer::origin() const {
    return "http://" + m_host + ":" + std::to_string(m_port);
}

// Replaces any earlier reply for the path; requests arriving afterwards see the new one.
void OriginServer::route(const std::string& path, OriginReply reply) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(reply);
}

std::vector<OriginRequest> OriginServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t OriginServer::released_stalls() const {
    std::lock_guard lock(m_mutex);
    return m_released_stalls;
}

bool OriginServer::wait_for_released_stalls(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(m_mutex);
    // Gives false when the limit passes before count is reached.
    return m_stall_released.wait_for(lock, limit, [&] { return m_released_stalls >= count; });
}

void OriginServer::note_released_stall() {
    {
        std::lock_guard lock(m_mutex);
        ++m_released_stalls;
    }
    m_stall_released.notify_all();
}

OriginReply OriginServer::reply_for(const OriginRequest& request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    // The query is dropped before lookup, so "/a?x=1" matches route "/a"; a target without '?'
    // stays whole, because find returns npos.
    const std::string path = request.target.substr(0, request.target.find('?'));
    const auto found = m_routes.find(path);
    if (found == m_routes.end()) {
        // An unrouted path is still recorded above before it gets this 404.
        return reply(404, {{"Content-Type", "text/plain"}}, "no such route");
    }
    // Returns a copy, so a later route() cannot change a reply already being sent.
    return found->second;
}

}  // namespace tarvine::test
