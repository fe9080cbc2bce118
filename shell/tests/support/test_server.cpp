/*
 * Runs an HTTP/1.1 server for tests on one io_context thread and answers each request with a
 * CannedAnswer chosen by method and path. The constructor binds and listens, spawns the accept
 * coroutine and starts the thread. Each accepted socket gets its own run coroutine, which parses
 * requests with Beast and hands each to arrived() for recording and route lookup. It then writes
 * the answer through respond() and write_content(). Routes and records sit behind m_mutex;
 * m_changed wakes the waits when requests arrive, connections end or a held connection is closed
 * by the client.
 */
#include "support/test_server.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "tarvine/util/strings.hpp"

// GCC 12 at -O2 pairs the coroutine frame's allocation and release wrongly when it inlines them
// and reports -Wmismatched-new-delete inside Asio's awaitable frame; both sides are Asio's own
// operators, so the report says nothing about this file.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace tarvine::test {

namespace net = boost::asio;
namespace http = boost::beast::http;
using net::ip::tcp;

namespace {

// Makes each awaited operation return its error code and results as a tuple instead of throwing.
constexpr auto kTuple = net::as_tuple(net::use_awaitable);
// How much more than the body a stalled answer announces.
constexpr std::uint64_t kUnsentAfterStall = 1000;
// Generated bodies are built and written 64 KiB at a time, so a large generated_size never needs
// the whole body in memory.
constexpr std::size_t kGeneratedPiece = 64 * 1024;

bool has_field(const HeaderFields& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto& field) { return iequals(field.first, name); });
}

// Whether the peer still has the connection open, without consuming anything.
bool peer_open(int fd) {
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool closes_after(const CannedAnswer& answer) {
    // The connection closes after the answer when keep-alive is off or when only the close can end
    // the body.
    return !answer.keep_alive || answer.framing == Framing::UntilClose;
}

std::uint64_t content_size(const CannedAnswer& answer) {
    // Content is generated_size bytes or else the body, plus every piece: a 5-byte body with
    // pieces of 3 and 4 bytes gives 12.
    std::uint64_t size = answer.generated_size > 0 ? answer.generated_size : answer.body.size();
    for (const auto& piece : answer.pieces) {
        size += piece.bytes.size();
    }
    return size;
}

std::string head_text(const CannedAnswer& answer) {
    const auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reason) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
    }
    // 204, 304 and 1xx answers carry no body, so they get no Content-Length; one already given in
    // headers is also left as it is.
    const bool bodiless = answer.status == 204 || answer.status == 304 || answer.status < 200;
    if (answer.framing == Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (answer.framing == Framing::Length && !bodiless &&
               !has_field(answer.headers, "content-length")) {
        // AfterHead announces kUnsentAfterStall bytes beyond the content, bytes that respond never
        // sends: 10 bytes of content announce 1010.
        const std::uint64_t unsent = answer.stall == Stall::AfterHead ? kUnsentAfterStall : 0;
        head += "Content-Length: " + std::to_string(content_size(answer) + unsent) + "\r\n";
    }
    if (closes_after(answer)) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    return head;
}

std::string chunk_size_line(std::size_t size) {
    char line[24];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    return line;
}

// Writes a body in the answer's framing, stopping for good after `limit` bytes of content.
class BodyWriter {
  public:
    BodyWriter(tcp::socket& socket, bool chunked, std::uint64_t limit)
        : m_socket(socket), m_chunked(chunked), m_limit(limit) {}

    net::awaitable<boost::system::error_code> write(std::string_view bytes) {
        // Once the limit is reached, each later write is a no-op reporting success, so the
        // callers' loops run on without sending.
        if (bytes.empty() || m_sent >= m_limit) {
            co_return boost::system::error_code{};
        }
        // count is what the limit still allows: with a limit of 100 and 90 sent, 10 bytes of a
        // 64-byte write go out.
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_limit - m_sent));
        m_sent += count;
        std::string out;
        if (m_chunked) {
            // The size line announces the whole piece even when only count bytes follow, and the
            // chunk's closing CRLF goes out only with a whole piece.
            out = chunk_size_line(bytes.size());
            out.append(bytes.substr(0, count));
            if (count == bytes.size()) {
                out += "\r\n";
            }
        } else {
            out.assign(bytes.substr(0, count));
        }
        auto [ec, written] = co_await net::async_write(m_socket, net::buffer(out), kTuple);
        co_return ec;
    }

    // The last chunk, unless the body was cut.
    net::awaitable<boost::system::error_code> finish(std::uint64_t content) {
        // Only a chunked body sent in full gets the terminating chunk.
        if (!m_chunked || m_sent < content) {
            co_return boost::system::error_code{};
        }
        static constexpr std::string_view kLastChunk = "0\r\n\r\n";
        auto [ec, written] = co_await net::async_write(m_socket, net::buffer(kLastChunk), kTuple);
        co_return ec;
    }

  private:
    tcp::socket& m_socket;
    bool m_chunked;
    std::uint64_t m_limit;
    std::uint64_t m_sent = 0;
};

