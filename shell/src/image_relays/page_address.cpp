/*
 * Rewrites an http or https address into the form the page's address parser writes, so that one
 * address written in different ways yields one string. page_form_of_address trims the text and
 * drops whitespace, then splits it into scheme, userinfo, host, port, path, query and fragment. It
 * lowers and decodes the host, drops the scheme's default port, resolves dot segments, escapes
 * each part by its own table and strips tracking parameters from the query. A non-http(s) scheme,
 * an unreadable host or a bad port yields nothing. is_tracking_parameter is the test
 * without_tracking applies to each decoded name.
 */
#include "tarvine/image_relays/page_address.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

namespace tarvine {

namespace {

// Indexed by nibble, so every escape written uses upper-case digits.
constexpr std::string_view kHex = "0123456789ABCDEF";

// Click-tracking parameters besides the whole utm_* family.
constexpr std::array<std::string_view, 18> kTrackingParameters = {
    "fbclid",  "gclid",       "dclid",      "gbraid",  "wbraid",   "msclkid",
    "yclid",   "igshid",      "mc_cid",     "mc_eid",  "_hsenc",   "_hsmi",
    "mkt_tok", "oly_anon_id", "oly_enc_id", "vero_id", "wickedid", "ck_subscriber_id"};

// Goes through unsigned char because tolower on a negative char, as non-ASCII bytes can be, is
// undefined.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Space is not covered here; each part's table lists it. DEL (0x7F) is covered by the upper bound.
bool is_c0_or_above_ascii(unsigned char byte) {
    return byte < 0x20 || byte > 0x7E;
}

// The page's parser escapes these, besides controls and non-ASCII bytes, in each part.
constexpr std::string_view kPathEscaped = " \"#<>?`{}";
constexpr std::string_view kQueryEscaped = " \"#<>'";
constexpr std::string_view kFragmentEscaped = " \"<>`";

// High nibble first: byte 0xC3 becomes "%C3".
void append_escaped(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Escapes what the parser escapes in a part; escapes already there stay as they are written.
std::string escape_part(std::string_view part, std::string_view escaped) {
    std::string out;
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is in no table, so an existing escape such as "%2F" is copied as written and never
        // escaped twice.
        if (is_c0_or_above_ascii(byte) || escaped.find(c) != std::string_view::npos) {
            append_escaped(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<unsigned char> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    const char folded = lower(c);
    if (folded >= 'a' && folded <= 'f') {
        return static_cast<unsigned char>(folded - 'a' + 10);
    }
    return std::nullopt;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it; when they are missing or are not both hex digits,
        // it is kept literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                out += static_cast<char>((*high << 4) | *low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || lowered(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
    const std::string folded = lowered(segment);
    return folded == ".." || folded == ".%2e" || folded == "%2e." || folded == "%2e%2e";
}

// The path's segments with "." and ".." resolved, as the parser does for http(s).
std::string resolved_path(std::string_view path) {
    std::vector<std::string> segments;
    // An empty path is written as the root, as the parser does for http(s).
    if (path.empty()) {
        return "/";
    }
    // The path starts with "/"; each segment follows one.
    std::size_t at = 1;
    while (true) {
        // find gives npos on the last segment; min clamps it to the path's end.
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        const bool last = end == path.size();
        // ".." drops the previous segment when there is one. As the last segment it leaves an
        // empty one, keeping the trailing slash: "/a/b/.." gives segments a and "" and so "/a/".
        if (is_double_dot(segment)) {
            if (!segments.empty()) {
                segments.pop_back();
            }
            if (last) {
                segments.emplace_back();
            }
        } else if (is_single_dot(segment)) {
            // A final "." likewise keeps the trailing slash: "/a/." gives "/a/".
            if (last) {
                segments.emplace_back();
            }
        } else {
            segments.push_back(escape_part(segment, kPathEscaped));
        }
        if (last) {
            break;
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

// A host as the parser writes it: escapes decoded, ASCII letters in lower case. Nothing when it
// is empty or holds a character no host may.
std::optional<std::string> normalised_host(std::string_view host) {
    // A bracketed literal is only lowered, not decoded; "[]" is refused because it holds nothing
    // between the brackets.
    if (host.starts_with('[')) {
        return host.ends_with(']') && host.size() > 2 ? std::optional(lowered(host)) : std::nullopt;
    }
    // Decoding comes before the check, so an escaped forbidden character such as "%2F" refuses the
    // host too.
    std::string name = lowered(percent_decoded(host));
    static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F ||
                   kForbidden.find(c) != std::string_view::npos;
        })) {
        return std::nullopt;
    }
    return name;
}

// The port as the parser writes it: none when it is empty or the scheme's own.
std::optional<std::string> normalised_port(std::string_view port, std::string_view scheme,
                                           bool& valid) {
    // Both an absent and a bad port return nothing; only `valid` tells them apart, and only a bad
    // port fails the address.
    valid = true;
    if (port.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    // The whole text must be digits up to 65535: "8080x" and "99999" are bad, while "0080" reads
    // as 80 and "08080" is written "8080".
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
        valid = false;
        return std::nullopt;
    }
    if ((scheme == "http" && value == 80) || (scheme == "https" && value == 443)) {
        return std::nullopt;
    }
    return std::to_string(value);
}

// application/x-www-form-urlencoded, as the page's search parameters write a query back.
std::string form_encoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and "*-._" stay as they are, a space becomes '+', and any other byte is
        // escaped: "a b&c" becomes "a+b%26c".
        if (std::isalnum(byte) != 0 || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            append_escaped(out, byte);
        }
    }
    return out;
}

std::string form_decoded(std::string_view text) {
    std::string plus_as_space(text);
    // '+' turns into a space before decoding, so an escaped "%2B" still decodes to a plus.
    std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
    return percent_decoded(plus_as_space);
}

// The query without its tracking parameters. Untouched when it has none; otherwise rewritten
// the way the page's search parameters write it, and gone when nothing is left.
std::optional<std::string> without_tracking(std::string query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    bool tracked = false;
    std::size_t at = 0;
    // The bound is inclusive so that a trailing '&' still ends the last pair. The empty pairs this
    // gives, and those of "&&", are skipped.
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string_view pair = std::string_view(query).substr(at, end - at);
        if (!pair.empty()) {
            // A pair with no '=' keeps its name with an empty value and is written back as
            // "name=".
            const std::size_t equals = pair.find('=');
            std::string name = form_decoded(pair.substr(0, equals));
            std::string value =
                equals == std::string_view::npos ? "" : form_decoded(pair.substr(equals + 1));
            if (is_tracking_parameter(name)) {
                tracked = true;
            } else {
                pairs.emplace_back(std::move(name), std::move(value));
            }
        }
        at = end + 1;
    }
    // A query with no tracking parameter keeps its own encoding and any empty pairs.
    if (!tracked) {
        return query;
    }
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) {
            out += '&';
        }
        out += form_encoded(name) + "=" + form_encoded(value);
    }
    // When every pair was tracking, nothing is returned and the address gets no '?':
    // "?utm_source=x" disappears.
    return out.empty() ? std::nullopt : std::optional(out);
}

}  // namespace

