/*
 * Serves scripted server-sent-event replies over plain HTTP on loopback, with one blocking thread
 * per connection. The constructor binds the acceptor to a kernel-chosen port and starts
 * accept_loop, which stores each accepted socket in m_connections and starts a thread running
 * serve on it. serve reads the request head, records it, counts the other connections whose peer
 * is still open, and asks m_script for the reply by request index. It then writes the reply and,
 * for Hold, blocks until the socket closes. Shared state sits behind m_mutex and m_changed wakes
 * wait_until; the destructor sets m_stopping, shuts the sockets down and joins every thread.
 */
#include "support/sse_test_server.hpp"

#include <algorithm>
#include <cctype>

#include <sys/socket.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

namespace tarvine::test {

namespace net = boost::asio;

namespace {

// Lengths must match first; each byte is then lowered through unsigned char, which keeps negative
// char values out of tolower.
bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the peer still has the connection open, without consuming anything.
bool peer_open(int fd) {
    char byte = 0;
    // MSG_PEEK leaves any byte queued and MSG_DONTWAIT keeps the call from blocking. A byte or
    // EAGAIN means open; 0, the peer's orderly close, or any other error means closed.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::string status_line(unsigned status) {
    // Every status gets the same reason phrase, whatever its number.
    return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
}

}  // namespace

std::string SseRequest::header(const std::string& name) const {
    // The first match wins, so a repeated header yields its earliest value.
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return "";
}

std::string sse_event(const std::string& name, const std::string& data) {
    // Writes data as a single data line; the trailing blank line ends the event.
    return "event: " + name + "\ndata: " + data + "\n\n";
}

SseTestServer::SseTestServer(Script script)
    : m_script(std::move(script)), m_acceptor(m_context, {net::ip::address_v4::loopback(), 0}) {
    // Port 0 let the kernel pick a free port, read back here from the bound socket.
    m_port = m_acceptor.local_endpoint().port();
    // Started last, once the acceptor and m_port are set.
    m_accept_thread = std::thread([this] { accept_loop(); });
}

SseTestServer::~SseTestServer() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock as the shutdowns, so accept_loop and the Hold handlers see it
        // before their blocked calls fail.
        m_stopping = true;
        // Shutting the sockets down wakes the threads blocked on them; they close them.
        ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
        for (auto& connection : m_connections) {
            // Finished connections are skipped, because serve has already closed their sockets.
            if (!connection.finished) {
                ::shutdown(connection.socket.native_handle(), SHUT_RDWR);
            }
        }
    }
    // The accept thread is joined first, so m_threads gets no new entries while it is walked.
    m_accept_thread.join();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

std::string SseTestServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/notifications";
}

std::vector<SseRequest> SseTestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t SseTestServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::size_t SseTestServer::max_concurrent() const {
    std::lock_guard lock(m_mutex);
    return m_max_concurrent;
}

std::size_t SseTestServer::client_closes() const {
    std::lock_guard lock(m_mutex);
    return m_client_closes;
}

