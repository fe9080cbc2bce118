#include "tarvine/api/api_types.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/command_table/encoded_answer.hpp"

namespace tarvine {

using Json = nlohmann::json;

namespace {

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::optional<std::string> check_string(const Json& value) {
    if (value.is_string()) {
        return std::nullopt;
    }
    return invalid_type(value, "a string");
}

std::optional<std::string> check_optional_string(const Json& value) {
    return value.is_null() ? std::nullopt : check_string(value);
}

std::optional<std::string> check_headers(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_object()) {
        return invalid_type(value, "a map");
    }
    for (const auto& [name, header_value] : value.items()) {
        if (auto problem = check_string(header_value)) {
            return problem;
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_part(const Json& value) {
    if (!value.is_object()) {
        return invalid_type(value, "struct MultipartPart");
    }
    for (const auto& [key, member] : value.items()) {
        std::optional<std::string> problem;
        if (key == "name") {
            problem = check_string(member);
        } else if (key == "filename" || key == "content_type" || key == "data_b64" ||
                   key == "text") {
            problem = check_optional_string(member);
        }
        if (problem) {
            return problem;
        }
    }
    if (!value.contains("name")) {
        return std::string("missing field `name`");
    }
    return std::nullopt;
}

std::optional<std::string> check_parts(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_array()) {
        return invalid_type(value, "a sequence");
    }
    for (const Json& part : value) {
        if (auto problem = check_part(part)) {
            return problem;
        }
    }
    return std::nullopt;
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// "0," … "255," as one 64-bit word each: the text in the low four bytes (in memory order, padded
// with commas) and its length, comma included, above them. The encoder stores four bytes per
// value unconditionally and advances by the real length, so there is no branch per byte.
static_assert(std::endian::native == std::endian::little,
              "the byte texts are stored little-endian");

constexpr std::array<std::uint64_t, 256> make_byte_texts() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        std::array<char, 4> text{',', ',', ',', ','};
        std::uint64_t length = 0;
        if (value >= 100) {
            text[length++] = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            text[length++] = static_cast<char>('0' + (value / 10) % 10);
        }
        text[length++] = static_cast<char>('0' + value % 10);
        ++length;  // the comma
        std::uint64_t word = 0;
        for (std::size_t i = 4; i-- > 0;) {
            word = (word << 8) | static_cast<unsigned char>(text[i]);
        }
        table[value] = word | (length << 32);
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> kByteTexts = make_byte_texts();

// Writes "b0,b1,…," for `bytes` at `out` and answers the end. Needs room for four bytes per
// value. Four values per round, so that the four stores do not wait on each other's lengths.
char* write_byte_array(std::string_view bytes, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto store = [](char* at, std::uint64_t word) {
        const auto text = static_cast<std::uint32_t>(word);
        std::memcpy(at, &text, sizeof text);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint64_t w0 = kByteTexts[in[i]];
        const std::uint64_t w1 = kByteTexts[in[i + 1]];
        const std::uint64_t w2 = kByteTexts[in[i + 2]];
        const std::uint64_t w3 = kByteTexts[in[i + 3]];
        const std::size_t l0 = w0 >> 32;
        const std::size_t l1 = w1 >> 32;
        const std::size_t l2 = w2 >> 32;
        store(out, w0);
        store(out + l0, w1);
        store(out + l0 + l1, w2);
        store(out + l0 + l1 + l2, w3);
        out += l0 + l1 + l2 + (w3 >> 32);
    }
    for (; i < n; ++i) {
        const std::uint64_t word = kByteTexts[in[i]];
        store(out, word);
        out += word >> 32;
    }
    return out;
}

}  // namespace

std::optional<std::string> check_api_request(const Json& value) {
    if (!value.is_object()) {
        return invalid_type(value, "struct ApiRequest");
    }
    for (const auto& [key, member] : value.items()) {
        std::optional<std::string> problem;
        if (key == "path" || key == "method") {
            problem = check_string(member);
        } else if (key == "headers") {
            problem = check_headers(member);
        } else if (key == "body") {
            problem = check_optional_string(member);
        } else if (key == "multipart") {
            problem = check_parts(member);
        }
        if (problem) {
            return problem;
        }
    }
    for (const char* required : {"path", "method"}) {
        if (!value.contains(required)) {
            return "missing field `" + std::string(required) + "`";
        }
    }
    return std::nullopt;
}

ApiRequest decode_api_request(const Json& value) {
    ApiRequest request;
    request.path = value.at("path").get<std::string>();
    request.method = value.at("method").get<std::string>();
    if (const auto it = value.find("headers"); it != value.end() && it->is_object()) {
        for (const auto& [name, header_value] : it->items()) {
            request.headers.emplace_back(name, header_value.get<std::string>());
        }
    }
    request.body = optional_text(value, "body");
    if (const auto it = value.find("multipart"); it != value.end() && it->is_array()) {
        std::vector<MultipartPart> parts;
        parts.reserve(it->size());
        for (const Json& part : *it) {
            parts.push_back(MultipartPart{
                part.at("name").get<std::string>(),
                optional_text(part, "filename"),
                optional_text(part, "content_type"),
                optional_text(part, "data_b64"),
                optional_text(part, "text"),
            });
        }
        request.multipart = std::move(parts);
    }
    return request;
}

namespace {

// The record's `headers` member: the two rate-limit values, then the shell's own.
Json response_headers(const ApiResponse& response) {
    Json headers = Json::object();
    if (response.retry_after) {
        headers["retry-after"] = *response.retry_after;
    }
    if (response.x_retry_after) {
        headers["x-retry-after"] = *response.x_retry_after;
    }
    for (const auto& [name, value] : response.shell_headers) {
        headers[name] = value;
    }
    return headers;
}

}  // namespace

Json api_response_to_json(const ApiResponse& response) {
    Json body = Json::array();
    auto& bytes = body.get_ref<Json::array_t&>();
    bytes.reserve(response.body.size());
    for (const char byte : response.body) {
        bytes.emplace_back(static_cast<unsigned>(static_cast<unsigned char>(byte)));
    }
    return Json{{"status", response.status},
                {"body", std::move(body)},
                {"content_type", response.content_type},
                {"headers", response_headers(response)}};
}

// The head is written once the status is known; the rest of the record's members follow the body,
// but everything in them is known before the body starts, so nothing is ever moved.
void ApiRecordEncoder::start(long status, std::size_t expected_body_bytes) {
    const std::string head = "{\"status\":" + std::to_string(status) + ",\"body\":[";
    // Four bytes per value is the most any value takes ("255,"); the tail is short.
    m_text = take_record_buffer(head.size() + expected_body_bytes * 4 + 256);
    m_length = 0;
    std::memcpy(room(head.size()), head.data(), head.size());
    m_length = head.size();
    m_started = true;
}

// The vector's size runs ahead of the text, up to its whole capacity: growing a vector's size
// writes zeros over the new part, which the encoder would then write over once more. This way a
// fresh buffer is zeroed once and a kept one not at all; finish() cuts it to the text.
char* ApiRecordEncoder::room(std::size_t bytes) {
    const std::size_t needed = m_length + bytes;
    if (m_text.size() < needed) {
        m_text.resize(std::max(needed, m_text.capacity()));
    }
    return reinterpret_cast<char*>(m_text.data()) + m_length;
}

void ApiRecordEncoder::append_body(std::string_view bytes) {
    char* const at = room(bytes.size() * 4);
    m_length += static_cast<std::size_t>(write_byte_array(bytes, at) - at);
    m_body_seen = m_body_seen || !bytes.empty();
}

std::vector<std::uint8_t> ApiRecordEncoder::finish(const ApiResponse& rest) {
    if (!m_started) {
        start(rest.status, 0);
    }
    if (m_body_seen) {
        --m_length;  // the last value's comma
    }
    // The short members go through the JSON library so that string escaping is the library's.
    const std::string tail = "],\"content_type\":" + Json(rest.content_type).dump() +
                             ",\"headers\":" + response_headers(rest).dump() + "}";
    std::memcpy(room(tail.size()), tail.data(), tail.size());
    m_text.resize(m_length + tail.size());
    m_started = false;
    m_body_seen = false;
    m_length = 0;
    return std::move(m_text);
}

namespace {

std::vector<std::uint8_t> encode_record(const ApiResponse& response) {
    ApiRecordEncoder encoder;
    encoder.start(response.status, response.body.size());
    encoder.append_body(response.body);
    return encoder.finish(response);
}

}  // namespace

std::string encode_api_response(const ApiResponse& response) {
    const std::vector<std::uint8_t> text = encode_record(response);
    return std::string(text.begin(), text.end());
}

Json api_response_pre_encoded(const ApiResponse& response) {
    return pre_encoded_json(encode_record(response));
}

}  // namespace tarvine
