/*
 * Turns the page's form parts into a multipart/form-data body, checking each input on the way:
 * base64 is decoded strictly through libsodium and, when refused, explained by a local scan; media
 * types are checked against the HTTP token grammar; boundaries come from the system's random
 * source. build_multipart_form works in three passes. First it prepares every part, so a bad one
 * fails before a boundary is drawn. Then it draws boundaries until one appears in no part's
 * content. Last it writes the body. The only state kept between calls is libsodium's one-time
 * set-up.
 */
#include "tarvine/api/multipart.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include <sodium.h>

#include "tarvine/util/http_field.hpp"

namespace tarvine {

namespace {

bool is_base64_symbol(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// libsodium only says "no"; this names the first fault for the page's error text.
std::string describe_base64_fault(std::string_view text) {
    // Counts the leading alphabet symbols, then the run of "=" after them; the first character
    // past both runs is the fault. For "QQ=x": symbols 2, padding 1, end 3, so the answer is
    // "Invalid symbol 120, offset 3.".
    std::size_t symbols = 0;
    while (symbols < text.size() && is_base64_symbol(text[symbols])) {
        ++symbols;
    }
    std::size_t padding = 0;
    while (symbols + padding < text.size() && text[symbols + padding] == '=') {
        ++padding;
    }
    const std::size_t end = symbols + padding;
    if (end < text.size()) {
        return "Invalid symbol " +
               std::to_string(static_cast<unsigned>(static_cast<unsigned char>(text[end]))) +
               ", offset " + std::to_string(end) + ".";
    }
    // One symbol left over carries only 6 bits, not a whole byte. For example, "QUJDR" has 5
    // symbols and 5 % 4 == 1.
    if (symbols % 4 == 1) {
        return "Invalid input length.";
    }
    // Six symbols need (4 - 2) % 4 = 2 "=" signs; eight symbols need none.
    const std::size_t expected_padding = (4 - symbols % 4) % 4;
    if (padding != expected_padding) {
        return "Invalid padding";
    }
    // Everything is well formed except the bits below the last symbol.
    return "Invalid last symbol " +
           std::to_string(static_cast<unsigned>(static_cast<unsigned char>(text[symbols - 1]))) +
           ", offset " + std::to_string(symbols - 1) + ".";
}

bool is_tchar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return kSymbols.find(c) != std::string_view::npos;
}

// Zero means no token starts at `from`; callers treat that as the fault.
std::size_t token_length(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_tchar(text[end])) {
        ++end;
    }
    return end - from;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    return at;
}

// Field names and file names go into quoted strings of the part's Content-Disposition line; the
// three characters that would end the string or the line are percent-encoded, as browsers do.
std::string quote_disposition_value(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

struct PreparedPart {
    const MultipartPart* part;
    std::string content;
};

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
    // Room for 3 bytes per 4 characters plus 3 spare. A 9-character text gets 9 bytes, while at
    // most 6 are produced.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    const int rc =
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
    // A zero return code is not enough: libsodium may stop before the end. Unless the whole text
    // was consumed, it counts as a fault.
    if (rc != 0 || end != text.data() + text.size()) {
        return Error{describe_base64_fault(text)};
    }
    out.resize(length);
    return out;
}

std::optional<std::string> media_type_problem(std::string_view text) {
    // The type goes into the part's own header line: a line break there would end it early and
    // let the rest be read as further headers of the part.
    if (!is_http_field_value(text)) {
        return std::string("the media type contains a control character");
    }
    const std::size_t type = token_length(text, 0);
    if (type == 0) {
        return text.empty() ? "the media type is empty"
                            : "an invalid token was encountered at position 0";
    }
    // The type must be followed by "/", not by the end of the text or another character.
    if (type == text.size() || text[type] != '/') {
        return "a slash (/) was missing between the type and subtype";
    }
    const std::size_t subtype = token_length(text, type + 1);
    if (subtype == 0) {
        return "an invalid token was encountered at position " + std::to_string(type + 1);
    }
    std::size_t at = type + 1 + subtype;
    // Each pass takes optional blanks, then either the end (valid) or "; name=value".
    while (true) {
        at = skip_spaces(text, at);
        if (at == text.size()) {
            return std::nullopt;
        }
        if (text[at] != ';') {
            return "an invalid token was encountered at position " + std::to_string(at);
        }
        at = skip_spaces(text, at + 1);
        const std::size_t name = token_length(text, at);
        if (name == 0) {
            return "an invalid parameter name was encountered at position " + std::to_string(at);
        }
        at += name;
        if (at == text.size() || text[at] != '=') {
            return "a parameter was missing its \"=\" at position " + std::to_string(at);
        }
        ++at;
        // A backslash skips the character after it, so \" does not close the string. A trailing
        // backslash steps past the end and is reported as unclosed.
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (at < text.size() && text[at] != '"') {
                at += text[at] == '\\' ? std::size_t{2} : std::size_t{1};
            }
            if (at >= text.size()) {
                return std::string("a quoted parameter value was not closed");
            }
            ++at;
        } else {
            const std::size_t value = token_length(text, at);
            if (value == 0) {
                return "an invalid parameter value was encountered at position " +
                       std::to_string(at);
            }
            at += value;
        }
    }
}

