/*
 * Drives a server from the test side over one blocking loopback connection. request writes a
 * bodiless request and reads its answer; send and read_reply split that into two steps;
 * closed_by_server probes whether the peer hung up. Each answer keeps every header and reports
 * whether its body arrived whole.
 */
#include "support/relay_client.hpp"

#include <boost/beast/http.hpp>

namespace tarvine::test {

namespace net = boost::asio;
namespace http = boost::beast::http;

std::vector<std::string> FullReply::header_names() const {
    std::vector<std::string> names;
    for (const auto& field : headers) {
        names.emplace_back(field.name_string());
    }
    return names;
}

RelayClient::RelayClient(unsigned short port) : m_socket(m_context) {
    m_socket.connect({net::ip::address_v4::loopback(), port});
}

FullReply RelayClient::request(const std::string& method, const std::string& target,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               unsigned version) {
    // An empty_body request carries no body; passing version 10 writes an HTTP/1.0 request line.
    http::request<http::empty_body> req{http::string_to_verb(method), target, version};
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) {
        req.insert(name, value);
    }
    http::write(m_socket, req);
    return read_reply(req.method() == http::verb::head);
}

FullReply RelayClient::read_reply(bool to_head) {
    http::response_parser<http::string_body> parser;
    // No body limit, so large relayed bodies are read whole.
    parser.body_limit(boost::none);
    parser.skip(to_head);
    boost::beast::error_code ec;
    // Errors are kept rather than thrown, so a connection that ends mid-body still yields whatever
    // was parsed.
    http::read(m_socket, m_buffer, parser, ec);
    FullReply reply;
    const auto& res = parser.get();
    reply.status = res.result_int();
    for (const auto& field : res) {
        reply.headers.insert(field.name_string(), field.value());
    }
    reply.body = res.body();
    // complete needs both a clean read and a finished message; a body of 10 bytes out of 100
    // announced leaves it false.
    reply.complete = !ec && parser.is_done();
    return reply;
}

void RelayClient::send(const std::string& method, const std::string& target,
                       const std::string& body) {
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, "127.0.0.1");
    // Only a non-empty body goes through prepare_payload; an empty one is written with no length
    // header.
    if (!body.empty()) {
        req.body() = body;
        req.prepare_payload();
    }
    http::write(m_socket, req);
}

bool RelayClient::closed_by_server() {
    char byte = 0;
    boost::beast::error_code ec;
    // Blocks until a byte, the end of the stream or an error arrives, so a live connection with
    // nothing to send keeps it waiting.
    m_socket.read_some(net::buffer(&byte, 1), ec);
    // A byte read, or any other error, counts as not closed.
    return ec == net::error::eof || ec == net::error::connection_reset;
}

}  // namespace tarvine::test
