#include "tarvine/api/offline_relay.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <sodium.h>

#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

namespace {

using Json = nlohmann::json;

// What the reading screens load: lists, articles with their translation, summary and narration,
// and what frames them (sidebar, subscriptions, folders, tags, stories, preferences, the playback
// queue). Account, key and automation screens are left out: they hold secrets and are not read.
constexpr std::array<std::string_view, 9> kReadingPaths = {
    "/v1/items",   "/v1/sidebar", "/v1/subscriptions",    "/v1/folders",        "/v1/tags",
    "/v1/stories", "/v1/search",  "/v1/user/preferences", "/v1/playback-queue",
};

// The signed-in session as the page asks for it at start-up: kept (without its token) so that
// the program opens signed in when it starts without the service.
constexpr std::string_view kSessionPath = "/api/auth/get-session";

// `path` is `prefix` itself, or under it, or it with a query.
bool is_under(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix)) {
        return false;
    }
    const std::string_view rest = path.substr(prefix.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?';
}

constexpr std::string_view kItems = "/v1/items";

// "/v1/items/<id>" without anything after the id: the one item a change is about.
std::optional<std::string_view> single_item(std::string_view path) {
    if (!path.starts_with(kItems) || path.size() < kItems.size() + 2 ||
        path[kItems.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view id = path.substr(kItems.size() + 1);
    if (id.find_first_of("/?#") != std::string_view::npos) {
        return std::nullopt;
    }
    return id;
}

std::string keep_key(std::string_view method, std::string_view path) {
    std::string key(method);
    key += ' ';
    key += path;
    return key;
}

bool is_session_read(const ApiRequest& request);

// The key of a kept answer: its method and path, and for a request that asks for something to be
// made (a translation, a narration) what it asked for, its body.
std::string keep_key(const ApiRequest& request) {
    if (is_session_read(request)) {
        return keep_key("GET", kSessionPath);  // whatever cache the query asked to bypass
    }
    std::string key = keep_key(request.method, request.path);
    if (request.method != "GET" && request.body) {
        key += ' ';
        key += *request.body;
    }
    return key;
}

bool is_session_read(const ApiRequest& request) {
    return request.method == "GET" && (request.path == kSessionPath ||
                                       request.path.starts_with(std::string(kSessionPath) + "?"));
}

// What is kept of an answer: the answer itself, but the session without its token, which is the
// token store's alone (nothing when the session answer is not the record it should be).
std::optional<std::string> kept_body(const ApiRequest& request, const std::string& body) {
    if (!is_session_read(request)) {
        return body;
    }
    Json session = Json::parse(body, nullptr, false);
    if (!session.is_object() || !session.value("session", Json()).is_object()) {
        return std::nullopt;
    }
    session["session"].erase("token");
    return session.dump();
}

// "/v1/items/<id>/<what>" for one of the things the reader asks the service to make for an item:
// its answer is what the user asked for, shown again offline like a read.
bool is_item_request(std::string_view path) {
    for (const std::string_view what : {"/translate", "/tts"}) {
        if (path.ends_with(what) && single_item(path.substr(0, path.size() - what.size()))) {
            return true;
        }
    }
    return false;
}

std::string item_key(std::string_view id) {
    return keep_key("GET", std::string(kItems) + "/" + std::string(id));
}

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

ApiResponse json_answer(long status, const Json& body, std::string_view offline) {
    ApiResponse response;
    response.status = status;
    response.content_type = "application/json";
    response.body = body.dump();
    response.shell_headers.emplace_back(std::string(kOfflineHeader), std::string(offline));
    return response;
}

// The fields of an item change that a kept item record carries as they are.
constexpr std::array<std::string_view, 4> kItemFields = {"is_read", "is_saved", "notes",
                                                         "prefers_full_content"};

// `item` with `change` applied: the kept record as the service would answer it after the change.
// Tags are given by id; a tag the kept item does not know yet is named by its id until the service
// answers with the real record.
void apply_item_change(Json& item, const Json& change) {
    for (const std::string_view field : kItemFields) {
        if (const auto it = change.find(field); it != change.end()) {
            item[std::string(field)] = *it;
        }
    }
    if (const auto ids = change.find("tag_ids"); ids != change.end() && ids->is_array()) {
        Json tags = Json::array();
        const Json known = item.value("tags", Json::array());
        for (const Json& id : *ids) {
            Json tag = Json{{"id", id}, {"name", id}};
            for (const Json& candidate : known) {
                if (candidate.is_object() && candidate.value("id", Json()) == id) {
                    tag = candidate;
                }
            }
            tags.push_back(std::move(tag));
        }
        item["tags"] = std::move(tags);
    }
}

// The ids of an item record's tags, the form a change gives them in.
Json tag_ids_of(const Json& item) {
    Json ids = Json::array();
    for (const Json& tag : item.value("tags", Json::array())) {
        if (tag.is_object() && tag.contains("id")) {
            ids.push_back(tag["id"]);
        }
    }
    return ids;
}

// What field `name` of a change holds in an item record.
Json field_of(const Json& item, const std::string& name) {
    return name == "tag_ids" ? tag_ids_of(item) : item.value(name, Json());
}

// The values the fields of `change` have in the kept item `id`, before the change: what the
// service must still hold at replay for the change not to overwrite one made elsewhere. Empty
// when the item was never kept.
std::string change_base(OfflineStore& store, const std::string& account, std::string_view id,
                        const Json& change) {
    auto found = store.find(account, item_key(id));
    if (!found || !found.value()) {
        return {};
    }
    const Json item = Json::parse(found.value()->body, nullptr, false);
    if (!item.is_object()) {
        return {};
    }
    Json base = Json::object();
    for (const auto& [name, value] : change.items()) {
        base[name] = field_of(item, name);
    }
    return base.dump();
}

// A queued change set against the service's present record of the item: a field the service
// changed since the change was made (it no longer holds the base value) keeps the service's newer
// state and is dropped, and named in `conflicts` unless the service already holds the change's
// value; a field that holds the base value goes as it is.
struct Reconciled {
    Json change;
    std::vector<std::string> conflicts;
};

Reconciled reconcile(const Json& change, const Json& base, const Json& present) {
    Reconciled result{Json::object(), {}};
    for (const auto& [name, value] : change.items()) {
        const Json now = field_of(present, name);
        if (!base.contains(name) || base[name] == now) {
            result.change[name] = value;
        } else if (now != value) {
            result.conflicts.push_back(name);
        }
    }
    return result;
}

// The user's explanation of fields that kept the service's newer state.
std::string changed_elsewhere(const std::vector<std::string>& fields) {
    std::string names;
    for (const std::string& field : fields) {
        names += (names.empty() ? "" : ", ") + field;
    }
    return "Changed elsewhere meanwhile, so the newer state was kept: " + names;
}

// A bulk action as the change it makes to each item.
std::optional<Json> bulk_change(std::string_view action) {
    if (action == "mark_read") {
        return Json{{"is_read", true}};
    }
    if (action == "mark_unread") {
        return Json{{"is_read", false}};
    }
    if (action == "save") {
        return Json{{"is_saved", true}};
    }
    if (action == "unsave") {
        return Json{{"is_saved", false}};
    }
    return std::nullopt;
}

// Applies `change` to the kept record of item `id`, so the article reads as changed offline;
// answers the changed record, or nothing when the item was never kept.
std::optional<Json> change_kept_item(OfflineStore& store, const std::string& account,
                                     std::string_view id, const Json& change) {
    auto found = store.find(account, item_key(id));
    if (!found || !found.value()) {
        return std::nullopt;
    }
    KeptAnswer kept = std::move(*found.value());
    Json item = Json::parse(kept.body, nullptr, false);
    if (!item.is_object()) {
        return std::nullopt;
    }
    apply_item_change(item, change);
    kept.body = item.dump();
    if (auto stored = store.keep(account, item_key(id), kept); !stored) {
        log_error(LogModule::api, "offline: keep changed item: " + stored.error());
    }
    return item;
}

// The value of query parameter `name` in `path`, as sent (the list filters are plain words).
std::optional<std::string_view> query_value(std::string_view path, std::string_view name) {
    const std::size_t mark = path.find('?');
    if (mark == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = path.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return std::nullopt;
}

// The state a list's filter asks for ("is_read=unread" wants unread items), or nothing when the
// list takes both.
std::optional<bool> wanted_state(std::string_view path, std::string_view name, std::string_view yes,
                                 std::string_view no) {
    const std::optional<std::string_view> value = query_value(path, name);
    if (value == "true" || value == yes) {
        return true;
    }
    if (value == "false" || value == no) {
        return false;
    }
    return std::nullopt;
}

// The per-item changes of the account's queue, oldest first: what each queued change does to
// which item.
std::vector<std::pair<std::string, Json>> queued_item_changes(OfflineStore& store,
                                                              const std::string& account) {
    std::vector<std::pair<std::string, Json>> changes;
    auto queued = store.queued_changes(account);
    if (!queued) {
        log_error(LogModule::api, "offline: read queue: " + queued.error());
        return changes;
    }
    for (const QueuedChange& change : queued.value()) {
        const Json body = Json::parse(change.body, nullptr, false);
        if (!body.is_object()) {
            continue;
        }
        if (const auto id = single_item(change.path)) {
            changes.emplace_back(std::string(*id), body);
        } else if (const auto each = bulk_change(body.value("action", ""));
                   each && body.value("item_ids", Json()).is_array()) {
            for (const Json& item_id : body["item_ids"]) {
                if (item_id.is_string()) {
                    changes.emplace_back(item_id.get<std::string>(), *each);
                }
            }
        }
    }
    return changes;
}

// Whether boolean field `name` of `item` is not the state a list's filter wants.
bool differs(const Json& item, const char* name, std::optional<bool> wanted) {
    const auto field = item.find(name);
    return wanted && field != item.end() && field->is_boolean() && field->get<bool>() != *wanted;
}

// A kept list of items shown with the changes queued since it was kept: each item as changed,
// and the items the change took out of the list's filter (read in an unread list, say) gone.
std::string overlay_queued_changes(OfflineStore& store, const std::string& account,
                                   std::string_view path, std::string body) {
    Json list = Json::parse(body, nullptr, false);
    if (!list.is_object() || !list.value("data", Json()).is_array()) {
        return body;
    }
    const auto changes = queued_item_changes(store, account);
    if (changes.empty()) {
        return body;
    }
    const std::optional<bool> read = wanted_state(path, "is_read", "read", "unread");
    const std::optional<bool> saved = wanted_state(path, "is_saved", "saved", "unsaved");
    Json kept_items = Json::array();
    for (Json& item : list["data"]) {
        bool changed = false;
        for (const auto& [id, change] : changes) {
            if (item.is_object() && item.value("id", Json()) == id) {
                apply_item_change(item, change);
                changed = true;
            }
        }
        const bool leaves =
            changed && (differs(item, "is_read", read) || differs(item, "is_saved", saved));
        if (!leaves) {
            kept_items.push_back(std::move(item));
        }
    }
    const std::size_t gone = list["data"].size() - kept_items.size();
    list["data"] = std::move(kept_items);
    if (const auto pagination = list.find("pagination");
        gone > 0 && pagination != list.end() && pagination->is_object() &&
        pagination->value("total", Json()).is_number_integer()) {
        const auto total = (*pagination)["total"].get<std::int64_t>();
        (*pagination)["total"] = std::max<std::int64_t>(0, total - static_cast<std::int64_t>(gone));
    }
    return list.dump();
}

// A list of items rather than one item or one of its parts.
bool is_item_list(std::string_view path) {
    return path == kItems || path.starts_with(std::string(kItems) + "?");
}

// What the page gets for a change kept to be sent later: for one item, its kept record with the
// change applied (the page stores the answer as the item); otherwise the service's usual message.
// Applies an item change (one item, or a bulk action) to the kept records it is about, so that
// they read as changed whether the change was sent or queued; answers the changed record of a
// change to one kept item.
std::optional<Json> change_kept_items(OfflineStore& store, const std::string& account,
                                      const ApiRequest& request) {
    const Json change = Json::parse(request.body.value_or(""), nullptr, false);
    if (const auto id = single_item(request.path); id && change.is_object()) {
        return change_kept_item(store, account, *id, change);
    }
    if (change.is_object() && change.value("item_ids", Json()).is_array()) {
        if (const auto each = bulk_change(change.value("action", ""))) {
            for (const Json& each_id : change["item_ids"]) {
                if (each_id.is_string()) {
                    (void)change_kept_item(store, account, each_id.get<std::string>(), *each);
                }
            }
        }
    }
    return std::nullopt;
}

// Opening an article reads it: the service marks it read as it answers. Offline the kept copy
// answers instead, so its mark is queued like a change the user made, in the order made, and the
// kept copy (and every kept list) shows it read. A kept item already read, found beyond the
// library (no read state of the user's), or not an item record needs nothing.
void mark_opened_read(OfflineStore& store, const std::string& account, const std::string& path,
                      KeptAnswer& kept) {
    Json item = Json::parse(kept.body, nullptr, false);
    if (!item.is_object() || item.value("is_read", Json()) != false ||
        item.value("is_global", Json()) == true) {
        return;
    }
    static const Json kMark = {{"is_read", true}};
    static const Json kUnread = {{"is_read", false}};
    auto queued = store.queue_change(account, "PATCH", path, kMark.dump(), kUnread.dump());
    if (!queued) {
        log_error(LogModule::api, "offline: queue read mark: " + queued.error());
        return;
    }
    apply_item_change(item, kMark);
    kept.body = item.dump();
    if (auto stored = store.keep(account, keep_key("GET", path), kept); !stored) {
        log_error(LogModule::api, "offline: keep read item: " + stored.error());
    }
}

ApiResponse queued_answer(OfflineStore& store, const std::string& account,
                          const ApiRequest& request) {
    const std::optional<Json> item = change_kept_items(store, account, request);
    return json_answer(
        200, item.value_or(Json{{"message", "Saved on this computer; sent when back online"}}),
        "queued");
}

// How the service took a replayed change. A 5xx or a rate limit is trouble that passes: the
// change waits for the next replay. Any other refusal is final (the item is gone, the change no
// longer fits the service's newer state).
ReplayAnswer replay_answer(const Result<ApiResponse>& response) {
    if (!response) {
        return ReplayAnswer{ReplayOutcome::Unreachable, response.error()};
    }
    const ApiResponse& answer = response.value();
    if (is_success(answer.status)) {
        return ReplayAnswer{ReplayOutcome::Applied, ""};
    }
    if (answer.status >= 500 || answer.status == 429) {
        return ReplayAnswer{ReplayOutcome::Unreachable, ""};
    }
    const Json body = Json::parse(answer.body, nullptr, false);
    std::string message = "The service refused the change (" + std::to_string(answer.status) + ")";
    if (body.is_object() && body.value("message", Json()).is_string()) {
        message = body["message"].get<std::string>();
    }
    return ReplayAnswer{ReplayOutcome::Refused, std::move(message)};
}

}  // namespace

OfflineRole offline_role(const ApiRequest& request) {
    if (request.multipart) {
        return OfflineRole::None;
    }
    if (is_session_read(request)) {
        return OfflineRole::Keep;
    }
    if (request.method == "GET") {
        for (const std::string_view prefix : kReadingPaths) {
            if (is_under(request.path, prefix)) {
                return OfflineRole::Keep;
            }
        }
        return OfflineRole::None;
    }
    if (request.method == "POST" && is_item_request(request.path)) {
        return OfflineRole::Keep;
    }
    if (request.method == "PATCH" && request.body &&
        (request.path == kItems || single_item(request.path))) {
        return OfflineRole::Queue;
    }
    return OfflineRole::None;
}

std::string offline_account_of(std::string_view token) {
    static constexpr std::string_view kContext = "tarvine offline account";
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       reinterpret_cast<const unsigned char*>(kContext.data()), kContext.size());
    std::array<char, crypto_generichash_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data());
}

