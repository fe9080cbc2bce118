/*
 * Sends blocking HTTP/1.1 requests over one loopback connection made in the constructor and
 * flattens each reply into an HttpReply; the member buffer carries bytes read past one reply over
 * to the next.
 */
#include "support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>

namespace tarvine::test {

namespace net = boost::asio;
namespace http = boost::beast::http;

HttpClient::HttpClient(unsigned short port) : m_socket(m_context) {
    m_socket.connect({net::ip::address_v4::loopback(), port});
}

HttpReply HttpClient::request(const std::string& method, const std::string& target,
                              const Headers& headers) {
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    // A verb Beast does not know is sent verbatim through method_string instead of as "unknown".
    if (req.method() == http::verb::unknown) {
        req.method_string(method);
    }
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) {
        req.insert(name, value);
    }
    req.prepare_payload();
    http::write(m_socket, req);

    http::response_parser<http::string_body> parser;
    // A HEAD answer announces a length but has no body, so the parser must skip it or it would
    // wait for bytes that never come.
    parser.skip(req.method() == http::verb::head);
    http::read(m_socket, m_buffer, parser);
    const auto& res = parser.get();
    HttpReply reply;
    reply.status = res.result_int();
    // A header the reply lacks reads as an empty string.
    reply.content_type = std::string(res[http::field::content_type]);
    reply.location = std::string(res[http::field::location]);
    reply.content_length = std::string(res[http::field::content_length]);
    reply.body = res.body();
    return reply;
}

// The connection closes when the client goes out of scope on return.
HttpReply fetch(unsigned short port, const std::string& method, const std::string& target,
                const Headers& headers) {
    HttpClient client(port);
    return client.request(method, target, headers);
}

}  // namespace tarvine::test
