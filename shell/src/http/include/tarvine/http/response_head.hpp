#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvine {

// The head of an answer: its status and header fields in the order received.
struct ResponseHead {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> fields;

    // The first value of a field, the name compared without regard to case.
    std::optional<std::string> first(std::string_view name) const;
    // Every value of a field, in the order received.
    std::vector<std::string> all(std::string_view name) const;
};

// Whether the transfer's client follows redirects itself: then a redirect's head is not the head
// of the final answer.
enum class Redirects { not_followed, followed };

// Collects the header lines libcurl hands over, one per call (with their CRLF), into the head of
// the final answer. A transfer may see several blocks, each ending with an empty line: interim
// 1xx answers, and redirects when libcurl follows them. Only the block of the final answer counts;
// lines after it (the trailers of a chunked body) are ignored. `done()` tells a failure while
// waiting for the answer from one while reading its body.
class ResponseHeadReader {
  public:
    explicit ResponseHeadReader(Redirects redirects) : m_redirects(redirects) {}

    // True when this line completed the final answer's head.
    bool feed(std::string_view line);

    bool done() const { return m_done; }
    // The block read so far: the final answer's head once `done()`.
    const ResponseHead& head() const { return m_block; }
    ResponseHead take() { return std::move(m_block); }

  private:
    bool ends_final_answer() const;

    Redirects m_redirects;
    ResponseHead m_block;
    bool m_done = false;
};

// The standard reason phrase of a status code, "" for a code without one.
std::string_view reason_phrase(long status);

}  // namespace tarvine