std::string format_kept_at(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Digits only: printf's %d is the same in every locale.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return std::string(text.data());
}

ApiResponse OfflineRelay::answer_offline(OfflineStore& store, const std::string& account,
                                         const ApiRequest& request, OfflineRole role) {
    if (role == OfflineRole::Queue) {
        return queued_answer(store, account, request);
    }
    auto found = store.find(account, keep_key(request));
    if (!found) {
        log_error(LogModule::api, "offline: read: " + found.error());
    } else if (found.value()) {
        KeptAnswer& kept = *found.value();
        if (request.method == "GET" && single_item(request.path)) {
            mark_opened_read(store, account, request.path, kept);
        }
        ApiResponse response;
        response.status = kept.status;
        response.content_type = std::move(kept.content_type);
        response.body =
            is_item_list(request.path)
                ? overlay_queued_changes(store, account, request.path, std::move(kept.body))
                : std::move(kept.body);
        response.shell_headers = {{std::string(kOfflineHeader), "kept"},
                                  {std::string(kKeptAtHeader), format_kept_at(kept.kept_at_ms)}};
        return response;
    }
    return json_answer(503,
                       Json{{"error", "NOT_AVAILABLE_OFFLINE"},
                            {"message", kNotAvailableOffline},
                            {"detail", "This was not kept on this computer while online."}},
                       "missing");
}

