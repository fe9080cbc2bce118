/*
 * Turns the user's keeping choice into an ordered list of items to fetch. It pages through the
 * saved items, reads the playback queue and, for the wider choice, each subscription's newest
 * unread articles. TargetList keeps the items in first-seen order and merges repeats. The file
 * also builds the keys and read paths that items and narrations are kept under, percent-encoding
 * ids as the page does. It pulls the picture addresses out of an item record, scanning the img
 * tags of its HTML content and decoding their character references before putting them in the
 * page's form.
 */
#include "tarvine/keeping/keep_selection.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tarvine/image_relays/page_address.hpp"

namespace tarvine {

namespace {

using Json = nlohmann::json;

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The answer's JSON when it is a 2xx answer with a JSON body; null otherwise.
Json json_of(const ApiResponse& answer) {
    // A refused list gives null, which records_of turns into no records, so a non-2xx list drops
    // out instead of failing the selection.
    if (!is_success(answer.status)) {
        return Json();
    }
    // Parsing with exceptions off: a malformed body becomes a discarded value, which is not an
    // object, so it also yields no records.
    return Json::parse(answer.body, nullptr, false);
}

// The records of a list answer ({"data": [...]}), or none.
std::vector<Json> records_of(const Json& page) {
    std::vector<Json> records;
    // Entries of the array that are not objects are skipped rather than failing the whole list.
    if (page.is_object() && page.contains("data") && page["data"].is_array()) {
        for (const Json& record : page["data"]) {
            if (record.is_object()) {
                records.push_back(record);
            }
        }
    }
    return records;
}

std::string text_of(const Json& record, const char* field) {
    const auto it = record.find(field);
    // A missing or non-string field reads as empty, and callers treat empty as absent;
    // TargetList::add, for one, drops an empty id.
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The page's encodeURIComponent: everything but the unreserved marks is percent-encoded.
std::string encode_component(std::string_view text) {
    // Each byte is handled on its own, so a multi-byte UTF-8 character becomes one escape per
    // byte: "a b/é" becomes "a%20b%2F%C3%A9".
    static constexpr std::string_view kKept = "-_.!~*'()";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || kKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            // High nibble first, then low: the byte 0x2F gives '2' then 'F'.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Collects targets in order, each item once; a later wish for the narration of an item already
// listed is added to it.
class TargetList {
  public:
    // Worked case: an item saved and also queued as an article is first added with narration
    // false. The queue's add then sets narration to true, and the item keeps its place among the
    // saved. The first non-empty audio address wins.
    void add(const std::string& id, bool narration, std::string audio_url = {}) {
        if (id.empty()) {
            return;
        }
        if (const auto seen = m_index.find(id); seen != m_index.end()) {
            KeepTarget& target = m_targets[seen->second];
            target.narration = target.narration || narration;
            if (target.audio_url.empty()) {
                target.audio_url = std::move(audio_url);
            }
            return;
        }
        // The index is recorded before push_back, so it equals the position the new target takes.
        m_index.emplace(id, m_targets.size());
        m_targets.push_back(KeepTarget{id, narration, std::move(audio_url)});
    }
    // Moves the list out; it is meant to be called once, after the last add.
    std::vector<KeepTarget> take() { return std::move(m_targets); }

  private:
    std::vector<KeepTarget> m_targets;
    std::unordered_map<std::string, std::size_t> m_index;
};

// Pages of 100 are followed through next_cursor until the cursor is empty, a page is empty or
// kMaxSavedKept records are walked. With full pages, ten reads reach 1000 and the loop condition
// prevents an eleventh.
Result<Unit> add_saved(const ApiRead& read, TargetList& targets) {
    std::string cursor;
    int walked = 0;
    while (walked < kMaxSavedKept) {
        std::string path = "/v1/items?is_saved=true&order_by=saved&limit=100";
        if (!cursor.empty()) {
            path += "&cursor=" + encode_component(cursor);
        }
        auto answer = read(path);
        TARVINE_TRY(answer);
        const Json page = json_of(answer.value());
        const std::vector<Json> records = records_of(page);
        for (const Json& record : records) {
            // Records with an empty id also count towards the cap.
            if (walked++ >= kMaxSavedKept) {
                break;
            }
            targets.add(text_of(record, "id"), false);
        }
        // A page without pagination, or a refused page (null), leaves the cursor empty and ends
        // the walk.
        const Json next = page.is_object() ? page.value("pagination", Json::object()) : Json();
        cursor = next.is_object() ? text_of(next, "next_cursor") : std::string();
        // The empty-page check stops an endless walk when the service keeps returning a cursor
        // with no records.
        if (cursor.empty() || records.empty()) {
            break;
        }
    }
    return Unit{};
}

Result<Unit> add_queue(const ApiRead& read, TargetList& targets) {
    auto answer = read("/v1/playback-queue");
    TARVINE_TRY(answer);
    for (const Json& entry : records_of(json_of(answer.value()))) {
        // Articles ask for their narration; only episodes take the queue's audio_url. An address
        // that page_form_of_address rejects becomes empty, so no audio is kept for it.
        const bool article = text_of(entry, "item_type") == "article";
        // An article's audio is its narration's, found in the narration record.
        std::string audio = article ? std::string() : text_of(entry, "audio_url");
        targets.add(text_of(entry, "item_id"), article,
                    page_form_of_address(audio).value_or(std::string()));
    }
    return Unit{};
}

// One read of at most 1000 subscriptions, then one read per feed. Any read that gets no answer
// ends the whole selection, including what the earlier steps gathered.
Result<Unit> add_unread(const ApiRead& read, TargetList& targets) {
    auto feeds = read("/v1/subscriptions?limit=1000");
    TARVINE_TRY(feeds);
    for (const Json& feed : records_of(json_of(feeds.value()))) {
        const std::string id = text_of(feed, "id");
        if (id.empty()) {
            continue;
        }
        auto answer = read("/v1/items?subscription_ids=" + encode_component(id) +
                           "&is_read=false&item_type=article&order_by=newest&limit=" +
                           std::to_string(kUnreadKeptPerFeed));
        TARVINE_TRY(answer);
        for (const Json& record : records_of(json_of(answer.value()))) {
            targets.add(text_of(record, "id"), false);
        }
    }
    return Unit{};
}

// An attribute's text as the page's HTML parser hands it on: its character references (named
// ones of the kinds an address holds, and numeric ones) decoded.
std::string decoded_references(std::string_view text) {
    // Only these named references are decoded; any other name leaves the text as it is.
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t semicolon = text.find(';', at);
        // Only an '&' with a ';' at most ten characters on is considered. For "a&amp;b", the '&'
        // sits at 1 and the ';' at 5, so the name is "amp".
        if (text[at] != '&' || semicolon == std::string_view::npos || semicolon - at > 10) {
            out += text[at];
            continue;
        }
        const std::string_view name = text.substr(at + 1, semicolon - at - 1);
        std::optional<unsigned> code;
        // Numeric references, decimal or hex, count only for values 1 to 0x7F, so each decodes to
        // a single ASCII byte: "&#x2F;" reads digits "2F" in base 16, 47, which is '/'.
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned value = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            if (!digits.empty() && ec == std::errc{} && end == digits.data() + digits.size() &&
                value > 0 && value < 0x80) {
                code = value;
            }
        } else {
            for (const auto& [entity, character] : kNamed) {
                if (name == entity) {
                    code = static_cast<unsigned char>(character);
                }
            }
        }
        // An unknown reference copies just the '&', and the scan goes on from the next character,
        // so the rest is copied literally.
        if (!code) {
            out += text[at];
            continue;
        }
        out += static_cast<char>(*code);
        // Moving to the ';' lets the loop's ++at step past it.
        at = semicolon;
    }
    return out;
}

// The src values of the <img> tags of an HTML text, in order. A scan rather than a parser: the
// content is the service's sanitised HTML, and a missed picture only means one fetched later.
std::vector<std::string> image_sources(std::string_view html) {
    std::vector<std::string> sources;
    const auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    // std::tolower maps each byte to one byte, so offsets found in the folded text hold in the
    // original html, as the extraction below needs.
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<img", at)) != std::string::npos) {
        const std::size_t end = folded.find('>', at);
        if (end == std::string::npos) {
            break;
        }
        const std::string_view tag = std::string_view(folded).substr(at, end - at);
        // Each occurrence of "src" in the tag is tried in turn; "data-src" is passed over because
        // a '-' precedes it.
        for (std::size_t src = tag.find("src"); src != std::string_view::npos;
             src = tag.find("src", src + 3)) {
            // "src" as a whole attribute name: after white space, before "=".
            if (src == 0 || !std::isspace(static_cast<unsigned char>(tag[src - 1]))) {
                continue;
            }
            std::size_t value = src + 3;
            while (value < tag.size() && std::isspace(static_cast<unsigned char>(tag[value]))) {
                ++value;
            }
            if (value >= tag.size() || tag[value] != '=') {
                continue;
            }
            ++value;
            while (value < tag.size() && std::isspace(static_cast<unsigned char>(tag[value]))) {
                ++value;
            }
            // An unquoted value ends the search in this tag, so such sources are not collected.
            if (value >= tag.size() || (tag[value] != '"' && tag[value] != '\'')) {
                break;
            }
            const std::size_t close = tag.find(tag[value], value + 1);
            if (close == std::string_view::npos) {
                break;
            }
            // The address from the original text: only the tag's name and attributes are folded.
            sources.emplace_back(html.substr(at + value + 1, close - value - 1));
            // Only the first quoted src of a tag is taken.
            break;
        }
        // The search resumes at this tag's '>'.
        at = end;
    }
    return sources;
}

}  // namespace

