#include "tarvine/api/offline_relay.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

using test::CannedAnswer;
using test::SeenRequest;
using test::TestServer;
using Json = nlohmann::json;

ApiRequest request_of(std::string method, std::string path,
                      std::optional<std::string> body = std::nullopt) {
    ApiRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    return request;
}

std::optional<std::string> shell_header(const ApiResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.shell_headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

// The service as the reading screens see it: a list, two articles, a translation, and item
// changes that are recorded.
CannedAnswer service_answer(const SeenRequest& request) {
    const auto json = [](std::string body) {
        return CannedAnswer{200, {{"Content-Type", "application/json"}}, std::move(body)};
    };
    if (request.method == "PATCH") {
        return json("{\"message\":\"ok\"}");
    }
    if (request.method == "POST" && request.target == "/v1/items/1/tts") {
        return json(R"({"status":"ready","asked":)" + request.body + "}");
    }
    if (request.target == "/v1/items?limit=2") {
        return json(R"({"data":[{"id":"1"},{"id":"2"}]})");
    }
    if (request.target == "/v1/items/1") {
        return json(
            R"({"id":"1","title":"One","is_read":false,"tags":[{"id":"t1","name":"News"}]})");
    }
    if (request.target == "/v1/items/1/translation?target=es") {
        return json(R"({"status":"ready","content":"Uno"})");
    }
    if (request.path() == "/api/auth/get-session") {
        return json(R"({"session":{"token":"token-a-raw","expiresAt":"2027-01-01"},)"
                    R"("user":{"email":"reader@example.test"}})");
    }
    if (request.target == "/v1/api-keys") {
        return json(R"({"data":[{"key":"secret"}]})");
    }
    return CannedAnswer{404, {{"Content-Type", "application/json"}}, R"({"message":"Not found"})"};
}

// The offline relay with a store in a fresh directory, a signed-in session and the service on a
// loopback server the test can stop and start again (on a new port: the base is per call).
class OfflineRelayTest : public testing::Test {
  protected:
    OfflineRelayTest() {
        auto store = OfflineStore::open(m_cache.path() / "offline");
        EXPECT_TRUE(store) << store.error();
        m_store = std::move(store).value();
        m_tokens.write("token-a");
        start_service();
    }

    void start_service(test::AnswerFor answer_for = service_answer) {
        m_service = std::make_unique<TestServer>(std::move(answer_for));
        m_base = m_service->origin();
    }
    void stop_service() {
        m_service.reset();
        m_base = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    }

    Result<ApiResponse> relay(const ApiRequest& request) {
        testing::internal::CaptureStderr();
        auto answer = m_relay.relay(request, m_base, m_tokens, m_settings);
        testing::internal::GetCapturedStderr();
        return answer;
    }
    ApiResponse relayed(const ApiRequest& request) {
        auto answer = relay(request);
        EXPECT_TRUE(answer) << answer.error();
        return answer ? std::move(answer).value() : ApiResponse{};
    }
    ReplayReport service_back() {
        testing::internal::CaptureStderr();
        auto report = m_relay.service_back(m_base, m_tokens, m_settings);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(report) << report.error();
        return report ? std::move(report).value() : ReplayReport{};
    }

    test::TempDir m_cache;
    test::TempDir m_data;
    std::unique_ptr<OfflineStore> m_store;
    SessionTokenStore m_tokens{SessionTokenStore::file_in(m_data.path())};
    OfflineRelay m_relay{[this] { return m_store.get(); }};
    RelaySettings m_settings{};
    std::unique_ptr<TestServer> m_service;
    std::string m_base;
};

TEST(OfflineRoles, KeepsReadsOfTheReadingScreensAndQueuesItemChangesOnly) {
    struct Case {
        ApiRequest request;
        OfflineRole role;
    };
    ApiRequest form = request_of("GET", "/v1/items");
    form.multipart = std::vector<MultipartPart>{};
    const std::vector<Case> cases = {
        {request_of("GET", "/v1/items"), OfflineRole::Keep},
        {request_of("GET", "/v1/items?feed_id=3&limit=50"), OfflineRole::Keep},
        {request_of("GET", "/v1/items/1/translation?target=es"), OfflineRole::Keep},
        {request_of("GET", "/v1/items/1/tts"), OfflineRole::Keep},
        {request_of("GET", "/v1/sidebar"), OfflineRole::Keep},
        {request_of("GET", "/v1/user/preferences"), OfflineRole::Keep},
        {request_of("GET", "/v1/itemsx"), OfflineRole::None},  // not under /v1/items
        {request_of("GET", "/v1/api-keys"), OfflineRole::None},
        {request_of("GET", "/v1/webhooks"), OfflineRole::None},
        // The session, so that the program opens signed in without the service.
        {request_of("GET", "/api/auth/get-session"), OfflineRole::Keep},
        {request_of("GET", "/api/auth/get-session?disableCookieCache=true"), OfflineRole::Keep},
        {request_of("GET", "/api/auth/list-sessions"), OfflineRole::None},
        // The image relay's kept pictures share the store: no page request may name their keys.
        {request_of("IMAGE", "http://pics.test/cat.png"), OfflineRole::None},
        {request_of("POST", "/api/auth/get-session", "{}"), OfflineRole::None},
        {form, OfflineRole::None},
        {request_of("PATCH", "/v1/items/1", "{\"is_read\":true}"), OfflineRole::Queue},
        {request_of("PATCH", "/v1/items", "{\"action\":\"save\"}"), OfflineRole::Queue},
        {request_of("PATCH", "/v1/items/1"), OfflineRole::None},  // no body
        {request_of("PATCH", "/v1/items/1/x", "{}"), OfflineRole::None},
        {request_of("PATCH", "/v1/items/1?x=1", "{}"), OfflineRole::None},
        {request_of("PATCH", "/v1/folders/1", "{}"), OfflineRole::None},
        {request_of("PUT", "/v1/items", "{\"is_read\":true}"), OfflineRole::None},  // mark all
        // What the reader asks the service to make for an item is kept like a read.
        {request_of("POST", "/v1/items/1/tts", "{}"), OfflineRole::Keep},
        {request_of("POST", "/v1/items/1/translate"), OfflineRole::Keep},
        {request_of("POST", "/v1/items/1/read-later"), OfflineRole::None},
        {request_of("POST", "/v1/items/1/2/translate"), OfflineRole::None},
        {request_of("POST", "/v1/items/translate"), OfflineRole::None},
        {request_of("DELETE", "/v1/items/1"), OfflineRole::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offline_role(c.request), c.role) << c.request.method << " " << c.request.path;
    }
}

TEST(OfflineRelayFormat, WritesTheKeptTimeAsUtcDigits) {
    EXPECT_EQ(format_kept_at(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(format_kept_at(1'796'277'601'999), "2026-12-03T06:00:01Z");
}

TEST_F(OfflineRelayTest, ShowsWhatWasReadWhenTheServiceIsGoneAndSaysWhatWasNotKept) {
    const ApiResponse list = relayed(request_of("GET", "/v1/items?limit=2"));
    ASSERT_EQ(list.status, 200);
    EXPECT_FALSE(shell_header(list, kOfflineHeader));  // from the service
    relayed(request_of("GET", "/v1/items/1/translation?target=es"));
    relayed(request_of("POST", "/v1/items/1/tts", R"({"target_language":"es"})"));
    relayed(request_of("GET", "/v1/api-keys"));
    relayed(request_of("GET", "/api/auth/get-session"));

    stop_service();

    // The session, whichever cache its query bypassed, and never its token.
    const ApiResponse session =
        relayed(request_of("GET", "/api/auth/get-session?disableCookieCache=true"));
    EXPECT_EQ(shell_header(session, kOfflineHeader), "kept");
    EXPECT_EQ(Json::parse(session.body), Json::parse(R"({"session":{"expiresAt":"2027-01-01"},)"
                                                     R"("user":{"email":"reader@example.test"}})"));
    for (const std::string suffix : {"", "-wal"}) {
        std::ifstream file(m_store->file().string() + suffix, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(bytes.find("token-a-raw"), std::string::npos) << suffix;
    }

    // A narration asked for earlier is shown again; one asked for in another language is not.
    EXPECT_EQ(relayed(request_of("POST", "/v1/items/1/tts", R"({"target_language":"es"})")).body,
              R"({"status":"ready","asked":{"target_language":"es"}})");
    EXPECT_EQ(relayed(request_of("POST", "/v1/items/1/tts", "{}")).status, 503);

    const ApiResponse kept = relayed(request_of("GET", "/v1/items?limit=2"));
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.body, list.body);
    EXPECT_EQ(kept.content_type, "application/json");
    EXPECT_EQ(shell_header(kept, kOfflineHeader), "kept");
    EXPECT_TRUE(std::regex_match(shell_header(kept, kKeptAtHeader).value_or(""),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(relayed(request_of("GET", "/v1/items/1/translation?target=es")).body,
              R"({"status":"ready","content":"Uno"})");

    // The same list with another query was never read.
    const ApiResponse missing = relayed(request_of("GET", "/v1/items?limit=3"));
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(shell_header(missing, kOfflineHeader), "missing");
    EXPECT_EQ(Json::parse(missing.body).at("message"), kNotAvailableOffline);

    // Reads that are not kept fail as they always have.
    auto secret = relay(request_of("GET", "/v1/api-keys"));
    ASSERT_FALSE(secret);
    EXPECT_TRUE(secret.error().starts_with("send: ")) << secret.error();
}

TEST_F(OfflineRelayTest, ShowsAKeptArticleWithTheChangesSentSinceItWasRead) {
    relayed(request_of("GET", "/v1/items/1"));
    relayed(request_of("PATCH", "/v1/items/1", R"({"is_saved":true})"));
    relayed(request_of("PATCH", "/v1/items", R"({"action":"mark_read","item_ids":["1"]})"));
    EXPECT_EQ(m_service->request_count(), 3U);  // sent, not queued
    stop_service();
    const Json item = Json::parse(relayed(request_of("GET", "/v1/items/1")).body);
    EXPECT_EQ(item.at("title"), "One");
    EXPECT_EQ(item.at("is_saved"), true);
    EXPECT_EQ(item.at("is_read"), true);
}

TEST_F(OfflineRelayTest, NeverShowsOneSessionWhatAnotherRead) {
    relayed(request_of("GET", "/v1/items?limit=2"));
    stop_service();

    m_tokens.write("token-b");
    EXPECT_EQ(relayed(request_of("GET", "/v1/items?limit=2")).status, 503);

    // Back to the first session after the switch was seen: its answers are gone too.
    m_relay.session_changed("token-a", "token-b");
    m_tokens.write("token-a");
    EXPECT_EQ(relayed(request_of("GET", "/v1/items?limit=2")).status, 503);
}

TEST_F(OfflineRelayTest, QueuesChangesOfflineAndSendsThemInOrderOnceWhenTheServiceIsBack) {
    relayed(request_of("GET", "/v1/items/1"));
    stop_service();

    const ApiResponse read =
        relayed(request_of("PATCH", "/v1/items/1", R"({"is_read":true,"tag_ids":["t1","t2"]})"));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(shell_header(read, kOfflineHeader), "queued");
    // The page stores the answer as the item: it is the kept item with the change applied.
    const Json item = Json::parse(read.body);
    EXPECT_EQ(item.at("title"), "One");
    EXPECT_EQ(item.at("is_read"), true);
    EXPECT_EQ(item.at("tags"),
              Json::parse(R"([{"id":"t1","name":"News"},{"id":"t2","name":"t2"}])"));
    relayed(request_of("PATCH", "/v1/items", R"({"action":"save","item_ids":["1"]})"));
    // Opened again offline, the article shows both changes.
    const Json reopened = Json::parse(relayed(request_of("GET", "/v1/items/1")).body);
    EXPECT_EQ(reopened.at("is_read"), true);
    EXPECT_EQ(reopened.at("is_saved"), true);

    start_service();
    // Until the health monitor has seen the service, nothing is tried: kept reads are answered
    // here and anything else is refused at once.
    EXPECT_EQ(shell_header(relayed(request_of("GET", "/v1/items/1")), kOfflineHeader), "kept");
    auto other = relay(request_of("POST", "/v1/discovery", "{}"));
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().starts_with("send: ")) << other.error();
    EXPECT_EQ(m_service->request_count(), 0U);

    const ReplayReport report = service_back();
    EXPECT_EQ(report.applied, 2);
    EXPECT_TRUE(report.refused.empty());
    EXPECT_EQ(report.left, 0);
    // (The item's present state is read before its own change; that is the next test's matter.)
    const auto patches = [&] {
        std::vector<SeenRequest> sent;
        for (const auto& seen : m_service->requests()) {
            if (seen.method == "PATCH") {
                sent.push_back(seen);
            }
        }
        return sent;
    };
    const auto seen = patches();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].target, "/v1/items/1");
    EXPECT_EQ(seen[0].body, R"({"is_read":true,"tag_ids":["t1","t2"]})");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer token-a");
    EXPECT_EQ(seen[1].target, "/v1/items");

    // Sent once: a second recovery sends nothing, and reads go to the service again.
    const std::size_t requests_after_replay = m_service->request_count();
    EXPECT_EQ(service_back().applied, 0);
    EXPECT_EQ(patches().size(), 2U);
    const ApiResponse fresh = relayed(request_of("GET", "/v1/items/1"));
    EXPECT_FALSE(shell_header(fresh, kOfflineHeader));
    EXPECT_EQ(m_service->request_count(), requests_after_replay + 1);
}

TEST_F(OfflineRelayTest, ReportsChangesTheServiceRefusesAndKeepsThoseItCouldNotTake) {
    stop_service();
    relayed(request_of("PATCH", "/v1/items/gone", R"({"is_saved":true})"));
    relayed(request_of("PATCH", "/v1/items/busy", R"({"is_saved":true})"));
    relayed(request_of("PATCH", "/v1/items/3", R"({"is_saved":true})"));

    start_service([](const SeenRequest& request) {
        if (request.target == "/v1/items/gone") {
            return CannedAnswer{404,
                                {{"Content-Type", "application/json"}},
                                R"({"error":"NOT_FOUND","message":"Item not found"})"};
        }
        return CannedAnswer{503, {}, ""};
    });
    const ReplayReport report = service_back();
    EXPECT_EQ(report.applied, 0);
    ASSERT_EQ(report.refused.size(), 1U);
    EXPECT_EQ(report.refused[0].change.path, "/v1/items/gone");
    EXPECT_EQ(report.refused[0].message, "Item not found");
    EXPECT_EQ(report.left, 2);
    const Json payload = replay_report_to_json(report);
    EXPECT_EQ(payload.at("refused").at(0).at("message"), "Item not found");

    auto left = m_store->queued_changes(offline_account_of("token-a"));
    ASSERT_TRUE(left);
    ASSERT_EQ(left.value().size(), 2U);
    EXPECT_EQ(left.value()[0].path, "/v1/items/busy");
    EXPECT_EQ(left.value()[1].path, "/v1/items/3");
}

TEST_F(OfflineRelayTest, KeepsTheServicesNewerStateOverAnOfflineChangeToTheSameField) {
    // An item as the service gives it; changed elsewhere while this computer is offline.
    const std::string before =
        R"({"id":"1","is_read":false,"is_saved":false,"notes":null,"tags":[{"id":"t1"}]})";
    const std::string after =
        R"({"id":"1","is_read":true,"is_saved":false,"notes":"theirs","tags":[{"id":"t1"}]})";
    const auto item_answer = [](std::string body) {
        return [body](const SeenRequest&) {
            return CannedAnswer{200, {{"Content-Type", "application/json"}}, body};
        };
    };
    start_service(item_answer(before));
    relayed(request_of("GET", "/v1/items/1"));
    stop_service();
    // Not read elsewhere: sent as it is.
    relayed(request_of("PATCH", "/v1/items/1", R"({"is_saved":true,"notes":"mine"})"));
    // Already what the service holds: nothing left to send.
    relayed(request_of("PATCH", "/v1/items/1", R"({"is_read":true})"));
    // Only a field changed elsewhere: nothing is sent, the user is told.
    relayed(request_of("PATCH", "/v1/items/1", R"({"notes":"again"})"));

    start_service(item_answer(after));
    const ReplayReport report = service_back();

    std::vector<std::string> patches;
    for (const auto& seen : m_service->requests()) {
        if (seen.method == "GET") {
            EXPECT_EQ(seen.target, "/v1/items/1?mark_read=false");  // reading must not mark it
        } else {
            patches.push_back(seen.body);
        }
    }
    EXPECT_EQ(patches, std::vector<std::string>{R"({"is_saved":true})"});
    EXPECT_EQ(report.applied, 2);
    ASSERT_EQ(report.refused.size(), 2U);
    EXPECT_EQ(report.refused[0].message,
              "Changed elsewhere meanwhile, so the newer state was kept: notes");
    EXPECT_EQ(report.refused[1].change.body, R"({"notes":"again"})");
    EXPECT_EQ(report.left, 0);
}

TEST_F(OfflineRelayTest, ShowsKeptListsWithTheChangesQueuedSinceTheyWereKept) {
    // Every list answers the same three items; what matters is what the kept copy becomes.
    start_service([](const SeenRequest& request) {
        if (request.method == "GET" && request.path() == "/v1/items") {
            return CannedAnswer{200,
                                {{"Content-Type", "application/json"}},
                                R"({"data":[{"id":"1","is_read":false,"is_saved":true},)"
                                R"({"id":"2","is_read":false,"is_saved":false},)"
                                R"({"id":"3","is_read":false,"is_saved":true}],)"
                                R"("pagination":{"has_more":false,"total":3}})"};
        }
        return CannedAnswer{404, {}, ""};
    });
    struct Case {
        std::string path;
        std::vector<std::string> ids;
        std::int64_t total;
    };
    const std::vector<Case> cases = {
        {"/v1/items?limit=20", {"1", "2", "3"}, 3},
        {"/v1/items?is_read=all", {"1", "2", "3"}, 3},
        // Read offline: gone from the unread lists, however the filter is written.
        {"/v1/items?is_read=unread", {"2", "3"}, 2},
        {"/v1/items?limit=5&is_read=false", {"2", "3"}, 2},
        // Unsaved offline (in one bulk change): gone from the saved list.
        {"/v1/items?is_saved=saved", {"1", "2"}, 2},
        {"/v1/items?is_read=false&is_saved=true", {"2"}, 1},
        // Only the items a queued change touched are checked against the filter again.
        {"/v1/items?is_read=read", {"1", "2"}, 2},
    };
    for (const Case& c : cases) {
        relayed(request_of("GET", c.path));
    }
    stop_service();
    relayed(request_of("PATCH", "/v1/items/1", R"({"is_read":true})"));
    relayed(request_of("PATCH", "/v1/items", R"({"action":"unsave","item_ids":["3","9"]})"));

    for (const Case& c : cases) {
        const ApiResponse kept = relayed(request_of("GET", c.path));
        EXPECT_EQ(shell_header(kept, kOfflineHeader), "kept") << c.path;
        const Json list = Json::parse(kept.body);
        std::vector<std::string> ids;
        for (const Json& item : list.at("data")) {
            ids.push_back(item.at("id").get<std::string>());
            if (item.at("id") == "1") {
                EXPECT_EQ(item.at("is_read"), true) << c.path;
            }
            if (item.at("id") == "3") {
                EXPECT_EQ(item.at("is_saved"), false) << c.path;
            }
        }
        EXPECT_EQ(ids, c.ids) << c.path;
        EXPECT_EQ(list.at("pagination").at("total"), c.total) << c.path;
    }

    // Once the changes have gone, the kept lists are as the service sent them again.
    start_service([](const SeenRequest&) { return CannedAnswer{200, {}, "{}"}; });
    EXPECT_EQ(service_back().applied, 2);
    stop_service();
    (void)relay(request_of("GET", "/v1/sidebar"));  // finds the service gone again
    const Json unread = Json::parse(relayed(request_of("GET", "/v1/items?is_read=unread")).body);
    EXPECT_EQ(unread.at("data").size(), 3U);
}

// Opening an article reads it: online the service marks it read as it answers; offline the kept
// copy answers, so the mark waits in the queue with the user's other changes.
TEST_F(OfflineRelayTest, OpeningAKeptUnreadArticleOfflineQueuesItsMarkAsRead) {
    struct Case {
        std::string name;
        std::string record;
        bool queued;
    };
    const std::vector<Case> cases = {
        {"unread", R"({"id":"1","is_read":false})", true},
        {"already read", R"({"id":"1","is_read":true})", false},
        // Found beyond the library: the service keeps no read state for it.
        {"global", R"({"id":"1","is_read":false,"is_global":true})", false},
        {"no read state", R"({"id":"1"})", false},
    };
    for (const Case& c : cases) {
        const std::string record = c.record;
        start_service([record](const SeenRequest&) {
            return CannedAnswer{200, {{"Content-Type", "application/json"}}, record};
        });
        service_back();  // the previous case left the relay offline
        relayed(request_of("GET", "/v1/items/1"));
        stop_service();

        const ApiResponse opened = relayed(request_of("GET", "/v1/items/1"));
        EXPECT_EQ(shell_header(opened, kOfflineHeader), "kept") << c.name;
        const Json item = Json::parse(opened.body);
        auto queued = m_store->queued_changes(offline_account_of("token-a"));
        ASSERT_TRUE(queued) << queued.error();
        if (c.queued) {
            EXPECT_EQ(item.at("is_read"), true) << c.name;
            ASSERT_EQ(queued.value().size(), 1U) << c.name;
            EXPECT_EQ(queued.value()[0].method, "PATCH");
            EXPECT_EQ(queued.value()[0].path, "/v1/items/1");
            EXPECT_EQ(Json::parse(queued.value()[0].body), Json::parse(R"({"is_read":true})"));
            EXPECT_EQ(Json::parse(queued.value()[0].base), Json::parse(R"({"is_read":false})"));
            EXPECT_TRUE(m_store->settle_change(queued.value()[0].sequence));
        } else {
            EXPECT_EQ(item, Json::parse(c.record)) << c.name;
            EXPECT_TRUE(queued.value().empty()) << c.name;
        }
    }
}

TEST_F(OfflineRelayTest, SendsTheMarkOfAnArticleOpenedOfflineOnceAndInItsPlace) {
    start_service([](const SeenRequest& request) {
        const auto json = [](std::string body) {
            return CannedAnswer{200, {{"Content-Type", "application/json"}}, std::move(body)};
        };
        if (request.method == "PATCH") {
            return json("{}");
        }
        if (request.path() == "/v1/items") {
            return json(R"({"data":[{"id":"1","is_read":false},{"id":"2","is_read":false}],)"
                        R"("pagination":{"has_more":false,"total":2}})");
        }
        return json(R"({"id":")" + request.path().substr(std::string("/v1/items/").size()) +
                    R"(","is_read":false,"is_saved":false})");
    });
    relayed(request_of("GET", "/v1/items/1"));
    relayed(request_of("GET", "/v1/items/2"));
    relayed(request_of("GET", "/v1/items?is_read=unread"));
    relayed(request_of("GET", "/v1/items?limit=20"));
    stop_service();

    relayed(request_of("PATCH", "/v1/items/2", R"({"is_saved":true})"));
    relayed(request_of("GET", "/v1/items/1"));
    relayed(request_of("PATCH", "/v1/items", R"({"action":"mark_unread","item_ids":["2"]})"));
    // Opened again, in the list's pane and on its own route: still one mark.
    relayed(request_of("GET", "/v1/items/1"));
    relayed(request_of("GET", "/v1/items/1"));

    // The kept lists show it read: gone from the unread one, read in the other.
    const Json unread = Json::parse(relayed(request_of("GET", "/v1/items?is_read=unread")).body);
    ASSERT_EQ(unread.at("data").size(), 1U);
    EXPECT_EQ(unread.at("data").at(0).at("id"), "2");
    EXPECT_EQ(unread.at("pagination").at("total"), 1);
    const Json all = Json::parse(relayed(request_of("GET", "/v1/items?limit=20")).body);
    EXPECT_EQ(all.at("data").at(0).at("is_read"), true);

    // The service still holds it unread, so the mark goes, in the order the changes were made.
    start_service([](const SeenRequest& request) {
        const auto json = [](std::string body) {
            return CannedAnswer{200, {{"Content-Type", "application/json"}}, std::move(body)};
        };
        if (request.method == "PATCH") {
            return json("{}");
        }
        return json(R"({"id":"1","is_read":false,"is_saved":false})");
    });
    const ReplayReport report = service_back();
    EXPECT_EQ(report.applied, 3);
    EXPECT_TRUE(report.refused.empty());
    std::vector<std::pair<std::string, std::string>> patches;
    for (const auto& seen : m_service->requests()) {
        if (seen.method == "PATCH") {
            patches.emplace_back(seen.target, seen.body);
        }
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/v1/items/2", R"({"is_saved":true})"},
        {"/v1/items/1", R"({"is_read":true})"},
        {"/v1/items", R"({"action":"mark_unread","item_ids":["2"]})"},
    };
    EXPECT_EQ(patches, expected);
    EXPECT_EQ(service_back().applied, 0);
}