bool is_tracking_parameter(std::string_view name) {
    const std::string folded = lowered(name);
    // Compared in lower case, so "UTM_Source" and "FBCLID" match too.
    return folded.starts_with("utm_") ||
           std::find(kTrackingParameters.begin(), kTrackingParameters.end(), folded) !=
               kTrackingParameters.end();
}

std::optional<std::string> page_form_of_address(std::string_view text) {
    // Leading and trailing controls and spaces are dropped, tabs and line breaks anywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
        text.remove_suffix(1);
    }
    std::string input;
    std::copy_if(text.begin(), text.end(), std::back_inserter(input),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });

    // The first colon ends the scheme; text without one is not an absolute address.
    const std::size_t colon = input.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string scheme = lowered(std::string_view(input).substr(0, colon));
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    // Any run of slashes, either way round, leads to the host.
    std::size_t at = colon + 1;
    // Any number of slashes, zero included, is accepted: "https:\\/example.com" and
    // "http:example.com" both give the host example.com.
    while (at < input.size() && (input[at] == '/' || input[at] == '\\')) {
        ++at;
    }
    const std::size_t authority_end = std::min(input.find_first_of("/\\?#", at), input.size());
    std::string_view authority = std::string_view(input).substr(at, authority_end - at);
    std::string userinfo;
    // The last '@' is the split, so "a@b@host" gives userinfo "a@b"; the userinfo is copied
    // without escaping.
    if (const std::size_t last_at = authority.rfind('@'); last_at != std::string_view::npos) {
        userinfo = std::string(authority.substr(0, last_at));
        authority.remove_prefix(last_at + 1);
    }
    // A colon inside brackets belongs to the IPv6 literal: "[::1]" has no port, while "[::1]:8080"
    // does.
    const std::size_t bracket = authority.rfind(']');
    std::size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && bracket != std::string_view::npos &&
        port_colon < bracket) {
        port_colon = std::string_view::npos;
    }
    const auto host = normalised_host(authority.substr(0, port_colon));
    bool port_valid = true;
    const auto port = port_colon == std::string_view::npos
                          ? std::nullopt
                          : normalised_port(authority.substr(port_colon + 1), scheme, port_valid);
    // An empty port, as in "host:", counts as valid and is dropped.
    if (!host || !port_valid) {
        return std::nullopt;
    }

    std::string rest = input.substr(authority_end);
    std::optional<std::string> fragment;
    // The fragment is split off first, because a '?' after '#' belongs to the fragment.
    if (const std::size_t hash = rest.find('#'); hash != std::string::npos) {
        fragment = escape_part(std::string_view(rest).substr(hash + 1), kFragmentEscaped);
        rest.resize(hash);
    }
    std::optional<std::string> query;
    if (const std::size_t question = rest.find('?'); question != std::string::npos) {
        // Escaping happens before splitting; '&' and '=' are not in the query table, so the pairs
        // are still found.
        query = without_tracking(
            escape_part(std::string_view(rest).substr(question + 1), kQueryEscaped));
        rest.resize(question);
    }
    // Backslashes become slashes only in the path; the query and fragment have already been split
    // off, so theirs stay.
    std::replace(rest.begin(), rest.end(), '\\', '/');

    std::string out = scheme + "://";
    if (!userinfo.empty()) {
        out += userinfo + "@";
    }
    out += *host;
    if (port) {
        out += ":" + *port;
    }
    out += resolved_path(rest);
    if (query) {
        out += "?" + *query;
    }
    if (fragment) {
        out += "#" + *fragment;
    }
    return out;
}

}  // namespace tarvine
