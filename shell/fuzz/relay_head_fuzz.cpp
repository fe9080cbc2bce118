// Fuzz target for the relays' handling of a remote server's answer head: the header lines as
// libcurl hands them over, the head they make, and the head of our own answer built from it.
// Whatever the remote server sends, our answer must be one well-formed head whose framing cannot
// disagree with the body we write, labelled so that it never becomes a document. Built with
// libFuzzer by the fuzz preset (fuzz/relay.cmake).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>

#include "tarvine/image_relays/answer_fields.hpp"

namespace {

namespace http = boost::beast::http;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Our answer's head as the client reads it: it must parse as exactly one complete head.
void check_answer(const tarvine::AnswerFields& fields, const tarvine::ResponseHead& head) {
    std::string text = "HTTP/1.1 200 OK\r\n";
    std::size_t lengths = 0;
    bool protected_answer = false;
    for (const auto& [name, value] : fields) {
        require(tarvine::is_plain_header_value(value));
        require(value.find_first_of("\r\n") == std::string::npos);
        lengths += name == "Content-Length" ? 1 : 0;
        protected_answer = protected_answer || (name == "Content-Security-Policy" &&
                                                value == tarvine::kRelayContentSecurityPolicy);
        text += name + ": " + value + "\r\n";
    }
    text += "\r\n";
    require(protected_answer);
    require(lengths <= 1);
    const auto length = tarvine::announced_length(head);
    if (head.first("Transfer-Encoding")) {
        require(!length);
    }

    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // the head alone
    boost::beast::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(text), ec);
    require(!ec && parser.is_header_done() && used == text.size());
    const auto parsed_length = parser.content_length();
    require(lengths == 0 ? !parsed_length : parsed_length.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    tarvine::ResponseHeadReader reader{tarvine::Redirects::not_followed};
    bool complete = false;
    // libcurl hands over one line per call, its line end included.
    for (std::size_t start = 0; start < input.size() && !complete;) {
        const std::size_t end = input.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? input.size() : end + 1;
        complete = reader.feed(input.substr(start, stop - start));
        start = stop;
    }
    if (!complete) {
        return 0;
    }
    const tarvine::ResponseHead head = reader.take();
    require(head.status >= 200);

    const std::string type = tarvine::image_content_type(head);
    require(type.starts_with("image/") && type.size() > 6);
    require(type.find_first_of(",; \t") == std::string::npos);

    const tarvine::AnswerFields image = tarvine::image_answer_fields(head);
    require(!image.empty() && image.front().first == "Content-Type" &&
            image.front().second == type);
    check_answer(image, head);
    check_answer(tarvine::preview_answer_fields(head), head);
    return 0;
}
