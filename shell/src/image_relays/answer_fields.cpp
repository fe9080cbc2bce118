/*
 * Builds the header fields the relays send back to the client from a remote server's response
 * head. Every value taken from the remote head must first pass is_plain_header_value. Image
 * answers get a content type forced into "image/…" form, a long-lived cache policy, and a length
 * only when announced_length finds one it can trust. Preview answers copy the remote type and
 * cache policy as they are. Both kinds end with the protective fields.
 */
#include "tarvine/image_relays/answer_fields.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "tarvine/util/strings.hpp"

namespace tarvine {

namespace {

constexpr std::string_view kImageCacheControl = "public, max-age=31536000, immutable";
constexpr std::string_view kDefaultImageType = "image/jpeg";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

// An HTTP token (RFC 9110): the characters a media type's type and subtype are made of.
bool is_token(std::string_view text) {
    static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               kExtra.find(c) != std::string_view::npos;
    });
}

}  // namespace

// An empty value passes, since all_of over nothing is true. CR, LF, DEL and every byte from 0x80
// up fail it.
bool is_plain_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

std::optional<std::uint64_t> announced_length(const ResponseHead& head) {
    // Any Transfer-Encoding, even one sent alongside a Content-Length, gives no length.
    if (head.first("Transfer-Encoding")) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> length;
    // With no Content-Length at all, the result is nothing. Values "12" and "12" give 12, while
    // "12" and "13" give nothing. from_chars takes no sign or space, so "+12" and " 12" also give
    // nothing, as does a value past 2^64-1.
    for (const std::string& value : head.all("Content-Length")) {
        std::uint64_t parsed = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (value.empty() || ec != std::errc{} || end != value.data() + value.size() ||
            (length && *length != parsed)) {
            return std::nullopt;
        }
        length = parsed;
    }
    return length;
}

std::string image_content_type(const ResponseHead& head) {
    const std::optional<std::string> value = head.first("Content-Type");
    // A list ("image/png, text/html") is read by browsers as its last type: never an image here.
    if (!value || !is_plain_header_value(*value) || value->find(',') != std::string::npos) {
        return std::string(kDefaultImageType);
    }
    // Example: " Image/PNG ; q=1" trims to "Image/PNG". The type matches "image" in any case, and
    // the subtype is lowered, giving "image/png".
    const std::string_view media = trim(std::string_view(*value).substr(0, value->find(';')));
    const std::size_t slash = media.find('/');
    if (slash == std::string_view::npos || !iequals(media.substr(0, slash), "image") ||
        !is_token(media.substr(slash + 1))) {
        return std::string(kDefaultImageType);
    }
    return "image/" + lower(media.substr(slash + 1));
}

AnswerFields image_answer_fields(const ResponseHead& head) {
    AnswerFields fields;
    fields.emplace_back("Content-Type", image_content_type(head));
    fields.emplace_back("Cache-Control", std::string(kImageCacheControl));
    // Content-Range is copied as it is, or dropped when it is not plain.
    if (const auto range = head.first("Content-Range"); range && is_plain_header_value(*range)) {
        fields.emplace_back("Content-Range", *range);
    }
    if (const auto length = announced_length(head)) {
        fields.emplace_back("Content-Length", std::to_string(*length));
    }
    for (auto& field : protective_fields()) {
        fields.push_back(std::move(field));
    }
    return fields;
}

AnswerFields preview_answer_fields(const ResponseHead& head) {
    AnswerFields fields;
    // Unlike image answers, these values are passed on unchanged, not coerced into an image type.
    for (const char* name : {"Content-Type", "Cache-Control"}) {
        if (const auto value = head.first(name); value && is_plain_header_value(*value)) {
            fields.emplace_back(name, *value);
        }
    }
    for (auto& field : protective_fields()) {
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace tarvine