net::awaitable<boost::system::error_code> write_content(tcp::socket& socket,
                                                        const CannedAnswer& answer) {
    const std::uint64_t content = content_size(answer);
    // Without cut_after the limit equals the content size, so nothing is withheld.
    BodyWriter writer(socket, answer.framing == Framing::Chunked,
                      answer.cut_after.value_or(content));
    boost::system::error_code ec;
    if (answer.generated_size == 0) {
        ec = co_await writer.write(answer.body);
    } else {
        std::string piece;
        // at advances by the piece just written, and an error stops the loop.
        for (std::uint64_t at = 0; at < answer.generated_size && !ec; at += piece.size()) {
            piece.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(kGeneratedPiece, answer.generated_size - at)));
            for (std::size_t i = 0; i < piece.size(); ++i) {
                // generated_byte gets the absolute offset, so the bytes depend only on position,
                // not on where pieces are split.
                piece[i] = generated_byte(at + i);
            }
            ec = co_await writer.write(piece);
        }
    }
    for (const auto& piece : answer.pieces) {
        if (ec) {
            co_return ec;
        }
        // Each piece first waits its pause on the socket's executor, so the wait does not block
        // other connections.
        net::steady_timer pause(socket.get_executor(), piece.pause);
        co_await pause.async_wait(kTuple);
        ec = co_await writer.write(piece.bytes);
    }
    if (!ec) {
        ec = co_await writer.finish(content);
    }
    co_return ec;
}

}  // namespace

std::string SeenRequest::path() const {
    // Everything before the first ?, or the whole target when it has none.
    return target.substr(0, target.find('?'));
}

// Every value of that name in arrival order, whereas header returns only the first.
std::vector<std::string> SeenRequest::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [field, value] : headers) {
        if (iequals(field, name)) {
            found.push_back(value);
        }
    }
    return found;
}

std::string SeenRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (iequals(field, name)) {
            return value;
        }
    }
    return "";
}

CannedAnswer no_such_route() {
    return CannedAnswer{404, {{"Content-Type", "text/plain"}}, "no such route"};
}

struct TestServerSession {
    // Keeps a connection in the server's list of open ones while its session lives.
    class Registration {
      public:
        // Inserts at the end and keeps the iterator, so removal needs no search; std::list
        // iterators stay valid as other entries come and go.
        Registration(TestServer& server, tcp::socket& socket)
            : m_server(server), m_entry(server.m_open.insert(server.m_open.end(), &socket)) {}
        ~Registration() {
            // Notifies so that waiters re-check their conditions when a connection ends.
            m_server.m_open.erase(m_entry);
            m_server.m_changed.notify_all();
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

      private:
        TestServer& m_server;
        std::list<tcp::socket*>::iterator m_entry;
    };

    static net::awaitable<void> run(TestServer& server, tcp::socket socket) {
        // Declared first, so the socket stays listed for the whole session and is removed when the
        // coroutine ends.
        const Registration registration(server, socket);
        // The buffer outlives each parser, so bytes of a next request read along with this one are
        // kept for it.
        boost::beast::flat_buffer buffer;
        for (bool more = true; more;) {
            http::request_parser<http::string_body> parser;
            // Accepts request bodies up to 1 GiB.
            parser.body_limit(std::uint64_t{1} << 30);
            auto [ec, bytes] = co_await http::async_read(socket, buffer, parser, kTuple);
            // A closed connection, a parse error or the server's stop ends the session.
            if (ec) {
                break;
            }
            const auto& message = parser.get();
            SeenRequest request;
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            for (const auto& field : message) {
                request.headers.emplace_back(std::string(field.name_string()),
                                             std::string(field.value()));
            }
            request.body = message.body();
            const AnswerFor answer_for = server.arrived(request, socket);
            // With no matching route and no fallback the request gets a 404.
            const CannedAnswer answer = answer_for ? answer_for(request) : no_such_route();
            // A HEAD request gets the head alone.
            more = co_await respond(server, socket, answer, message.method() == http::verb::head);
        }
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    }

    // Returns whether the connection may carry another request.
    static net::awaitable<bool> respond(TestServer& server, tcp::socket& socket,
                                        const CannedAnswer& answer, bool head_only) {
        // BeforeHead sends nothing and waits for the client to leave.
        if (answer.stall == Stall::BeforeHead) {
            co_await hold(server, socket);
            co_return false;
        }
        // Raw bytes go out verbatim and the connection is never reused after them.
        if (answer.raw) {
            co_await net::async_write(socket, net::buffer(*answer.raw), kTuple);
            co_return false;
        }
        const std::string head = head_text(answer);
        auto [ec, written] = co_await net::async_write(socket, net::buffer(head), kTuple);
        if (!ec && !head_only) {
            ec = co_await write_content(socket, answer);
        }
        if (ec && answer.stall == Stall::AfterHead) {
            // The client left before the stall began: it gave the stalled answer up all the same.
            server.note_client_close();
        }
        // A cut answer leaves the body incomplete, so no further request can follow on this
        // connection.
        if (ec || answer.cut_after) {
            co_return false;
        }
        if (answer.stall == Stall::AfterHead) {
            co_await hold(server, socket);
            co_return false;
        }
        // Reused only when the answer neither asked to close nor relies on the close to end its
        // body.
        co_return !closes_after(answer);
    }

