/*
 * Tests desktop notifications end to end. Each DesktopNotifications test runs a private session
 * bus with a recording NotificationService on it, drives a DesktopNotifier through an AlertContext
 * event stream or through PageNotifications, then waits on the recorded Notify calls and compares
 * their texts and fixed fields. The PageNotifications tests replace the notifier with a lambda
 * that collects title and body pairs. They check answers and refusals from handle, and then from
 * CommandTable dispatch using inline executors. texts and has_summary turn recorded calls into
 * ordered pairs or a wait predicate.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/alerts/alert_stream.hpp"
#include "tarvine/alerts/desktop_notifier.hpp"
#include "tarvine/alerts/page_notifications.hpp"
#include "support/sse_notification_service.hpp"
#include "support/event_stream_script.hpp"

namespace tarvine {
namespace {

using test::kEventStreamPath;
using test::NotificationService;
using test::NotifyCall;
using test::PrivateSessionBus;
using test::sse_event;
using test::SseReply;
using test::TestServer;
using Json = nlohmann::json;
using Texts = std::vector<std::pair<std::string, std::string>>;

// Keeps the calls' order, so a comparison checks the sequence of notifications as well as their
// texts.
Texts texts(const std::vector<NotifyCall>& calls) {
    Texts out;
    for (const auto& call : calls) {
        out.emplace_back(call.summary, call.body);
    }
    return out;
}

// Serves as a wait predicate and stops at the first match, so repeated summaries make no
// difference.
bool has_summary(const std::vector<NotifyCall>& calls, const std::string& summary) {
    for (const auto& call : calls) {
        if (call.summary == summary) {
            return true;
        }
    }
    return false;
}

// Every test gets a session bus of its own; the notifier under test is the program's default
// one, which finds the session bus the way it does on a desktop.
class DesktopNotifications : public testing::Test {
  protected:
    // The bus is built before the environment is read, so the check passes only when the bus's
    // address is the one published as DBUS_SESSION_BUS_ADDRESS. A missing or different address
    // stops the test before any notifier exists.
    void SetUp() override {
        m_bus = std::make_unique<PrivateSessionBus>();
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(session, nullptr);
        // Guards against ever talking to a real desktop's notification service.
        ASSERT_EQ(std::string(session), m_bus->address());
    }
    // Runs after the test body's locals, such as the service and notifier, are gone, so the bus
    // outlives everything that used it.
    void TearDown() override { m_bus.reset(); }

    std::unique_ptr<PrivateSessionBus> m_bus;
};

TEST_F(DesktopNotifications, APushNotificationRaisesOneNotifyWithItsTexts) {
    NotificationService service(m_bus->address());
    ASSERT_TRUE(service.ready());
    DesktopNotifier notifier;

    // The same event is sent first and ninth to show that identical notifications are not merged.
    const std::string hello = R"({"title":"Hello","body":"World <b>bold</b> & more","icon":"x"})";
    const std::string stream =
        sse_event("push_notification", hello) +
        sse_event("push_notification", R"({"title":"title only"})") +
        sse_event("push_notification", R"({"title":5,"body":"numeric title"})") +
        sse_event("push_notification", R"({"title":"numeric body","body":5})") +
        sse_event("push_notification", R"({"body":"no title"})") +
        sse_event("push_notification", "not json") +
        sse_event("new_articles", R"({"title":"another","body":"event"})") +
        sse_event("push_notification", R"({"title":"","body":""})") +
        sse_event("push_notification", hello) +
        // Calls on one connection arrive in order, so once this one is in, every earlier call
        // that was ever sent has arrived too.
        sse_event("push_notification", "{\"title\":\"last\",\"body\":\"\xC3\xBC \xE2\x9C\x93\"}");
    // The first request gets the whole stream and is then closed. Every later request gets an
    // empty body held open, so after one reconnect the stream stays quiet and the request count
    // settles at 2.
    TestServer server(test::event_stream([&](std::size_t index) {
        return SseReply{200, index == 0 ? stream : "",
                        index == 0 ? SseReply::End::Close : SseReply::End::Hold};
    }));

    // Declared before the context, so the context has stopped its task when they are joined.
    struct Threads {
        std::vector<std::thread> list;
        ~Threads() {
            for (auto& thread : list) {
                thread.join();
            }
        }
    } threads;
    AlertOptions options;
    options.stream_url = server.url(kEventStreamPath);
    options.token = [] { return std::optional<std::string>("tok"); };
    options.notify = notifier.notify_fn();
    // Each task gets its own thread in threads, whose destructor joins them all once the context
    // has stopped.
    options.spawn = [&](std::function<void()> task) { threads.list.emplace_back(std::move(task)); };
    // The three delays are one millisecond each, so the test never waits on them.
    options.delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                      std::chrono::milliseconds(1)};
    AlertContext context(std::move(options));
    context.start();
    ASSERT_TRUE(service.wait_until([](const auto& calls) { return has_summary(calls, "last"); }));
    // A second request shows that the relay reconnected after the first stream closed.
    ASSERT_TRUE(server.wait_until([&] { return server.request_count() == 2; }));
    const auto events = context.poll();
    // Ten events are queued, nine push_notification and one new_articles. Index 5 is the
    // unparsable payload, wrapped as a message, and index 6 is the other event name.
    ASSERT_EQ(events.size(), 10U);  // every event is queued, notified or not
    EXPECT_EQ(events[5].payload, (Json{{"message", "not json"}}));
    EXPECT_EQ(events[6].name, "new_articles");

    const auto calls = service.calls();
    // Only four events reach Notify: both copies of hello, the empty title and body, and last.
    // Title-only, numeric title or body, missing title, non-JSON and new_articles events raise
    // none. Markup and escapes in the body pass through unchanged.
    EXPECT_EQ(texts(calls), (Texts{{"Hello", "World <b>bold</b> & more"},
                                   {"", ""},
                                   {"Hello", "World <b>bold</b> & more"},
                                   {"last", "\xC3\xBC \xE2\x9C\x93"}}));
    // Every Notify call carries the same fixed fields: no icon, actions or hints, a replaces_id of
    // 0 and the default expiry of -1.
    for (const auto& call : calls) {
        EXPECT_EQ(call.app_name, "Tarvine");
        EXPECT_EQ(call.replaces_id, 0U);
        EXPECT_EQ(call.app_icon, "");
        EXPECT_TRUE(call.actions.empty());
        EXPECT_EQ(call.hint_count, 0U);
        EXPECT_EQ(call.expire_timeout, -1);
    }
}

TEST_F(DesktopNotifications, WithoutAServiceNothingFailsAndLaterNotificationsArrive) {
    DesktopNotifier notifier;
    // No service owns the name yet, so this show must neither fail nor be recorded later.
    notifier.show("lost", "no service owns the name yet");
    NotificationService service(m_bus->address());
    ASSERT_TRUE(service.ready());
    // The same notifier, created before the service existed, must still deliver once a service
    // owns the name.
    notifier.show("found", "same notifier, same connection");
    ASSERT_TRUE(service.wait_until([](const auto& calls) { return has_summary(calls, "found"); }));
    EXPECT_EQ(texts(service.calls()), (Texts{{"found", "same notifier, same connection"}}));
}

TEST_F(DesktopNotifications, ThePageCanShowANotification) {
    NotificationService service(m_bus->address());
    ASSERT_TRUE(service.ready());
    DesktopNotifier notifier;
    // The page is given the notifier's function, so a page-level notify travels over the session
    // bus.
    const PageNotifications page(notifier.notify_fn());
    auto shown =
        page.handle("notify", {{"title", "Tarvine"}, {"body", "Notifications are enabled"}});
    ASSERT_TRUE(shown.ok()) << shown.error();
    ASSERT_TRUE(service.wait_until([](const auto& calls) { return !calls.empty(); }));
    EXPECT_EQ(texts(service.calls()), (Texts{{"Tarvine", "Notifications are enabled"}}));
    EXPECT_EQ(service.calls().at(0).app_name, "Tarvine");
}

// A null body counts as empty and extra keys such as icon are ignored. A missing or non-string
// title, a non-string body, or arguments that are not an object are refused. An unknown operation
// is refused with its name.
TEST(PageNotifications, AnswersThePageFacilities) {
    struct Case {
        std::string operation;
        Json args;
        Json result;        // when `error` is empty
        std::string error;  // the refusal text
        Texts shown;
    };
    const Case cases[] = {
        {"is_permission_granted", Json::object(), true, "", {}},
        {"request_permission", Json::object(), "granted", "", {}},
        {"notify", {{"title", "T"}, {"body", "B"}, {"icon", "ignored"}}, nullptr, "", {{"T", "B"}}},
        {"notify", {{"title", "title only"}}, nullptr, "", {{"title only", ""}}},
        {"notify", {{"title", "null body"}, {"body", nullptr}}, nullptr, "", {{"null body", ""}}},
        {"notify", {{"title", ""}, {"body", ""}}, nullptr, "", {{"", ""}}},
        {"notify", {{"body", "no title"}}, nullptr, "notify: title must be a string", {}},
        {"notify", {{"title", 3}}, nullptr, "notify: title must be a string", {}},
        {"notify", {{"title", "T"}, {"body", 3}}, nullptr, "notify: body must be a string", {}},
        {"notify", "T", nullptr, "notify: title must be a string", {}},
        {"close", Json::object(), nullptr, "notification: unknown operation close", {}},
    };
    for (const auto& c : cases) {
        Texts shown;
        // A fresh page per case keeps shown limited to that case's texts.
        const PageNotifications page([&](const std::string& title, const std::string& body) {
            shown.emplace_back(title, body);
        });
        const auto answer = page.handle(c.operation, c.args);
        // The trace covers only the assertions after it, which are the ones that need the case
        // named.
        SCOPED_TRACE(c.operation + " " + c.args.dump());
        if (c.error.empty()) {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ(answer.value(), c.result);
        } else {
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(PageNotifications, FacilitiesDecodeTheirArgumentsAndShow) {
    Texts shown;
    const PageNotifications page([&](const std::string& title, const std::string& body) {
        shown.emplace_back(title, body);
    });
    CommandTable table;
    for (auto& command : page_notification_facilities(page)) {
        table.add(std::move(command));
    }
    // Both executors run the task at once, so the reply callback has already set answer by the
    // time dispatch returns.
    const CommandExecutors inline_executors{[](std::function<void()> task) { task(); },
                                            [](std::function<void()> task) { task(); }};
    auto call = [&](const std::string& name, const Json& args) {
        std::optional<Result<Json>> answer;
        EXPECT_TRUE(table.dispatch(
            name, args, [&](Result<Json> r) { answer = std::move(r); }, inline_executors));
        // A reply that never came becomes an error Result instead of an empty optional.
        return answer ? std::move(*answer) : Result<Json>(Error{"no answer"});
    };
    EXPECT_EQ(call("shell.notification_permission", Json::object()).value(), Json(true));
    EXPECT_EQ(call("shell.request_notification_permission", Json::object()).value(),
              Json("granted"));
    EXPECT_EQ(
        call("shell.notify", {{"title", "Tarvine"}, {"body", "Notifications are enabled"}}).value(),
        Json(nullptr));
    const auto refused = call("shell.notify", {{"body", "no title"}});
    ASSERT_FALSE(refused.ok());
    // This refusal comes from the table's required-key check, not from the page's
    // title-must-be-a-string text. Because it was refused, shown still holds only the one accepted
    // notification.
    EXPECT_EQ(refused.error(), "command shell.notify missing required key title");
    EXPECT_EQ(shown, (Texts{{"Tarvine", "Notifications are enabled"}}));
}

}  // namespace
}  // namespace tarvine
