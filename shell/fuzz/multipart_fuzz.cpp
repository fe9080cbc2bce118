// Fuzz target for the multipart form the relay builds from the page's parts. A form either is
// refused ("b64 decode: ", "mime: ") or reads back, split at its boundary, as exactly the parts
// given: each with one Content-Disposition line, a Content-Type line only when a type was given,
// and its content unchanged. A part that reads back otherwise could smuggle fields or headers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include "tarvine/api/multipart.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::optional<std::string> maybe_text(FuzzedDataProvider& input) {
    if (!input.ConsumeBool()) {
        return std::nullopt;
    }
    return input.ConsumeRandomLengthString(64);
}

// Half of the data_b64 values are well formed, so that decoded content is reached often.
std::optional<std::string> maybe_base64(FuzzedDataProvider& input) {
    if (!input.ConsumeBool()) {
        return std::nullopt;
    }
    if (input.ConsumeBool()) {
        return input.ConsumeRandomLengthString(64);
    }
    const std::string raw = input.ConsumeRandomLengthString(48);
    std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                      raw.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string expected_content(const tarvine::MultipartPart& part) {
    if (part.data_b64) {
        return tarvine::decode_base64_strict(*part.data_b64).value();
    }
    return part.text.value_or(std::string());
}

void check_form(const std::vector<tarvine::MultipartPart>& parts,
                const tarvine::MultipartForm& form) {
    const std::string opening = "--" + form.boundary + "\r\n";
    const std::string delimiter = "\r\n--" + form.boundary;
    const std::string closing = "--" + form.boundary + "--\r\n";
    const std::string& body = form.body;
    require(body.ends_with(closing));
    if (parts.empty()) {
        require(body == closing);
        return;
    }
    require(body.starts_with(opening));
    // Parsed as a receiver does: each part runs to the next delimiter line.
    std::size_t at = opening.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t end = body.find(delimiter, at);
        require(end != std::string::npos);
        const std::string chunk = body.substr(at, end - at);
        const std::size_t blank = chunk.find("\r\n\r\n");
        require(blank != std::string::npos);
        const std::string head = chunk.substr(0, blank);
        const std::size_t line_break = head.find("\r\n");
        const std::string first = head.substr(0, line_break);
        require(first.starts_with("Content-Disposition: form-data; name=\""));
        require(first.find_first_of("\r\n") == std::string::npos);
        if (parts[i].content_type) {
            require(line_break != std::string::npos);
            const std::string type_line = head.substr(line_break + 2);
            require(type_line == "Content-Type: " + *parts[i].content_type);
            require(type_line.find_first_of("\r\n") == std::string::npos);
        } else {
            require(line_break == std::string::npos);
        }
        require(chunk.substr(blank + 4) == expected_content(parts[i]));
        at = end + delimiter.size();
        if (i + 1 < parts.size()) {
            require(body.compare(at, 2, "\r\n") == 0);
            at += 2;
        }
    }
    require(body.compare(at, std::string::npos, "--\r\n") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<tarvine::MultipartPart> parts(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (tarvine::MultipartPart& part : parts) {
        part.name = input.ConsumeRandomLengthString(32);
        part.filename = maybe_text(input);
        part.content_type = maybe_text(input);
        part.data_b64 = maybe_base64(input);
        part.text = maybe_text(input);
    }
    // Short boundaries, so that clashes with the content happen and the redraw is exercised.
    unsigned draws = 0;
    const auto boundary = [&draws] { return "b" + std::to_string(draws++); };

    const auto form = tarvine::build_multipart_form(parts, boundary);
    if (!form) {
        require(form.error().starts_with("b64 decode: ") || form.error().starts_with("mime: "));
        return 0;
    }
    for (const tarvine::MultipartPart& part : parts) {
        require(expected_content(part).find(form.value().boundary) == std::string::npos);
    }
    check_form(parts, form.value());
    return 0;
}
