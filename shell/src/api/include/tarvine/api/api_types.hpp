#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/command_table/encoded_answer.hpp"

namespace tarvine {

// One form field of a multipart upload. Its content is the decoded `data_b64` when given, else
// `text`, else nothing.
struct MultipartPart {
    std::string name;
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
    std::optional<std::string> data_b64;
    std::optional<std::string> text;
};

// The page's request as `api_request` receives it. `path` is appended verbatim to the API base.
struct ApiRequest {
    std::string path;
    std::string method;
    // Extra header lines in the order the page's map yields them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // When present, even empty, the body is a form built from these parts and `body` is ignored.
    std::optional<std::vector<MultipartPart>> multipart;
};

// What the page gets back: the answer's status, its raw body bytes (gzip already undone), its
// Content-Type ("" when absent or not visible ASCII) and the two rate-limit headers.
struct ApiResponse {
    long status = 0;
    std::string body;
    std::string content_type;
    std::optional<std::string> retry_after;
    std::optional<std::string> x_retry_after;
    // Headers the shell adds about the answer itself (that it came from the offline store, and
    // when it was kept), never copied from the service's answer.
    std::vector<std::pair<std::string, std::string>> shell_headers;
};

// The converter's message when `value` is not an ApiRequest, in the wording of a typed JSON
// decoder ("missing field `method`", "invalid type: integer `5`, expected a string"). Members
// other than the five known ones are ignored.
std::optional<std::string> check_api_request(const nlohmann::json& value);

// Converts a value that passed check_api_request.
ApiRequest decode_api_request(const nlohmann::json& value);

// The result record as a JSON value: {status, body: [bytes…], content_type, headers}.
nlohmann::json api_response_to_json(const ApiResponse& response);

// Writes the record as JSON text while its body arrives, the text api_response_to_json(...).dump()
// denotes. The body crosses as one number per byte, so this is the hot path for large answers:
// each piece is encoded as it comes, while it is still in the cache, straight into the one
// buffer that becomes the answer, and the raw bytes are never held as a whole.
class ApiRecordEncoder {
  public:
    // Writes the head. `expected_body_bytes` (the announced length, or 0) sizes the buffer.
    void start(long status, std::size_t expected_body_bytes);
    bool started() const { return m_started; }
    // The next piece of the body; start() first.
    void append_body(std::string_view bytes);
    // Closes the record with the members of `rest` after its body (its status and body are not
    // used when start() was called) and hands the text over. Starts it first when no body came.
    std::vector<std::uint8_t> finish(const ApiResponse& rest);

  private:
    // Where `bytes` more go at the end of the text, made room for.
    char* room(std::size_t bytes);

    std::vector<std::uint8_t> m_text;
    // The text's length; the vector may be longer (see room()).
    std::size_t m_length = 0;
    bool m_started = false;
    bool m_body_seen = false;
};

// The whole record as JSON text in one go.
std::string encode_api_response(const ApiResponse& response);

// How api_request answers: the record as a JSON value, or as its finished text (a pre-encoded
// value, see encoded_answer.hpp) for a caller whose answers are written with answer_text.
enum class ApiResultForm {
    JsonValue,
    PreEncodedText,
};

// encode_api_response's text as a pre-encoded value.
nlohmann::json api_response_pre_encoded(const ApiResponse& response);

}  // namespace tarvine