    // Says nothing until the client closes the connection; the server's stop also ends this,
    // without counting as the client's close.
    static net::awaitable<void> hold(TestServer& server, tcp::socket& socket) {
        char byte = 0;
        for (;;) {
            // Reads and drops anything the client sends; the loop ends on EOF or any other error.
            auto [ec, bytes] = co_await socket.async_read_some(net::buffer(&byte, 1), kTuple);
            if (ec) {
                break;
            }
        }
        server.note_client_close();
    }

    static net::awaitable<void> accept(TestServer& server) {
        for (;;) {
            // Each accepted connection gets a detached session, so accepting goes on while earlier
            // sessions run.
            auto [ec, socket] = co_await server.m_acceptor.async_accept(kTuple);
            if (ec) {
                co_return;
            }
            net::co_spawn(server.m_context, run(server, std::move(socket)), net::detached);
        }
    }
};

TestServer::TestServer(AnswerFor answer_for)
    : TestServer(std::move(answer_for), net::ip::address_v4::loopback(), 0) {}

TestServer::TestServer(const net::ip::address& address, unsigned short port)
    : TestServer(AnswerFor{}, address, port) {}

TestServer::TestServer(AnswerFor answer_for, const net::ip::address& address, unsigned short port)
    : m_fallback(std::move(answer_for)), m_acceptor(m_context) {
    const tcp::endpoint endpoint(address, port);
    m_acceptor.open(endpoint.protocol());
    // reuse_address lets a fixed port be bound again soon after an earlier server released it.
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
    m_port = m_acceptor.local_endpoint().port();
    // IPv6 literals are bracketed for use in URLs, for example [::1].
    m_host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    net::co_spawn(m_context, TestServerSession::accept(*this), net::detached);
    // All sessions run on this single thread.
    m_thread = std::thread([this] { m_context.run(); });
}

TestServer::~TestServer() {
    // stop makes run return without finishing pending coroutines; the thread can then be joined.
    m_context.stop();
    m_thread.join();
}

std::string TestServer::origin() const {
    return "http://" + m_host + ":" + std::to_string(m_port);
}

void TestServer::route(const std::string& path, CannedAnswer answer) {
    // An empty method matches any method; the lambda hands out a copy of the answer for every
    // request.
    route("", path, [answer = std::move(answer)](const SeenRequest&) { return answer; });
}

void TestServer::route(const std::string& method, const std::string& path, AnswerFor answer_for) {
    std::lock_guard lock(m_mutex);
    // Assigning replaces any earlier route for the same method and path.
    m_routes[{method, path}] = std::move(answer_for);
}

AnswerFor TestServer::arrived(SeenRequest& request, tcp::socket& socket) {
    // m_open is walked without m_mutex; only the session coroutines touch it.
    std::size_t open = 1;
    for (auto* other : m_open) {
        if (other != &socket && peer_open(other->native_handle())) {
            ++open;
        }
    }
    AnswerFor answer_for;
    {
        std::lock_guard lock(m_mutex);
        // index numbers requests from 0 in arrival order and is set before the copy is stored.
        request.index = m_requests.size();
        m_requests.push_back(request);
        m_max_concurrent = std::max(m_max_concurrent, open);
        const std::string path = request.path();
        // A route for the exact method wins over one registered for any method.
        auto found = m_routes.find({request.method, path});
        if (found == m_routes.end()) {
            found = m_routes.find({"", path});
        }
        answer_for = found != m_routes.end() ? found->second : m_fallback;
    }
    m_changed.notify_all();
    return answer_for;
}

void TestServer::note_client_close() {
    {
        std::lock_guard lock(m_mutex);
        ++m_client_closes;
    }
    m_changed.notify_all();
}

std::vector<SeenRequest> TestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t TestServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::size_t TestServer::max_concurrent() const {
    std::lock_guard lock(m_mutex);
    return m_max_concurrent;
}

std::size_t TestServer::client_closes() const {
    std::lock_guard lock(m_mutex);
    return m_client_closes;
}

bool TestServer::wait_for_requests(std::size_t count, std::chrono::seconds limit) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked first, so a count already reached returns at once.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

bool TestServer::wait_for_client_closes(std::size_t count, std::chrono::seconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_client_closes >= count; });
}

bool TestServer::wait_until(const std::function<bool()>& ready, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // ready runs without m_mutex, so it may call the locking getters; the 5 ms bound catches
    // changes that notify nothing.
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

unsigned short unused_loopback_port() {
    net::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(net::ip::address_v4::loopback(), 0));
    // The acceptor closes on return, so the port is free, though another socket may take it before
    // the caller binds it.
    return acceptor.local_endpoint().port();
}

}  // namespace tarvine::test
