#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/util/result.hpp"

namespace tarvine {

// A command's answer that is already JSON text. A JSON value of a million numbers costs far more
// to build and to write out than producing the text directly, so a command may answer with its
// finished text, wrapped in a binary JSON value with the subtype below. Whoever writes an answer
// for its caller does so with answer_text, which splices that text in place of the value; code
// that reads the value itself must ask for the plain form instead (api_request's ApiResultForm).
inline constexpr std::uint64_t kPreEncodedJsonSubtype = 0x4A534F4E;  // "JSON"

// `text` as a binary JSON value with kPreEncodedJsonSubtype.
nlohmann::json pre_encoded_json(std::vector<std::uint8_t> text);

// The JSON text a pre-encoded value carries, or nothing for any other value.
std::optional<std::string_view> pre_encoded_json_text(const nlohmann::json& value);

// The message a caller receives for a command's result: {"ok":<value>} or {"error":<text>}. A
// pre-encoded value is spliced in as it is, and its buffer then serves the next answer.
std::string answer_text(Result<nlohmann::json>& result);

// A buffer for an answer's text of about `capacity` bytes: a kept one when one is large enough,
// else a new one. A kept one still holds its last text (its size is that text's length): the
// taker writes over it and sets the size it needs.
std::vector<std::uint8_t> take_record_buffer(std::size_t capacity);

// Hands a finished text back once it has been copied on, so that the next large answer is
// written into memory that is already there: a fresh buffer of a few megabytes costs more in
// first touches of its pages than encoding into it. A couple of buffers are kept at most.
void recycle_record_text(std::vector<std::uint8_t> text);

}  // namespace tarvine