bool SseTestServer::wait_until(const std::function<bool()>& ready, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // ready runs without m_mutex, so it may call the public getters, which take the lock
    // themselves.
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Woken by the server's own changes; the short bound re-checks state outside it.
        std::unique_lock lock(m_mutex);
        // Because ready is checked before the lock is taken, a notification can slip past; the 5
        // ms bound limits what that costs.
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

void SseTestServer::changed() {
    m_changed.notify_all();
}

void SseTestServer::accept_loop() {
    for (;;) {
        net::ip::tcp::socket socket(m_context);
        boost::system::error_code ec;
        // Blocks until a client connects or the destructor's shutdown makes accept fail.
        m_acceptor.accept(socket, ec);
        // The lock covers the stop check and both emplaces, so the destructor sees each connection
        // together with its thread.
        std::lock_guard lock(m_mutex);
        if (ec || m_stopping) {
            return;
        }
        // std::list keeps the element's address stable, so the reference handed to the thread
        // stays valid as more connections are added.
        Connection& connection = m_connections.emplace_back(Connection{std::move(socket)});
        m_threads.emplace_back([this, &connection] { serve(connection); });
    }
}

void SseTestServer::serve(Connection& connection) {
    // The client sends a GET without a body, so the request is its head: a request line and
    // header lines up to an empty line.
    std::string head;
    boost::system::error_code ec;
    // Reads until the blank line that ends the head; any bytes read past it stay in head too.
    net::read_until(connection.socket, net::dynamic_buffer(head), "\r\n\r\n", ec);
    std::size_t index = 0;
    if (!ec) {
        std::lock_guard lock(m_mutex);
        SseRequest seen;
        std::size_t line_end = head.find("\r\n");
        const std::string request_line = head.substr(0, line_end);
        const std::size_t first_space = request_line.find(' ');
        // The target lies between the first and last spaces: GET /notifications?x=1 HTTP/1.1 gives
        // /notifications?x=1.
        seen.target =
            request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1);
        for (std::size_t at = line_end + 2; at < head.size();) {
            line_end = head.find("\r\n", at);
            const std::string line = head.substr(at, line_end - at);
            at = line_end + 2;
            if (line.empty()) {
                break;  // the end of the head
            }
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::size_t value = colon + 1;
            // Leading spaces of the value are skipped; trailing ones are kept.
            while (value < line.size() && line[value] == ' ') {
                ++value;
            }
            seen.headers.emplace_back(line.substr(0, colon), line.substr(value));
        }
        // Requests are numbered from 0 in arrival order, and this number is what m_script
        // receives.
        index = m_requests.size();
        m_requests.push_back(std::move(seen));
        // Counts this connection plus each other unfinished one whose peer has not closed, as
        // peer_open sees it at this moment.
        std::size_t open = 1;
        for (auto& other : m_connections) {
            if (&other != &connection && !other.finished &&
                peer_open(other.socket.native_handle())) {
                ++open;
            }
        }
        m_max_concurrent = std::max(m_max_concurrent, open);
    }
    // Called whether or not the read succeeded, after the lock is released.
    changed();

    if (!ec) {
        // m_script runs without the lock, on this connection's thread.
        const SseReply reply = m_script(index);
        std::string answer = status_line(reply.status);
        if (reply.status >= 200 && reply.status <= 299) {
            answer += "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\n";
        }
        if (!reply.location.empty()) {
            answer += "Location: " + reply.location + "\r\n";
        }
        if (reply.end == SseReply::End::Break) {
            // Announces 64 more bytes than the body holds, so the client sees the stream end short
            // of the length; a 10-byte body claims 74.
            answer += "Content-Length: " + std::to_string(reply.body.size() + 64) + "\r\n";
        } else if (reply.status < 200 || reply.status > 299) {
            answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        answer += "Connection: close\r\n\r\n";
        net::write(connection.socket, net::buffer(answer + reply.body), ec);
        if (!ec && reply.end == SseReply::End::Hold) {
            // Held until the client closes (read ends) or the server shuts the socket down.
            char byte = 0;
            // Reads and drops whatever the client sends; the loop ends on EOF or on the error the
            // destructor's shutdown causes.
            while (!ec) {
                connection.socket.read_some(net::buffer(&byte, 1), ec);
            }
            std::lock_guard lock(m_mutex);
            // A read ended by the destructor's shutdown does not count as the client's close.
            if (!m_stopping) {
                ++m_client_closes;
            }
        }
    }
    {
        std::lock_guard lock(m_mutex);
        boost::system::error_code ignored;
        // Closed and marked finished under the lock, so the destructor never shuts down a socket
        // that is being closed here.
        connection.socket.shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        connection.socket.close(ignored);
        connection.finished = true;
    }
    changed();
}

}  // namespace tarvine::test
