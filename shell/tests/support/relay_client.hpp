#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/fields.hpp>

namespace tarvine::test {

// An answer with all its headers. `complete` is false when the connection ended before the
// body did (the relay's way of reporting a transfer that failed part-way).
struct FullReply {
    unsigned status = 0;
    boost::beast::http::fields headers;
    std::string body;
    bool complete = false;

    std::string header(std::string_view name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : std::string(found->value());
    }
    // Header names in the order they were sent.
    std::vector<std::string> header_names() const;
};

// A blocking HTTP/1.1 client on one connection to 127.0.0.1:port.
class RelayClient {
  public:
    explicit RelayClient(unsigned short port);
    FullReply request(const std::string& method, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& headers = {},
                      unsigned version = 11);
    // Sends a request without waiting for the answer; a body goes with its Content-Length.
    void send(const std::string& method, const std::string& target, const std::string& body = "");
    // Reads the answer to a request sent before; `to_head` answers have no body.
    FullReply read_reply(bool to_head = false);
    // Whether the server closed the connection (a read finds its end).
    bool closed_by_server();

  private:
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

}  // namespace tarvine::test
