/*
 * Tests the alert stream task against a scripted local server that gives each successive
 * connection to the event stream a planned reply. A Harness wraps one AlertContext whose three
 * delays are a millisecond each, and records every wait the task picks, every token read, every
 * notification and every thread it spawns. Most tests start the context and block on the server's
 * wait_until until a request count or other condition holds. They then compare the wait letters,
 * token reads, polled events and received requests. Each TestServer is declared before its
 * Harness, so the Harness is destroyed first and stops and joins its task while the server still
 * answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tarvine/util/build_config.hpp"
#include "tarvine/command_table/command_table.hpp"
#include "tarvine/alerts/alert_commands.hpp"
#include "tarvine/alerts/alert_stream.hpp"
#include "support/event_stream_script.hpp"

namespace tarvine {
namespace {

using test::kEventStreamPath;
using test::sse_event;
using test::SseReply;
using test::TestServer;
using End = SseReply::End;
using Notes = std::vector<std::pair<std::string, std::string>>;

// The connection closes with no body. The reconnect cases use it as a refusal (401, 403) or as a
// server error (500, 502).
SseReply status(unsigned code) {
    return SseReply{code, "", End::Close};
}
// A 200 stream that sends its body and then closes. The reconnect cases treat this as a normal
// end, which resets both the refusal and the failure count.
SseReply ended(std::string body = sse_event("tick", "{}")) {
    return SseReply{200, std::move(body), End::Close};
}
// The stream stays open after its body, so the task stays inside it and makes no further
// connection.
SseReply held(std::string body = "") {
    return SseReply{200, std::move(body), End::Hold};
}
// The connection breaks off after part of an event. The reconnect cases count this as a failure,
// not as a normal end.
SseReply broken() {
    return SseReply{200, sse_event("partial", "{}"), End::Break};
}

// Builds a run of identical outcomes, such as twelve server errors from repeat(status(500), 12).
std::vector<SseReply> repeat(const SseReply& reply, std::size_t n) {
    return std::vector<SseReply>(n, reply);
}
// The left plan is taken by value, so it can be extended in place and returned. Plans like ten
// errors, one normal end and two more errors are built this way.
std::vector<SseReply> operator+(std::vector<SseReply> a, const std::vector<SseReply>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// N: waiting for a token, R: the short delay, L: the long one.
std::string letters(const std::vector<AlertWait>& waits) {
    std::string out;
    // Any value other than NoToken or Retry becomes 'L'. For example, waits {Retry, Retry,
    // NoToken} give "RRN".
    for (const AlertWait w : waits) {
        out += w == AlertWait::NoToken ? 'N' : w == AlertWait::Retry ? 'R' : 'L';
    }
    return out;
}

std::size_t count_named(const std::vector<AlertEvent>& events, const std::string& name) {
    // The count also works as a truth value in poll_until predicates, where any nonzero count ends
    // the wait.
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const AlertEvent& e) { return e.name == name; }));
}

// One AlertContext with delays of a millisecond. It records every wait the task chooses, every
// token read and every notification, and runs each task on a thread of its own so the test can
// count them. Destroying it stops the task, waits for it and joins its threads.
class Harness {
  public:
    // `token` yields the token of the n-th attempt; by default every attempt has "tok".
    explicit Harness(std::string url,
                     std::function<std::optional<std::string>(std::size_t)> token = nullptr) {
        AlertOptions options;
        options.stream_url = std::move(url);
        // m_token_reads counts every call, including calls that return no token. The user function
        // gets the zero-based attempt index.
        options.token = [this, token = std::move(token)]() -> std::optional<std::string> {
            // The post-increment returns the earlier value, so the first call sees attempt 0. The
            // counter already shows the read while the token function is still running, which the
            // stop-then-start test relies on.
            const std::size_t attempt = m_token_reads++;
            return token ? token(attempt) : std::optional<std::string>("tok");
        };
        options.notify = [this](const std::string& title, const std::string& body) {
            std::lock_guard lock(m_mutex);
            m_notes.emplace_back(title, body);
        };
        // The task gets its own thread so that tasks_spawned() can count how many starts actually
        // spawned one. Threads are joined only in the destructor.
        options.spawn = [this](std::function<void()> task) {
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back(std::move(task));
        };
        options.delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                          std::chrono::milliseconds(1)};
        // on_wait runs on the task's thread, so the list is guarded by the same mutex that waits()
        // takes.
        options.on_wait = [this](AlertWait wait) {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(wait);
        };
        m_context = std::make_unique<AlertContext>(std::move(options));
    }
    // The context is reset first, which stops the task, and only then are the threads joined. A
    // task still reconnecting or holding a stream would otherwise keep join waiting.
    ~Harness() {
        m_context.reset();
        for (auto& thread : m_threads) {
            thread.join();
        }
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    AlertContext& context() { return *m_context; }
    std::size_t token_reads() const { return m_token_reads.load(); }
    std::string waits() {
        std::lock_guard lock(m_mutex);
        return letters(m_waits);
    }
    std::size_t tasks_spawned() {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    Notes notes() {
        std::lock_guard lock(m_mutex);
        return m_notes;
    }

    // Polls until `done` holds for everything polled so far (the server's wait guards against a
    // hang); returns all of it.
    std::vector<AlertEvent> poll_until(
        TestServer& server, const std::function<bool(const std::vector<AlertEvent>&)>& done) {
        // poll() removes what it returns; a second poll right after comes back empty. So each
        // round's events are appended to `all`, and `done` sees everything polled so far.
        std::vector<AlertEvent> all;
        server.wait_until([&] {
            for (auto& e : m_context->poll()) {
                all.push_back(std::move(e));
            }
            return done(all);
        });
        return all;
    }

  private:
    // This is atomic because the task thread increments it while the test reads it without taking
    // the mutex.
    std::atomic<std::size_t> m_token_reads{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<AlertWait> m_waits;
    Notes m_notes;
    std::unique_ptr<AlertContext> m_context;
};

// After `plan` the server holds every further stream open, so the task settles.
test::AnswerFor scripted(std::vector<SseReply> plan, SseReply after = held()) {
    // `index` is the zero-based number of the connection. For example, with a plan of three
    // refusals, connections 0 to 2 are refused and connection 3 and every later one get `after`.
    return test::event_stream([plan = std::move(plan), after](std::size_t index) {
        return index < plan.size() ? plan[index] : after;
    });
}

TEST(AlertStreamUrl, RemovesEveryTrailingSlash) {
    // Any number of trailing slashes is dropped before "/notifications" is appended. A bare origin
    // gets one separating slash.
    EXPECT_EQ(alert_stream_url("https://alerts.example"), "https://alerts.example/notifications");
    EXPECT_EQ(alert_stream_url("https://alerts.example///"),
              "https://alerts.example/notifications");
    EXPECT_EQ(alert_stream_url("http://127.0.0.1:39880/"), "http://127.0.0.1:39880/notifications");
}

TEST(AlertStreamUrl, TheProgramUsesTheCompiledOriginAndTheRealDelays) {
    // Null hooks are enough here, since only the URL and the delays are checked. The delays are 5
    // s without a token, 1 s for the short retry and 15 s for the long one.
    const AlertOptions options = program_alert_options(nullptr, nullptr, nullptr);
    EXPECT_EQ(options.stream_url, alert_stream_url(build_config::kAlertOrigin));
    EXPECT_EQ(options.delays.no_token, std::chrono::seconds(5));
    EXPECT_EQ(options.delays.retry, std::chrono::seconds(1));
    EXPECT_EQ(options.delays.long_retry, std::chrono::seconds(15));
}

TEST(AlertStream, QueuesEveryEventAndNotifiesForPushNotifications) {
    // The ": keep-alive" comment line yields no event. Data without an event name, and payloads
    // that are not JSON, are both queued as {"message": ...} under their event name or "message".
    // Of all these events, only the push_notification with a string title and a string body
    // produces a notification.
    TestServer server(scripted(
        {ended(sse_event("new_articles", "{\"7\":{\"count\":2,\"last_update\":null}}") +
               ": keep-alive\n" + "data: hello\n\n" +
               sse_event("push_notification", "{\"title\":\"T\",\"body\":\"B <b>\",\"x\":1}") +
               sse_event("push_notification", "{\"title\":\"only a title\"}") +
               sse_event("push_notification", "{\"title\":5,\"body\":\"numeric title\"}") +
               sse_event("push_notification", "plain text") +
               sse_event("new_articles", "{\"title\":\"not\",\"body\":\"a push\"}"))}));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    // The first connection ended before the second began, so all its events are queued.
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 2; }));

    // The events are read through the registered command, not through poll(). The answer is
    // checked right after dispatch returns, so the callback must have run by then.
    CommandTable table;
    register_alert_commands(table, harness.context());
    std::optional<Result<Json>> answer;
    ASSERT_TRUE(table.dispatch("poll_sse_events", Json::object(),
                               [&](Result<Json> r) { answer = std::move(r); }, {}));
    ASSERT_TRUE(answer && answer->ok());
    // The expected text lists object keys in sorted order ("body" before "title"), not in the
    // order the server sent them.
    EXPECT_EQ(answer->value().dump(),
              R"([{"name":"new_articles","payload":{"7":{"count":2,"last_update":null}}},)"
              R"({"name":"message","payload":{"message":"hello"}},)"
              R"({"name":"push_notification","payload":{"body":"B <b>","title":"T","x":1}},)"
              R"({"name":"push_notification","payload":{"title":"only a title"}},)"
              R"({"name":"push_notification","payload":{"body":"numeric title","title":5}},)"
              R"({"name":"push_notification","payload":{"message":"plain text"}},)"
              R"({"name":"new_articles","payload":{"body":"a push","title":"not"}}])");
    EXPECT_EQ(harness.notes(), (Notes{{"T", "B <b>"}}));
    EXPECT_EQ(harness.waits(), "R");  // a stream that ended is reopened after the short delay

    // Header names are lowercased because their case carries no meaning, and each name must appear
    // only once. Host is only checked for being present, since its value depends on the server's
    // port.
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/notifications");
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(headers.emplace(lower, value).second) << "sent twice: " << name;
    }
    EXPECT_FALSE(headers["host"].empty());
    headers.erase("host");
    // No header beyond these four and Host may be sent. The token travels as "Bearer " followed by
    // its text.
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"user-agent", "Tarvine/0.17.1"},
                                                           {"accept", "*/*"},
                                                           {"accept-encoding", "gzip"},
                                                           {"authorization", "Bearer tok"}}));
}