TEST_F(OfflineRelayTest, TriesAgainByItselfAfterTheServiceTurnedTheReplayAway) {
    stop_service();
    relayed(request_of("PATCH", "/v1/items/7", R"({"is_saved":true})"));
    relayed(request_of("PATCH", "/v1/items/8", R"({"is_saved":true})"));

    // The service is back but busy for its first three answers.
    auto answered = std::make_shared<std::atomic<int>>(0);
    start_service([answered](const SeenRequest& request) {
        if (request.method != "PATCH" || answered->fetch_add(1) < 3) {
            return CannedAnswer{503, {}, ""};
        }
        return CannedAnswer{200, {{"Content-Type", "application/json"}}, "{}"};
    });
    m_relay.set_replay_retry(
        ReplayRetry{std::chrono::milliseconds(20), std::chrono::milliseconds(40)});
    std::mutex lock;
    std::condition_variable heard;
    std::vector<ReplayReport> reports;
    testing::internal::CaptureStderr();
    m_relay.replay_and_retry(m_base, m_tokens, m_settings, [&](const Result<ReplayReport>& report) {
        ASSERT_TRUE(report) << report.error();
        std::lock_guard guard(lock);
        reports.push_back(report.value());
        heard.notify_all();
    });
    {
        std::unique_lock wait(lock);
        const bool done = heard.wait_for(wait, std::chrono::seconds(30), [&] {
            return !reports.empty() && reports.back().left == 0;
        });
        ASSERT_TRUE(done) << "the queue was never sent";
        // The first try is told as it ends (nothing sent, two left); the later ones only when
        // they send something.
        EXPECT_EQ(reports.front().applied, 0);
        EXPECT_EQ(reports.front().left, 2);
        int applied = 0;
        for (const ReplayReport& report : reports) {
            applied += report.applied;
        }
        EXPECT_EQ(applied, 2);
    }
    testing::internal::GetCapturedStderr();
    auto left = m_store->queued_changes(offline_account_of("token-a"));
    ASSERT_TRUE(left);
    EXPECT_TRUE(left.value().empty());
    // Each change reached the service as applied once.
    int patches = 0;
    for (const auto& seen : m_service->requests()) {
        patches += seen.method == "PATCH" ? 1 : 0;
    }
    EXPECT_EQ(patches, 3 + 2);
}

}  // namespace
}  // namespace tarvine