// Nothing chosen returns an empty list without any read. Otherwise the order is saved, then queue,
// then unread, and the first read without an answer discards everything gathered so far.
Result<std::vector<KeepTarget>> select_to_keep(KeepChoice choice, const ApiRead& read) {
    TargetList targets;
    if (choice == KeepChoice::None) {
        return targets.take();
    }
    auto saved = add_saved(read, targets);
    TARVINE_TRY(saved);
    auto queued = add_queue(read, targets);
    TARVINE_TRY(queued);
    if (choice == KeepChoice::SavedAndUnread) {
        auto unread = add_unread(read, targets);
        TARVINE_TRY(unread);
    }
    return targets.take();
}

std::string item_path_segment(std::string_view id) {
    return encode_component(id);
}

// The key carries no query string, while item_read_path adds mark_read=false; the keeper stores
// what it reads from that path under this key.
std::string kept_item_key(std::string_view id) {
    return "GET /v1/items/" + encode_component(id);
}

std::string item_read_path(std::string_view id) {
    return "/v1/items/" + encode_component(id) + "?mark_read=false";
}

// Unlike the item, the narration's key is "GET " followed by exactly its read path.
std::string kept_narration_key(std::string_view id) {
    return "GET " + narration_read_path(id);
}

std::string narration_read_path(std::string_view id) {
    return "/v1/items/" + encode_component(id) + "/tts";
}

// Pictures are taken in order: artwork, the first feed's avatar, then content images. The limit
// (24 by default) is checked before each add, and addresses are deduplicated after normalising, so
// two spellings of one address count once.
std::vector<std::string> pictures_of(const Json& item, std::size_t limit) {
    std::vector<std::string> pictures;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string_view text) {
        if (pictures.size() >= limit) {
            return;
        }
        std::optional<std::string> address = page_form_of_address(text);
        if (address && seen.insert(*address).second) {
            pictures.push_back(std::move(*address));
        }
    };
    if (!item.is_object()) {
        return pictures;
    }
    add(text_of(item, "artwork_url"));
    if (const auto feeds = item.find("feeds");
        feeds != item.end() && feeds->is_array() && !feeds->empty() && feeds->front().is_object()) {
        add(text_of(feeds->front(), "avatar_url"));
    }
    const std::string content = text_of(item, "content");
    for (const std::string& source : image_sources(content)) {
        // References are decoded before normalising, so "&amp;" inside a src gives the address the
        // page's parser would see.
        add(decoded_references(source));
    }
    return pictures;
}

}  // namespace tarvine