std::string random_boundary() {
    // A static local runs sodium_init once, and its initialisation is thread-safe; the return
    // value is not looked at.
    static const int init = sodium_init();
    (void)init;
    std::array<std::uint8_t, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string boundary;
    // 32 bytes with a dash before bytes 8, 16 and 24 give four groups of 16 hex digits, 67
    // characters in all.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 8 == 0) {
            boundary += '-';
        }
        boundary += kHex[bytes[i] >> 4];
        boundary += kHex[bytes[i] & 0x0F];
    }
    return boundary;
}

Result<MultipartForm> build_multipart_form(const std::vector<MultipartPart>& parts,
                                           const std::function<std::string()>& make_boundary) {
    std::vector<PreparedPart> prepared;
    prepared.reserve(parts.size());
    // Every part is decoded and checked before any boundary is drawn, so the first bad part ends
    // the call.
    for (const MultipartPart& part : parts) {
        std::string content;
        // data_b64 wins over text even when both are given; with neither, the content is empty.
        if (part.data_b64) {
            auto decoded = decode_base64_strict(*part.data_b64);
            TARVINE_TRY_STAGE(decoded, "b64 decode: ");
            content = std::move(decoded).value();
        } else if (part.text) {
            content = *part.text;
        }
        if (part.content_type) {
            if (auto problem = media_type_problem(*part.content_type)) {
                return Error{"mime: " + *problem};
            }
        }
        prepared.push_back(PreparedPart{&part, std::move(content)});
    }

    std::string boundary;
    bool clashes = true;
    // Draws again for as long as any prepared content contains the boundary, because a content
    // that held it would end its part early.
    while (clashes) {
        boundary = make_boundary();
        clashes = false;
        for (const PreparedPart& p : prepared) {
            clashes = clashes || p.content.find(boundary) != std::string::npos;
        }
    }

    // A size estimate for reserve: 128 bytes per part for the header words. A longer filename or
    // media type only makes the string grow.
    std::size_t size = boundary.size() + 8;
    for (const PreparedPart& p : prepared) {
        size += p.content.size() + p.part->name.size() + boundary.size() + 128;
    }
    MultipartForm form{boundary, {}};
    form.body.reserve(size);
    for (const PreparedPart& p : prepared) {
        // Each part is a delimiter line, the disposition line, an optional Content-Type line, a
        // blank line, the content and CRLF. The closing delimiter adds a final "--".
        form.body += "--" + boundary + "\r\n";
        form.body +=
            "Content-Disposition: form-data; name=" + quote_disposition_value(p.part->name);
        if (p.part->filename) {
            form.body += "; filename=" + quote_disposition_value(*p.part->filename);
        }
        form.body += "\r\n";
        if (p.part->content_type) {
            // The media type was already checked by media_type_problem, so it holds no line break
            // that could add headers.
            form.body += "Content-Type: " + *p.part->content_type + "\r\n";
        }
        form.body += "\r\n";
        form.body += p.content;
        form.body += "\r\n";
    }
    form.body += "--" + boundary + "--\r\n";
    return form;
}

}  // namespace tarvine
