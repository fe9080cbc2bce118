#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tarvine::test {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// A request as it reached the server: header fields in arrival order, duplicates kept.
struct SeenRequest {
    std::string method;
    std::string target;
    HeaderFields headers;
    std::string body;

    // Every value of a field, matched case-insensitively, in arrival order.
    std::vector<std::string> values(std::string_view name) const;
};

enum class Stall {
    None,
    BeforeHead,  // read the request, then say nothing
    AfterHead,   // send the head and part of the body, then say nothing more
};

// What the server answers. Content-Length is added (unless given or the status has no body)
// and every connection closes after one answer.
struct CannedAnswer {
    unsigned status = 200;
    HeaderFields headers;
    std::string body;
    Stall stall = Stall::None;
};

using AnswerFor = std::function<CannedAnswer(const SeenRequest&)>;

// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port, on its own thread, for the bridge's
// tests and nothing else. The destructor stops it, stalled connections included.
class BridgeTestServer {
  public:
    explicit BridgeTestServer(AnswerFor answer_for);
    ~BridgeTestServer();
    BridgeTestServer(const BridgeTestServer&) = delete;
    BridgeTestServer& operator=(const BridgeTestServer&) = delete;

    unsigned short port() const { return m_port; }
    std::string origin() const;  // "http://127.0.0.1:<port>"

    std::vector<SeenRequest> requests() const;
    std::size_t request_count() const;
    // Blocks until at least `count` requests have arrived.
    void wait_for_requests(std::size_t count) const;

  private:
    void record(SeenRequest request);

    AnswerFor m_answer_for;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<SeenRequest> m_requests;
    std::thread m_thread;

    friend struct BridgeTestServerAccess;
};

// A loopback port on which nothing listens (bound, then released).
unsigned short unused_loopback_port();

}  // namespace tarvine::test
