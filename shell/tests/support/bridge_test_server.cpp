/*
 * Runs a loopback HTTP/1.1 server for tests that answers one request per connection, on a private
 * io_context driven by its own thread. The constructor binds an ephemeral port, queues an accept
 * coroutine and starts the thread. Each accepted socket gets a serve coroutine: it parses one
 * request into a SeenRequest, asks the AnswerFor callback for a CannedAnswer, records the request,
 * then writes, stalls or both. Test threads read the records through the mutex and can block on
 * the condition variable until enough requests arrive. The destructor stops the context and joins
 * the thread.
 */
#include "support/bridge_test_server.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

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

// Compares ASCII case-insensitively, and unequal lengths fail before any character is compared;
// chars pass through unsigned char because std::tolower is undefined for negative values other
// than EOF.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Names match case-insensitively, so a caller's "content-Length" counts as already given.
bool has_field(const HeaderFields& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto& field) { return iequals(field.first, name); });
}

// The phrase only fills the status line's text; clients act on the number.
std::string reason_for(unsigned status) {
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    return std::string(reason);
}

// Order in the head is the caller's headers as given, then a Content-Length when one is needed,
// then Connection: close and the blank line that ends the head.
std::string head_text(const CannedAnswer& answer) {
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_for(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
    }
    // 1xx, 204 and 304 answers carry no body, so no length is added for them.
    const bool bodiless = answer.status == 204 || answer.status == 304 || answer.status < 200;
    if (!bodiless && !has_field(answer.headers, "content-length")) {
        // A stalled body announces more than it sends, so the client keeps waiting.
        const std::size_t announced =
            answer.body.size() + (answer.stall == Stall::AfterHead ? 1000 : 0);
        // For example, a 3-byte body with Stall::AfterHead announces 1003, so a client reading to
        // the length waits for bytes that never come.
        head += "Content-Length: " + std::to_string(announced) + "\r\n";
    }
    // Each connection serves one request, so every answer says it will close.
    head += "Connection: close\r\n\r\n";
    return head;
}

}  // namespace

// Keeps every match rather than the first, so a repeated field gives several values; a field that
// never appears gives an empty vector.
std::vector<std::string> SeenRequest::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [field, value] : headers) {
        if (iequals(field, name)) {
            found.push_back(value);
        }
    }
    return found;
}

struct BridgeTestServerAccess {
    static net::awaitable<void> serve(BridgeTestServer& server, tcp::socket socket) {
        boost::beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        // Raises the parser's body limit to 1 GiB (1 << 30 bytes), so large request bodies are
        // read whole rather than rejected at Beast's smaller default.
        parser.body_limit(std::uint64_t{1} << 30);
        boost::system::error_code ec;
        co_await http::async_read(socket, buffer, parser,
                                  net::redirect_error(net::use_awaitable, ec));
        // A failed or cut-short read ends the connection without calling the callback or recording
        // anything.
        if (ec) {
            co_return;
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
        // The callback runs on the server thread before the request is recorded, so a test
        // returning from wait_for_requests knows its answer was already chosen.
        const CannedAnswer answer = server.m_answer_for(request);
        server.record(std::move(request));

        // BeforeHead skips the write entirely, AfterHead writes and then falls through to the
        // silent wait, and None writes and returns.
        if (answer.stall != Stall::BeforeHead) {
            std::string text = head_text(answer) + answer.body;
            co_await net::async_write(socket, net::buffer(text),
                                      net::redirect_error(net::use_awaitable, ec));
            if (answer.stall == Stall::None) {
                // Shutting down the send side marks the end of the response; the socket itself
                // closes when the coroutine frame ends.
                socket.shutdown(tcp::socket::shutdown_send, ec);
                co_return;
            }
        }
        // Say nothing more; the server's stop ends the wait.
        net::steady_timer silence(socket.get_executor(), std::chrono::hours(1));
        co_await silence.async_wait(net::redirect_error(net::use_awaitable, ec));
    }

    // Sessions are spawned on the same context, so every one of them runs on the server thread.
    static net::awaitable<void> accept(BridgeTestServer& server) {
        while (true) {
            boost::system::error_code ec;
            tcp::socket socket = co_await server.m_acceptor.async_accept(
                net::redirect_error(net::use_awaitable, ec));
            // An accept error ends the loop for good, after which no further connections are
            // taken.
            if (ec) {
                co_return;
            }
            net::co_spawn(server.m_context, serve(server, std::move(socket)), net::detached);
        }
    }
};

// m_context is declared before m_acceptor, which the initialiser list needs because the acceptor
// is built on it.
BridgeTestServer::BridgeTestServer(AnswerFor answer_for)
    : m_answer_for(std::move(answer_for)),
      m_acceptor(m_context, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
    // Port 0 let the system pick a free port; local_endpoint reports the one it chose, which
    // origin() and port() then give out.
    m_port = m_acceptor.local_endpoint().port();
    net::co_spawn(m_context, BridgeTestServerAccess::accept(*this), net::detached);
    // The thread starts after the accept coroutine is queued, so run() finds work and does not
    // return at once.
    m_thread = std::thread([this] { m_context.run(); });
}

BridgeTestServer::~BridgeTestServer() {
    // Stopping makes run() return even while sessions sit in their one-hour wait, so join does not
    // hang on a stalled connection.
    m_context.stop();
    m_thread.join();
}

std::string BridgeTestServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Notifies after the lock is released, so woken waiters can take the mutex at once.
void BridgeTestServer::record(SeenRequest request) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_arrived.notify_all();
}

// Returns a copy, so the caller can read it while the server thread keeps recording.
std::vector<SeenRequest> BridgeTestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t BridgeTestServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void BridgeTestServer::wait_for_requests(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wakeups, and a count already reached returns at once;
    // there is no timeout.
    m_arrived.wait(lock, [&] { return m_requests.size() >= count; });
}

// The acceptor and its context are destroyed on return, which frees the port.
unsigned short unused_loopback_port() {
    net::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(net::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace tarvine::test