Result<ApiResponse> OfflineRelay::relay(const ApiRequest& request, std::string_view api_base,
                                        SessionTokenStore& tokens, const RelaySettings& settings) {
    const std::optional<std::string> token = tokens.read();
    const OfflineRole role = offline_role(request);
    OfflineStore* kept = token && role != OfflineRole::None ? store() : nullptr;
    // Until the health monitor sees the service again, nothing is tried: kept reads and queued
    // changes are answered here, at once, and anything else fails as it would have.
    if (m_unreachable.load()) {
        if (kept == nullptr) {
            return Error{"send: the service cannot be reached"};
        }
        const std::string account = offline_account_of(*token);
        if (role == OfflineRole::Queue) {
            const Json change = Json::parse(request.body.value_or(""), nullptr, false);
            const std::optional<std::string_view> id = single_item(request.path);
            const std::string base =
                id && change.is_object() ? change_base(*kept, account, *id, change) : "";
            auto queued = kept->queue_change(account, request.method, request.path,
                                             request.body.value_or(""), base);
            if (!queued) {
                return Error{
                    "send: the service cannot be reached and the change could not be "
                    "kept: " +
                    queued.error()};
            }
        }
        return answer_offline(*kept, account, request, role);
    }

    bool unreachable = false;
    auto response = relay_api_request_as(request, api_base, token, settings, &unreachable);
    if (!response) {
        if (!unreachable) {
            return response;
        }
        m_unreachable.store(true);
        if (kept == nullptr) {
            return response;
        }
        return relay(request, api_base, tokens, settings);  // answered from the store now
    }
    if (kept != nullptr && role == OfflineRole::Queue && is_success(response.value().status)) {
        // Sent while online: the kept article reads as changed when it is opened offline later.
        (void)change_kept_items(*kept, offline_account_of(*token), request);
    }
    if (kept != nullptr && role == OfflineRole::Keep && is_success(response.value().status)) {
        if (std::optional<std::string> body = kept_body(request, response.value().body)) {
            KeptAnswer answer{response.value().status, response.value().content_type,
                              std::move(*body), 0};
            auto stored =
                kept->keep(offline_account_of(*token), keep_key(request), std::move(answer));
            if (!stored) {
                log_error(LogModule::api, "offline: keep: " + stored.error());
            }
        }
    }
    return response;
}