TEST(AlertStream, WaitsForATokenAndReadsItOncePerAttempt) {
    TestServer server(scripted({}));
    // Attempts 0 to 2 get no token and each is followed by an N wait. Attempt 3 finds "token-3",
    // so there are four reads and the single request carries that token.
    Harness harness(server.url(kEventStreamPath),
                    [](std::size_t attempt) -> std::optional<std::string> {
                        if (attempt < 3) {
                            return std::nullopt;
                        }
                        return "token-" + std::to_string(attempt);
                    });
    harness.context().start();
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 1; }));
    EXPECT_EQ(harness.waits(), "NNN");
    EXPECT_EQ(harness.token_reads(), 4U);
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer token-3");
}

// Each case lists the answers to successive connections; after them the server holds a stream
// open. `tokens` gives the token source's answer per attempt ("" for none, "tok" after the list).
TEST(AlertStream, ReconnectsWithTheDelaysItsOutcomesCallFor) {
    // `waits` is the exact sequence of delays the task chose. For example, the missing-token case
    // gives ten R after attempts 0 to 9 and L after the eleventh failure. Attempt 11 has no token,
    // so it makes no connection and waits N. Two refusals then wait R twice, because that reset
    // brought back the short delay.
    struct Case {
        const char* what;
        std::vector<SseReply> plan;
        std::string waits;
        bool stopped;  // the task gave up with "sse_stopped"
        std::vector<std::string> tokens = {};
    };
    const Case cases[] = {
        {"the delay switches at the eleventh failure", repeat(status(500), 12), "RRRRRRRRRRLL",
         false},
        {"three refusals in a row stop the task",
         {status(401), status(403), status(401)},
         "RR",
         true},
        {"an error between refusals resets their count",
         {status(401), status(401), status(500), status(401), status(401), status(401)},
         "RRRRR",
         true},
        {"a normal end resets the refusal count",
         {status(401), status(401), ended(), status(401), status(401)},
         "RRRRR",
         false},
        {"a normal end resets the failure count",
         repeat(status(500), 10) + std::vector{ended()} + repeat(status(502), 2), "RRRRRRRRRRRRR",
         false},
        {"a refusal keeps the failure count and its long delay",
         repeat(status(500), 11) + repeat(status(401), 2), "RRRRRRRRRRLLL", false},
        {"an accepted stream that breaks off is a failure and resets no count",
         repeat(status(500), 10) + std::vector{broken()}, "RRRRRRRRRRL", false},
        {"a broken stream resets the refusal count",
         {status(401), status(401), broken(), status(401), status(401)},
         "RRRRR",
         false},
        {"a missing token resets both counts", repeat(status(500), 11) + repeat(status(401), 2),
         "RRRRRRRRRRLNRR", false,
         [] {
             // Attempts 0 to 10 get "tok", attempt 11 gets the empty entry that means no token,
             // and later attempts fall back to "tok".
             std::vector<std::string> tokens(11, "tok");
             tokens.emplace_back();
             return tokens;
         }()},
        {"a redirect is followed, not counted",
         {SseReply{307, "", End::Close, "/moved"}},
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server(scripted(c.plan));
        Harness harness(server.url(kEventStreamPath),
                        [&c](std::size_t attempt) -> std::optional<std::string> {
                            // An empty entry in the list stands for no token. Attempts past the
                            // end of the list always get "tok".
                            if (attempt < c.tokens.size() && c.tokens[attempt].empty()) {
                                return std::nullopt;
                            }
                            return "tok";
                        });
        harness.context().start();
        if (c.stopped) {
            // A stopping case first waits until the sse_stopped event is polled, then waits until
            // the task has actually ended. The request count must equal the plan size, showing no
            // connection followed the third refusal.
            const auto events = harness.poll_until(
                server, [](const auto& all) { return count_named(all, "sse_stopped") > 0; });
            ASSERT_TRUE(server.wait_until([&] { return !harness.context().running(); }));
            EXPECT_EQ(server.request_count(), c.plan.size());
            ASSERT_EQ(count_named(events, "sse_stopped"), 1U);
            EXPECT_EQ(events.back().payload, (Json{{"reason", "unauthorized"}}));
        } else {
            // A continuing case ends by reaching the held stream, which is one request more than
            // the plan. The redirect case reaches it through the followed redirect.
            ASSERT_TRUE(
                server.wait_until([&] { return server.request_count() == c.plan.size() + 1; }));
            EXPECT_EQ(count_named(harness.context().poll(), "sse_stopped"), 0U);
            EXPECT_TRUE(harness.context().running());
        }
        EXPECT_EQ(harness.waits(), c.waits);
        // Each wait follows exactly one attempt, and the last attempt either reaches the held
        // stream or is the refusal that stops the task. So reads always come to one more than the
        // number of waits.
        EXPECT_EQ(harness.token_reads(), c.waits.size() + 1) << "one token read per attempt";
    }
}

TEST(AlertStream, AfterThreeRefusalsALaterStartConnectsAgain) {
    // Connections 0 to 2 are refused. The fourth connection, made only after the second start,
    // gets a held stream carrying the "back" event.
    TestServer server(scripted(repeat(status(401), 3), held(sse_event("back", "1"))));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    auto events = harness.poll_until(
        server, [](const auto& all) { return count_named(all, "sse_stopped") > 0; });
    ASSERT_TRUE(server.wait_until([&] { return !harness.context().running(); }));
    EXPECT_EQ(server.request_count(), 3U);

    // The new start spawns a second task whose refusal count begins afresh, so it connects and no
    // sse_stopped follows.
    harness.context().start();
    EXPECT_TRUE(harness.context().running());
    events = harness.poll_until(server, [](const auto& all) { return count_named(all, "back"); });
    EXPECT_EQ(count_named(events, "back"), 1U);
    EXPECT_EQ(count_named(events, "sse_stopped"), 0U);
    EXPECT_EQ(server.request_count(), 4U);
    EXPECT_EQ(harness.tasks_spawned(), 2U);
}

TEST(AlertStream, KeepsTheFirstHundredRecordsBetweenPolls) {
    std::string body;
    // The 150 events reach the task in one stream that then ends. The queue keeps the first
    // kCapacity events and drops the rest, as the names e0 upward show.
    for (int i = 0; i < 150; ++i) {
        body += sse_event("e" + std::to_string(i), std::to_string(i));
    }
    TestServer server(scripted({ended(body)}));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 2; }));
    const auto events = harness.context().poll();
    ASSERT_EQ(events.size(), AlertQueue::kCapacity);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, "e" + std::to_string(i));
        // The numeric data text is parsed as JSON, so event i carries the number i rather than a
        // string.
        EXPECT_EQ(events[i].payload, Json(i));
    }
    EXPECT_TRUE(harness.context().poll().empty());
}

