#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

namespace tarvine::test {

struct HttpReply {
    unsigned status = 0;
    std::string content_type;
    std::string location;
    std::string content_length;
    std::string body;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// A blocking HTTP/1.1 client on one kept-alive connection to 127.0.0.1:port, for tests.
class HttpClient {
  public:
    explicit HttpClient(unsigned short port);
    HttpReply request(const std::string& method, const std::string& target,
                      const Headers& headers = {});

  private:
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

// One request on a fresh connection.
HttpReply fetch(unsigned short port, const std::string& method, const std::string& target,
                const Headers& headers = {});

}  // namespace tarvine::test