Result<ReplayReport> OfflineRelay::service_back(std::string_view api_base,
                                                SessionTokenStore& tokens,
                                                const RelaySettings& settings) {
    const std::optional<std::string> token = tokens.read();
    OfflineStore* kept = token ? store() : nullptr;
    if (kept == nullptr) {
        m_unreachable.store(false);
        return ReplayReport{};
    }
    const std::string account = offline_account_of(*token);
    const auto send = [&](const QueuedChange& change) {
        ApiRequest request;
        request.method = change.method;
        request.path = change.path;
        request.body = change.body;
        std::vector<std::string> conflicts;
        if (!change.base.empty()) {
            // The service's record as it is now; reading it must not mark the item read.
            const auto present = relay_api_request_as(
                [&] {
                    ApiRequest read;
                    read.method = "GET";
                    read.path = change.path + "?mark_read=false";
                    return read;
                }(),
                api_base, token, settings);
            const ReplayAnswer reading = replay_answer(present);
            if (reading.outcome == ReplayOutcome::Unreachable) {
                return reading;
            }
            const Json record = Json::parse(present.value().body, nullptr, false);
            const Json change_json = Json::parse(change.body, nullptr, false);
            const Json base = Json::parse(change.base, nullptr, false);
            // An item the service no longer has gets the change as it is, and says so itself.
            if (reading.outcome == ReplayOutcome::Applied && record.is_object() &&
                change_json.is_object() && base.is_object()) {
                Reconciled reconciled = reconcile(change_json, base, record);
                conflicts = std::move(reconciled.conflicts);
                if (reconciled.change.empty()) {
                    return conflicts.empty()
                               ? ReplayAnswer{ReplayOutcome::Applied, ""}
                               : ReplayAnswer{ReplayOutcome::Refused, changed_elsewhere(conflicts)};
                }
                request.body = reconciled.change.dump();
            }
        }
        ReplayAnswer answer =
            replay_answer(relay_api_request_as(request, api_base, token, settings));
        if (answer.outcome == ReplayOutcome::Applied && !conflicts.empty()) {
            answer.message = changed_elsewhere(conflicts);
        }
        return answer;
    };
    // Changes made while this replay runs are still queued behind it, so they keep their order;
    // once the relay goes back to the network, a second pass sends any that came in between.
    auto first = replay_changes(*kept, account, send);
    m_unreachable.store(false);
    TARVINE_TRY(first);
    if (first.value().left > 0) {
        return first;
    }
    auto second = replay_changes(*kept, account, send);
    TARVINE_TRY(second);
    ReplayReport report = std::move(first).value();
    report.applied += second.value().applied;
    report.left = second.value().left;
    for (auto& refused : second.value().refused) {
        report.refused.push_back(std::move(refused));
    }
    return report;
}

