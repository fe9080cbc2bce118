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
        log_error(LogModule::bridge, "offline: keep changed item: " + stored.error());
    }
    return item;
}

// What the page gets for a change kept to be sent later: for one item, its kept record with the
// change applied (the page stores the answer as the item); otherwise the service's usual message.
ApiResponse queued_answer(OfflineStore& store, const std::string& account,
                          const ApiRequest& request) {
    const Json change = Json::parse(request.body.value_or(""), nullptr, false);
    std::optional<Json> item;
    if (const auto id = single_item(request.path); id && change.is_object()) {
        item = change_kept_item(store, account, *id, change);
    } else if (change.is_object() && change.value("item_ids", Json()).is_array()) {
        if (const auto each = bulk_change(change.value("action", ""))) {
            for (const Json& each_id : change["item_ids"]) {
                if (each_id.is_string()) {
                    (void)change_kept_item(store, account, each_id.get<std::string>(), *each);
                }
            }
        }
    }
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
    if (request.method == "GET") {
        for (const std::string_view prefix : kReadingPaths) {
            if (is_under(request.path, prefix)) {
                return OfflineRole::Keep;
            }
        }
        return OfflineRole::None;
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
    auto found = store.find(account, keep_key(request.method, request.path));
    if (!found) {
        log_error(LogModule::bridge, "offline: read: " + found.error());
    } else if (found.value()) {
        KeptAnswer& kept = *found.value();
        ApiResponse response;
        response.status = kept.status;
        response.content_type = std::move(kept.content_type);
        response.body = std::move(kept.body);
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
    if (kept != nullptr && role == OfflineRole::Keep && is_success(response.value().status)) {
        KeptAnswer answer{response.value().status, response.value().content_type,
                          response.value().body, 0};
        const std::string key = keep_key(request.method, request.path);
        if (auto stored = kept->keep(offline_account_of(*token), key, std::move(answer)); !stored) {
            log_error(LogModule::bridge, "offline: keep: " + stored.error());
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
        log_error(LogModule::bridge, "offline: forget: " + forgotten.error());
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
            log_error(LogModule::bridge, "offline store: " + created.error());
            return;
        }
        store = std::move(created).value();
    });
    return store.get();
}

}  // namespace tarvine
