#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tarvine::test {

// How the server answers one request.
struct SseReply {
    enum class End {
        Close,  // the body, then the server closes: a stream that ended normally
        Hold,   // the body, then the connection stays open until the client leaves
        Break,  // announces more bytes than it sends, then closes: a failed read
    };
    unsigned status = 200;
    std::string body;
    End end = End::Close;
    std::string location = {};  // sent as Location when not empty
};

struct SseRequest {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received

    // The value of the first header of that name (case-insensitive), or "" when absent.
    std::string header(const std::string& name) const;
};

// A server-sent-event endpoint on 127.0.0.1 (ephemeral port) for the alert stream tests. Every
// request is answered from a script indexed by the request's number. It also tells how many
// client connections were open at once: when a request arrives it checks every earlier
// connection for the client's close, which the kernel has queued by then if the client closed it
// before connecting again. Everything stops and is joined when the server is destroyed.
class SseTestServer {
  public:
    using Script = std::function<SseReply(std::size_t index)>;

    explicit SseTestServer(Script script);
    ~SseTestServer();
    SseTestServer(const SseTestServer&) = delete;
    SseTestServer& operator=(const SseTestServer&) = delete;

    std::string url() const;  // http://127.0.0.1:<port>/notifications

    std::vector<SseRequest> requests() const;
    std::size_t request_count() const;
    // The most client connections seen open at once, counted when requests arrive.
    std::size_t max_concurrent() const;
    // Connections the client has closed while the server held them open.
    std::size_t client_closes() const;

    // Waits until `ready` holds, re-checking whenever the server's state changes. The limit only
    // guards against a hang; returns whether `ready` came to hold.
    bool wait_until(const std::function<bool()>& ready,
                    std::chrono::seconds limit = std::chrono::seconds(30));

  private:
    struct Connection {
        boost::asio::ip::tcp::socket socket;
        bool finished = false;
    };

    void accept_loop();
    void serve(Connection& connection);
    void changed();

    Script m_script;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::list<Connection> m_connections;  // stable addresses; guarded by m_mutex
    std::vector<SseRequest> m_requests;
    std::size_t m_max_concurrent = 0;
    std::size_t m_client_closes = 0;
    std::vector<std::thread> m_threads;
    std::thread m_accept_thread;
};

// One event in the stream's wire form.
std::string sse_event(const std::string& name, const std::string& data);

}  // namespace tarvine::test