TEST(AlertStream, StopEndsAnOpenStreamAtOnceAndKeepsTheQueue) {
    TestServer server(
        scripted({ended(sse_event("before", "1"))},
                 held(sse_event("push_notification", R"({"title":"open","body":"stream"})"))));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    // The notification comes from the second, held stream: the task is now idle inside it.
    ASSERT_TRUE(server.wait_until([&] { return !harness.notes().empty(); }));
    // stop() returns with running() already false. The queued events from both streams survive it.
    harness.context().stop();
    EXPECT_FALSE(harness.context().running());
    // Had the task looked at the stop only between connections, it would hold the stream open
    // until the server ended it.
    ASSERT_TRUE(server.wait_until([&] { return server.client_closes() == 1; }));
    const auto events = harness.context().poll();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].name, "before");
    EXPECT_EQ(events[1].name, "push_notification");
    EXPECT_EQ(server.request_count(), 2U);
}

TEST(AlertStream, StopThenStartWhileStreamingLeavesOneTask) {
    // Every connection gets a held stream whose data is its own zero-based index. Waiting for
    // payload 1 therefore waits for the second stream.
    TestServer server(test::event_stream(
        [](std::size_t index) { return held(sse_event("stream", std::to_string(index))); }));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    harness.poll_until(server, [](const auto& all) { return !all.empty(); });
    harness.context().stop();
    harness.context().start();
    EXPECT_TRUE(harness.context().running());
    const auto events = harness.poll_until(server, [](const auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const AlertEvent& e) { return e.payload == Json(1); });
    });
    EXPECT_EQ(server.request_count(), 2U);
    EXPECT_EQ(server.client_closes(), 1U);
    // The first stream was closed before the second was opened.
    EXPECT_EQ(server.max_concurrent(), 1U);
    EXPECT_EQ(harness.tasks_spawned(), 2U);
}

