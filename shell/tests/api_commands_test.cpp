/*
 * Exercises the bridge's command table against a local test server. It covers argument checking,
 * which commands pass through the counting executor, session-token storage, the API response
 * record, health monitoring and downloads, and, with an offline store, queued changes and clearing
 * on sign-out. The fixture registers the commands in its own table with a context aimed at the
 * server. Both executors run inline, and standard error is silenced around each dispatch.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tarvine/api/api_commands.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

using test::CannedAnswer;
using test::SeenRequest;
using test::TestServer;

// Collects emitted events under a mutex, since emit may be called from any thread; all returns a
// copy, so callers read it without holding the lock.
class RecordedEvents : public EventSink {
  public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), payload);
    }
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    std::vector<std::pair<std::string, nlohmann::json>> all() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, nlohmann::json>> m_events;
};

// The bridge's commands in a table, dispatched as the page's calls are. Runtime bodies run on the
// calling thread here; `blocking_runs` tells which commands went through the blocking pool.
class BridgeCommands : public testing::Test {
  protected:
    // The API base points at the test server and downloads land in a temporary directory; both are
    // set before the commands are registered against this context.
    BridgeCommands() {
        m_context.api_base = m_server.origin();
        m_context.downloads.directory = [this] {
            return std::optional<std::filesystem::path>(m_dir.path());
        };
        register_api_commands(m_table, m_context);
    }

    // Dispatches one command and takes its answer from the callback. Because both executors run
    // tasks inline, the answer must exist once dispatch returns; a command that is unhandled or
    // never answers fails the test.
    Result<Json> invoke(const std::string& name, const Json& args) {
        std::optional<Result<Json>> answer;
        // Diagnostics written while the command runs are captured and thrown away, keeping them
        // out of the test output.
        testing::internal::CaptureStderr();
        const bool handled = m_table.dispatch(
            name, args, [&](Result<Json> result) { answer = std::move(result); }, m_executors);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(handled) << name;
        if (!answer) {
            ADD_FAILURE() << name << " was not answered";
            return Error{"no answer"};
        }
        return std::move(*answer);
    }

    // Answers /health and /file.txt with 200; any other target gets a 429 JSON answer with
    // Retry-After, which the API request tests read back in the record.
    TestServer m_server{[](const SeenRequest& request) {
        if (request.target == "/health") {
            return CannedAnswer{200, {}, ""};
        }
        if (request.target == "/file.txt") {
            return CannedAnswer{200, {}, "file body"};
        }
        return CannedAnswer{
            429, {{"Content-Type", "application/json"}, {"Retry-After", "2"}}, "{\"e\":1}"};
    }};
    test::TempDir m_data;
    test::TempDir m_dir;
    SessionTokenStore m_tokens{SessionTokenStore::file_in(m_data.path())};
    RecordedEvents m_events;
    ApiContext m_context{m_tokens, m_events};
    CommandTable m_table;
    int m_blocking_runs = 0;
    // Only the first executor counts its runs; the cases below expect exactly one such run for
    // each command whose runtime flag is set.
    CommandExecutors m_executors{
        [this](std::function<void()> task) {
            ++m_blocking_runs;
            task();
        },
        [](std::function<void()> task) { task(); },
    };
};

// Counts are compared as differences per command, so earlier commands in the table do not affect
// the check.
TEST_F(BridgeCommands, RunEachCommandOnItsThread) {
    struct Case {
        std::string name;
        Json args;
        bool runtime;
    };
    const Case cases[] = {
        {"api_request", {{"req", {{"method", "GET"}, {"path", "/x"}}}}, true},
        {"set_session_token", {{"token", "t"}}, false},
        {"get_session_token", Json::object(), false},
        {"start_health_monitor", Json::object(), true},
        {"download_and_save_file",
         {{"url", m_server.origin() + "/file.txt"}, {"filename", "f"}},
         true},
    };
    for (const Case& c : cases) {
        const int before = m_blocking_runs;
        auto result = invoke(c.name, c.args);
        EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
        EXPECT_EQ(m_blocking_runs - before, c.runtime ? 1 : 0) << c.name;
    }
}

TEST_F(BridgeCommands, ApiRequestAnswersTheRecordAndSendsTheStoredToken) {
    ASSERT_TRUE(invoke("set_session_token", {{"token", "tok"}}).ok());
    auto result = invoke("api_request", {{"req", {{"method", "GET"}, {"path", "/v1/items"}}}});
    ASSERT_TRUE(result.ok()) << result.error();
    // The body comes back as an array of byte values, and header names are lower-cased.
    // Content-Type is reported as content_type rather than among the headers, and a 429 status is
    // still an ok result.
    EXPECT_EQ(result.value(), (Json{{"status", 429},
                                    {"body", {123, 34, 101, 34, 58, 49, 125}},
                                    {"content_type", "application/json"},
                                    {"headers", {{"retry-after", "2"}}}}));
    // The token stored by the previous command goes out as a Bearer authorization header.
    EXPECT_EQ(m_server.requests().back().values("Authorization"),
              std::vector<std::string>{"Bearer tok"});
}

TEST_F(BridgeCommands, ApiRequestCanAnswerWithThePreEncodedRecord) {
    const Json args = {{"req", {{"method", "GET"}, {"path", "/v1/items"}}}};
    auto as_value = invoke("api_request", args);
    // Switching the form on the shared context changes later answers: the same request then comes
    // back as pre-encoded JSON text that parses to the value form.
    m_context.api_result_form = ApiResultForm::PreEncodedText;
    auto as_text = invoke("api_request", args);
    ASSERT_TRUE(as_value.ok() && as_text.ok());
    const auto text = pre_encoded_json_text(as_text.value());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(Json::parse(*text), as_value.value());
}

TEST_F(BridgeCommands, RefuseMalformedArgumentsBeforeAnythingIsSent) {
    struct Case {
        std::string name;
        Json args;
        std::string refusal;
    };
    // A missing top-level argument and a missing field inside req are worded differently; type
    // errors name the argument and the offending JSON value.
    const Case cases[] = {
        {"api_request", Json::object(), "command api_request missing required key req"},
        {"api_request",
         {{"req", {{"method", 5}, {"path", "/x"}}}},
         "invalid args `req` for command `api_request`: invalid type: integer `5`, expected a "
         "string"},
        {"api_request",
         {{"req", {{"path", "/x"}}}},
         "invalid args `req` for command `api_request`: missing field `method`"},
        {"api_request",
         {{"req", {{"method", "GET"}, {"path", "/x"}, {"body", {1, 2}}}}},
         "invalid args `req` for command `api_request`: invalid type: sequence, expected a "
         "string"},
        {"set_session_token",
         {{"token", 7}},
         "invalid args `token` for command `set_session_token`: invalid type: integer `7`, "
         "expected a string"},
        {"download_and_save_file",
         {{"url", m_server.origin() + "/file.txt"}},
         "command download_and_save_file missing required key filename"},
        {"download_and_save_file",
         {{"url", 1}, {"filename", "f"}},
         "invalid args `url` for command `download_and_save_file`: invalid type: integer `1`, "
         "expected a string"},
    };
    for (const Case& c : cases) {
        auto result = invoke(c.name, c.args);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.refusal);
    }
    // No request may reach the server and no task the counting executor, so arguments are checked
    // before any work is scheduled.
    EXPECT_EQ(m_server.request_count(), 0U);
    EXPECT_EQ(m_blocking_runs, 0);
}

TEST_F(BridgeCommands, SetAndGetSessionTokenAnswerNullOrTheToken) {
    struct Step {
        std::string name;
        Json args;
        Json answer;
    };
    // An empty string is kept as a token, distinct from none; a null or absent token clears it, so
    // get answers null again.
    const Step steps[] = {
        {"get_session_token", Json::object(), nullptr},
        {"set_session_token", {{"token", "abc"}}, nullptr},
        {"get_session_token", Json::object(), "abc"},
        {"set_session_token", {{"token", ""}}, nullptr},
        {"get_session_token", Json::object(), ""},
        {"set_session_token", {{"token", nullptr}}, nullptr},
        {"get_session_token", Json::object(), nullptr},
        {"set_session_token", {{"token", "def"}}, nullptr},
        {"set_session_token", Json::object(), nullptr},  // a missing token clears it too
        {"get_session_token", Json::object(), nullptr},
    };
    for (const Step& step : steps) {
        auto result = invoke(step.name, step.args);
        ASSERT_TRUE(result.ok()) << step.name << ": " << result.error();
        EXPECT_EQ(result.value(), step.answer) << step.name << " " << step.args.dump();
    }
}

TEST_F(BridgeCommands, HealthMonitorAndDownloadAnswerThroughTheTable) {
    auto health = invoke("start_health_monitor", Json::object());
    ASSERT_TRUE(health.ok()) << health.error();
    EXPECT_TRUE(health.value().is_null());
    // Starting the monitor emits one event, here against a server that answers /health with 200.
    EXPECT_EQ(m_events.size(), 1U);

    auto saved = invoke("download_and_save_file",
                        {{"url", m_server.origin() + "/file.txt"}, {"filename", "f.txt"}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    // A saved download answers with its full path as a string; a non-2xx answer fails with the
    // status line as the error text.
    EXPECT_EQ(saved.value(), (m_dir.path() / "f.txt").string());
    EXPECT_EQ(test::read_file(m_dir.path() / "f.txt"), "file body");

    auto failed = invoke("download_and_save_file",
                         {{"url", m_server.origin() + "/nope"}, {"filename", "g.txt"}});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "HTTP error: 429 Too Many Requests");
}

}  // namespace
}  // namespace tarvine

namespace tarvine {
namespace {

// The bridge with an offline store in a fresh directory.
class OfflineBridgeCommands : public BridgeCommands {
  protected:
    // The store is opened in its own temporary directory. The context reaches it through a
    // callback returning the raw pointer, while the fixture keeps ownership.
    OfflineBridgeCommands() {
        auto store = OfflineStore::open(m_cache.path() / "offline");
        EXPECT_TRUE(store) << store.error();
        m_store = std::move(store).value();
        m_context.offline.use_store([this] { return m_store.get(); });
    }
    // The store goes before the context does: what runs in the background must end first.
    ~OfflineBridgeCommands() override { m_context.offline.wait_for_background(); }
    // Sends one api_request with an optional string body and returns its record, or null JSON
    // after recording the failure.
    Json api_request(const std::string& method, const std::string& path, const char* body) {
        Json req = {{"method", method}, {"path", path}};
        if (body != nullptr) {
            req["body"] = body;
        }
        auto answer = invoke("api_request", {{"req", req}});
        EXPECT_TRUE(answer) << answer.error();
        return answer ? answer.value() : Json();
    }

    test::TempDir m_cache;
    std::unique_ptr<OfflineStore> m_store;
};

TEST_F(OfflineBridgeCommands, SendsTheOfflineChangesBeforeTellingThePageTheServiceIsBack) {
    ASSERT_TRUE(invoke("set_session_token", {{"token", "t"}}));
    const std::string service = m_context.api_base;
    // Points the API at a loopback port with nothing listening, so the PATCH cannot reach the
    // service and is queued instead: it is answered 200 with x-tarvine-offline set to queued.
    m_context.api_base = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    const Json queued = api_request("PATCH", "/v1/items/1", R"({"is_read":true})");
    EXPECT_EQ(queued.at("status"), 200);
    EXPECT_EQ(queued.at("headers").at("x-tarvine-offline"), "queued");

    m_context.api_base = service;
    m_server.route("PATCH", "/v1/items/1", [](const SeenRequest&) {
        return CannedAnswer{200, {}, "{}"};
    });
    // Restoring the base and starting the monitor must send the health check first and the queued
    // PATCH second, and emit offline-changes before network-status.
    ASSERT_TRUE(invoke("start_health_monitor", Json::object()));

    const auto seen = m_server.requests();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].target, "/health");
    EXPECT_EQ(seen[1].method, "PATCH");
    const auto events = m_events.all();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].first, "offline-changes");
    EXPECT_EQ(events[0].second, Json::parse(R"({"applied":1,"left":0,"refused":[]})"));
    EXPECT_EQ(events[1].first, "network-status");
}

TEST_F(OfflineBridgeCommands, SigningOutForgetsWhatWasKept) {
    m_server.route("GET", "/v1/sidebar", [](const SeenRequest&) {
        return CannedAnswer{200, {{"Content-Type", "application/json"}}, R"({"total_unread":4})"};
    });
    ASSERT_TRUE(invoke("set_session_token", {{"token", "t"}}));
    api_request("GET", "/v1/sidebar", nullptr);
    // Waits until the answer has been kept in the store, which happens in the background.
    ASSERT_TRUE(m_server.wait_until([&] {
        auto kept = m_store->kept_bytes();
        return kept && kept.value() > 0;
    }));

    // A null token signs out, which must empty the store.
    ASSERT_TRUE(invoke("set_session_token", {{"token", nullptr}}));
    // The store is cleared off the calling thread.
    EXPECT_TRUE(m_server.wait_until([&] {
        auto kept = m_store->kept_bytes();
        return kept && kept.value() == 0;
    }));
}

}  // namespace
}  // namespace tarvine
