#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tarvine::test {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// A request as it reached the server: header fields in arrival order, duplicates kept.
struct SeenRequest {
    std::string method;
    std::string target;
    HeaderFields headers;
    std::string body;
    std::size_t index = 0;  // its place among all the requests the server has read, from 0

    std::string path() const;  // the target without its query
    // Every value of a field, matched case-insensitively, in arrival order.
    std::vector<std::string> values(std::string_view name) const;
    // The first value of a field, or "" when there is none.
    std::string header(std::string_view name) const;
};

enum class Stall {
    None,
    BeforeHead,  // read the request, then say nothing
    // Send the head and the body, then say nothing more. A Content-Length the server adds
    // announces more than the body, so the client waits for the rest.
    AfterHead,
};

enum class Framing {
    Length,      // Content-Length, added unless given or the status has no body
    Chunked,     // Transfer-Encoding: chunked; the body and each piece are chunks of their own
    UntilClose,  // no length: the body ends when the server closes the connection
};

// Bytes sent after a pause, for answers that trickle in.
struct Piece {
    std::chrono::milliseconds pause{0};
    std::string bytes;
};

// What the server answers. The head carries the headers exactly as given, in order, and then
// what the framing needs.
struct CannedAnswer {
    unsigned status = 200;
    HeaderFields headers;
    std::string body;
    Stall stall = Stall::None;
    Framing framing = Framing::Length;
    // Read the next request on the connection afterwards. Otherwise the head says
    // "Connection: close" and the server closes after the answer.
    bool keep_alive = false;
    // When non-zero, the body is this many bytes of `generated_byte` instead of `body`.
    std::uint64_t generated_size = 0;
    // Sent after the body, each after its pause; the framing counts them in.
    std::vector<Piece> pieces = {};
    // Announces everything but sends only this many bytes of it, then closes.
    std::optional<std::size_t> cut_after = {};
    // When set, these bytes are the whole answer, head and body, sent as given; then the
    // server closes, since their framing may be anything.
    std::optional<std::string> raw = {};
};

using AnswerFor = std::function<CannedAnswer(const SeenRequest&)>;

// Byte `index` of a generated body: a pattern that shows any lost, doubled or reordered piece.
inline char generated_byte(std::uint64_t index) {
    return static_cast<char>((index * 131 + index / 65536) & 0xFF);
}

// The 404 a server gives when nothing is scripted for a request.
CannedAnswer no_such_route();

// An HTTP/1.1 server for loopback tests, on its own thread, answering from a script the test
// writes: routes by path (and optionally method), then a fallback for everything else. It logs
// every request, tells how many client connections were open at once and how many held
// connections the client gave up. The destructor stops it, held connections included.
class TestServer {
  public:
    // On 127.0.0.1 and an ephemeral port; `answer_for` takes every request no route takes
    // (by default `no_such_route`).
    explicit TestServer(AnswerFor answer_for = {});
    // On `address`; `port` 0 lets the system choose.
    explicit TestServer(const boost::asio::ip::address& address, unsigned short port = 0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    unsigned short port() const { return m_port; }
    // "http://<address>:<port>", an IPv6 address in brackets.
    std::string origin() const;
    std::string url(std::string_view path) const { return origin() + std::string(path); }

    // Requests for `path` (without the query) get `answer`, whatever their method.
    void route(const std::string& path, CannedAnswer answer);
    // Requests with `method` for `path` are answered by `answer_for`; this wins over a route for
    // any method. A later route for the same method and path replaces the earlier one.
    void route(const std::string& method, const std::string& path, AnswerFor answer_for);

    std::vector<SeenRequest> requests() const;
    std::size_t request_count() const;
    // The most client connections seen open at once, counted whenever a request arrives: by then
    // the kernel has queued the close of a connection the client ended before it sent the request.
    std::size_t max_concurrent() const;
    // Connections the server was holding (a stall) that the client closed.
    std::size_t client_closes() const;

    // These wait until the condition holds; the limit only guards against a hang. They return
    // whether it came to hold.
    bool wait_for_requests(std::size_t count,
                           std::chrono::seconds limit = std::chrono::seconds(30)) const;
    bool wait_for_client_closes(std::size_t count,
                                std::chrono::seconds limit = std::chrono::seconds(30)) const;
    // For conditions on state outside the server too: re-checked whenever the server's state
    // changes and every few milliseconds.
    bool wait_until(const std::function<bool()>& ready,
                    std::chrono::seconds limit = std::chrono::seconds(30)) const;

  private:
    TestServer(AnswerFor answer_for, const boost::asio::ip::address& address, unsigned short port);

    friend struct TestServerSession;
    // Logs the request, giving it its index, and finds what answers it.
    AnswerFor arrived(SeenRequest& request, boost::asio::ip::tcp::socket& socket);
    void note_client_close();

    // State shared with the test's thread; declared before the context so that the sessions the
    // context destroys with it can still reach it.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    AnswerFor m_fallback;
    std::map<std::pair<std::string, std::string>, AnswerFor> m_routes;  // (method or "", path)
    std::vector<SeenRequest> m_requests;
    std::size_t m_max_concurrent = 0;
    std::size_t m_client_closes = 0;
    // Open connections, touched only on the server's thread.
    std::list<boost::asio::ip::tcp::socket*> m_open;

    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::string m_host;
    unsigned short m_port = 0;
    std::thread m_thread;
};

// A loopback port on which nothing listens (bound, then released).
unsigned short unused_loopback_port();

}  // namespace tarvine::test