// The stop and the start both happen while the old task is busy reading the token, so when it
// looks again the stop request is already down: only the start's new generation tells it that it
// has been replaced. Without that it would connect and keep the new task waiting for ever.
TEST(AlertStream, StopThenStartBeforeTheOldTaskLooksLeavesOneTask) {
    TestServer server(scripted({ended()}));
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    // The first task reads attempt 0 and connects with "tok-0". That stream ends, and the task's
    // next read, attempt 1, blocks until released.
    Harness harness(server.url(kEventStreamPath),
                    [&](std::size_t attempt) -> std::optional<std::string> {
                        if (attempt == 1) {
                            std::unique_lock lock(mutex);
                            released_cv.wait(lock, [&] { return released; });
                        }
                        return "tok-" + std::to_string(attempt);
                    });
    harness.context().start();
    // A count of two means the blocked read is in progress, because the counter rises before the
    // token function runs.
    ASSERT_TRUE(server.wait_until([&] { return harness.token_reads() == 2; }));
    harness.context().stop();
    // The new task's own read is attempt 2 and does not block. After release the old task gets
    // "tok-1", but it must never send it.
    harness.context().start();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 2; }));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-0");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-2");  // the new task's
    EXPECT_EQ(server.max_concurrent(), 1U);
    EXPECT_TRUE(harness.context().running());
}