void OfflineRelay::replay_and_retry(std::string api_base, SessionTokenStore& tokens,
                                    RelaySettings settings,
                                    std::function<void(const Result<ReplayReport>&)> report) {
    const auto left_queued = [](const Result<ReplayReport>& done) {
        return done && done.value().left > 0;
    };
    const Result<ReplayReport> first = service_back(api_base, tokens, settings);
    report(first);
    if (!left_queued(first)) {
        return;
    }
    std::lock_guard lock(m_retry_lock);
    if (m_retrying || m_ending) {
        return;  // the running retry sends these too
    }
    if (m_retry_thread.joinable()) {
        m_retry_thread.join();  // one that has finished: it takes the lock no more
    }
    m_retrying = true;
    m_retry_thread =
        std::thread([this, api_base = std::move(api_base), &tokens, settings = std::move(settings),
                     report = std::move(report), left_queued] {
            std::chrono::milliseconds delay = m_retry.first;
            while (true) {
                {
                    std::unique_lock wait(m_retry_lock);
                    if (m_retry_wake.wait_for(wait, delay, [this] { return m_ending; })) {
                        break;
                    }
                }
                if (m_unreachable.load()) {
                    break;
                }
                const Result<ReplayReport> again = service_back(api_base, tokens, settings);
                // Heard only when something came of it: a try that sent nothing says what the first
                // report said already.
                if (!again || again.value().applied > 0 || !again.value().refused.empty()) {
                    report(again);
                }
                if (!left_queued(again)) {
                    break;
                }
                delay = std::min(delay * 2, m_retry.longest);
            }
            std::lock_guard done(m_retry_lock);
            m_retrying = false;
        });
}

OfflineRelay::~OfflineRelay() {
    {
        std::lock_guard lock(m_retry_lock);
        m_ending = true;
    }
    m_retry_wake.notify_all();
    if (m_retry_thread.joinable()) {
        m_retry_thread.join();
    }
    wait_for_background();
}

void OfflineRelay::session_changed(const std::optional<std::string>& before,
                                   const std::optional<std::string>& after) {
    if (before == after) {
        return;
    }
    OfflineStore* kept = store();
    if (kept == nullptr) {
        return;
    }
    const std::string keep_account = after ? offline_account_of(*after) : std::string();
    if (auto forgotten = kept->forget_all_but(keep_account); !forgotten) {
        log_error(LogModule::api, "offline: forget: " + forgotten.error());
    }
}

void OfflineRelay::session_changed_in_background(std::optional<std::string> before,
                                                 std::optional<std::string> after) {
    std::thread worker([this, before = std::move(before), after = std::move(after)] {
        session_changed(before, after);
    });
    std::lock_guard lock(m_background_lock);
    m_background.push_back(std::move(worker));
}

void OfflineRelay::wait_for_background() {
    std::vector<std::thread> running;
    {
        std::lock_guard lock(m_background_lock);
        running.swap(m_background);
    }
    for (std::thread& worker : running) {
        worker.join();
    }
}

nlohmann::json replay_report_to_json(const ReplayReport& report) {
    Json refused = Json::array();
    for (const auto& change : report.refused) {
        refused.push_back(Json{{"method", change.change.method},
                               {"path", change.change.path},
                               {"message", change.message}});
    }
    return Json{{"applied", report.applied}, {"left", report.left}, {"refused", refused}};
}

OfflineStore* process_offline_store() {
    static std::once_flag opened;
    static std::unique_ptr<OfflineStore> store;
    std::call_once(opened, [] {
        auto created = OfflineStore::open(default_offline_dir());
        if (!created) {
            log_error(LogModule::api, "offline store: " + created.error());
            return;
        }
        store = std::move(created).value();
    });
    return store.get();
}

}  // namespace tarvine