// A token that cannot be a header value (a token file ending in a newline, say) is never sent:
// the request would be malformed and refused over and over. The task waits as it does without a
// token until a usable one is there.
TEST(AlertStream, WaitsAsWithoutATokenWhileTheTokenCannotBeAHeaderValue) {
    TestServer server(scripted({}));
    // Each of these contains a carriage return or a line feed. The second would otherwise add an
    // extra header line, which the X-Evil check confirms never arrived.
    const std::vector<std::string> unusable = {"tok\n", "tok\r\nX-Evil: 1", "t\rok"};
    Harness harness(server.url(kEventStreamPath),
                    [&](std::size_t attempt) -> std::optional<std::string> {
                        return attempt < unusable.size() ? unusable[attempt] : "good";
                    });
    harness.context().start();
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 1; }));
    EXPECT_EQ(harness.waits(), "NNN");
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer good");
    EXPECT_EQ(server.requests().at(0).header("X-Evil"), "");
}

// A stream that sends an event larger than the parser takes counts as a failed read.
TEST(AlertStream, AnOversizedEventEndsTheConnectionAsAFailure) {
    // The held stream never ends by itself, so the second request shows the task dropped the
    // oversized event's connection itself, waiting R first. Nothing from it is queued.
    TestServer server(scripted({held("data: " + std::string(kMaxEventBytes + 1, 'x'))}));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 2; }));
    EXPECT_EQ(harness.waits(), "R");
    EXPECT_TRUE(harness.context().poll().empty());
}

// The stream follows redirects, but only to http(s), and never takes the token to another origin.
TEST(AlertStream, FollowsRedirectsOnlyOverHttpAndKeepsTheTokenAtHome) {
    boost::asio::io_context io;
    // This listener is never served. Being non-blocking, accept returns would_block unless some
    // connection reached it.
    boost::asio::ip::tcp::acceptor ftp(io, {boost::asio::ip::address_v4::loopback(), 0});
    ftp.non_blocking(true);
    TestServer elsewhere(scripted({}, held(sse_event("there", "1"))));
    const std::string ftp_url = "ftp://127.0.0.1:" + std::to_string(ftp.local_endpoint().port());
    // The first connection is redirected to the ftp scheme and must not follow it. The next
    // connection is redirected to another server, which must receive no Authorization header.
    TestServer server(scripted({SseReply{302, "", End::Close, ftp_url + "/notifications"},
                                SseReply{302, "", End::Close, elsewhere.url(kEventStreamPath)}}));
    Harness harness(server.url(kEventStreamPath));
    harness.context().start();
    ASSERT_TRUE(server.wait_until([&] { return elsewhere.request_count() == 1; }));
    EXPECT_EQ(elsewhere.requests().at(0).header("Authorization"), "");
    boost::system::error_code no_connection;
    boost::asio::ip::tcp::socket socket(io);
    ftp.accept(socket, no_connection);
    EXPECT_EQ(no_connection, boost::asio::error::would_block)
        << "a connection reached the ftp port";
}

TEST(AlertStream, ConnectionFailuresCountAsFailures) {
    // A port that was just released: nothing listens there.
    unsigned short port = 0;
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::address_v4::loopback(), 0});
        port = probe.local_endpoint().port();
    }
    Harness harness("http://127.0.0.1:" + std::to_string(port) + "/notifications");
    harness.context().start();
    TestServer clock(scripted({}));  // only for its wait
    // Twelve failed connections are expected to give the same ten short and two long delays as
    // twelve server errors.
    ASSERT_TRUE(clock.wait_until([&] { return harness.waits().size() >= 12; }));
    harness.context().stop();
    EXPECT_EQ(harness.waits().substr(0, 12), "RRRRRRRRRRLL");
}

TEST(AlertCommands, AnswerNullAndADoubleStartStartsOneTask) {
    TestServer server(scripted({}, held(sse_event("e", "1"))));
    Harness harness(server.url(kEventStreamPath));
    CommandTable table;
    register_alert_commands(table, harness.context());
    // Runtime commands run in place here; the stream task still gets a thread of its own.
    const CommandExecutors inline_executors{[](std::function<void()> task) { task(); },
                                            [](std::function<void()> task) { task(); }};
    auto call = [&](const std::string& name) {
        std::optional<Result<Json>> answer;
        EXPECT_TRUE(table.dispatch(
            name, Json::object(), [&](Result<Json> r) { answer = std::move(r); },
            inline_executors));
        EXPECT_TRUE(answer.has_value()) << name;
        return answer ? std::move(*answer) : Result<Json>(Error{"no answer"});
    };

    auto empty = call("poll_sse_events");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), Json::array());
    // Stopping before anything has started still answers null.
    auto stopped = call("stop_notifications");  // nothing runs yet
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.value(), Json(nullptr));

    // Two starts in a row spawn only one task and make only one connection.
    for (int i = 0; i < 2; ++i) {
        auto started = call("start_notifications");
        ASSERT_TRUE(started.ok());
        EXPECT_EQ(started.value(), Json(nullptr));
    }
    EXPECT_EQ(harness.tasks_spawned(), 1U);
    std::vector<AlertEvent> events;
    ASSERT_TRUE(server.wait_until([&] {
        auto polled = call("poll_sse_events");
        // Each polled record is an object with "name" and "payload" fields, rebuilt here into
        // AlertEvent values.
        for (const auto& record : polled.value()) {
            events.push_back({record.at("name"), record.at("payload")});
        }
        return !events.empty();
    }));
    EXPECT_EQ(server.request_count(), 1U);

    auto stop = call("stop_notifications");
    ASSERT_TRUE(stop.ok());
    EXPECT_EQ(stop.value(), Json(nullptr));
    EXPECT_FALSE(harness.context().running());
}

}  // namespace
}  // namespace tarvine
