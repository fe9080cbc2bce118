/*
 * Tests CommandTable in four areas. The first is decoding arguments against their declared types,
 * in declared order, before a command body runs, with exact error texts. The second is that
 * unknown names go unhandled, and the third is that answer_text splices pre-encoded JSON. The last
 * is how dispatch routes a command by its RunsOn. A Runtime body goes to the bounded executor and
 * its reply is posted to the main-thread executor; FakeMainLoop stands in for that main loop. An
 * OpenEnded body goes to its own executor when one is given, and exceptions from any body become
 * "internal error" answers.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/command_table/encoded_answer.hpp"

namespace tarvine {
namespace {

// Declares count as an I32, label as an OptionalString and req as a Record with a validator that
// refuses anything but an object. The body fails when label is "fail" and otherwise echoes count.
Command probe_command(RunsOn runs_on = RunsOn::MainThread) {
    return Command{"probe",
                   {{"count", ArgType::I32},
                    {"label", ArgType::OptionalString},
                    {"req", ArgType::Record,
                     [](const Json& v) -> std::optional<std::string> {
                         if (!v.is_object()) {
                             return "expected struct ApiRequest";
                         }
                         return std::nullopt;
                     }}},
                   runs_on,
                   [](const Json& args) -> Result<Json> {
                       // value() gives null when label is absent, so a missing label never
                       // compares equal to "fail".
                       if (args.value("label", Json()) == "fail") {
                           return Error{"probe: failed as asked"};
                       }
                       return Json{{"echo", args.at("count")}};
                   }};
}

TEST(CommandTable, DecodesArgumentsBeforeAnyCodeRuns) {
    struct Case {
        Json args;
        std::string refusal;  // empty: accepted
    };
    // -2147483648 is INT32_MIN and is accepted. 2147483648 and -2147483649 lie one past either end
    // and are refused as invalid values. A null label counts as absent, and an array of arguments
    // is read as having no keys, so count is reported missing first.
    const Case cases[] = {
        {{{"count", 1}, {"req", Json::object()}}, ""},
        {{{"count", 1}, {"label", nullptr}, {"req", Json::object()}}, ""},
        {{{"count", 1}, {"label", "x"}, {"req", Json::object()}}, ""},
        {{{"count", -2147483648LL}, {"req", Json::object()}}, ""},
        {{{"req", Json::object()}}, "command probe missing required key count"},
        {{{"count", nullptr}, {"req", Json::object()}},
         "invalid args `count` for command `probe`: invalid type: null, expected i32"},
        {{{"count", 3.5}, {"req", Json::object()}},
         "invalid args `count` for command `probe`: invalid type: floating point `3.5`, expected "
         "i32"},
        {{{"count", "5"}, {"req", Json::object()}},
         "invalid args `count` for command `probe`: invalid type: string \"5\", expected i32"},
        {{{"count", 2147483648LL}, {"req", Json::object()}},
         "invalid args `count` for command `probe`: invalid value: integer `2147483648`, expected "
         "i32"},
        {{{"count", -2147483649LL}, {"req", Json::object()}},
         "invalid args `count` for command `probe`: invalid value: integer `-2147483649`, expected "
         "i32"},
        {{{"count", 1}, {"label", 7}, {"req", Json::object()}},
         "invalid args `label` for command `probe`: invalid type: integer `7`, expected a string"},
        {{{"count", 1}, {"req", "text"}},
         "invalid args `req` for command `probe`: expected struct ApiRequest"},
        {{{"count", 1}}, "command probe missing required key req"},
        {Json::array(), "command probe missing required key count"},
        // Arguments are decoded in declared order: the first problem is the one reported.
        {{{"count", "x"}, {"label", 7}},
         "invalid args `count` for command `probe`: invalid type: string \"x\", expected i32"},
    };
    CommandTable table;
    table.add(probe_command());
    for (const auto& c : cases) {
        std::optional<Result<Json>> answer;
        // With empty executors a MainThread command answers before dispatch returns, which is why
        // the answer is asserted right away.
        const bool handled =
            table.dispatch("probe", c.args, [&](Result<Json> r) { answer = std::move(r); }, {});
        ASSERT_TRUE(handled);
        ASSERT_TRUE(answer.has_value()) << c.args.dump();
        if (c.refusal.empty()) {
            EXPECT_TRUE(answer->ok()) << c.args.dump() << ": " << answer->error();
        } else {
            ASSERT_FALSE(answer->ok()) << c.args.dump();
            EXPECT_EQ(answer->error(), c.refusal);
        }
    }
}

TEST(CommandTable, UnknownNamesAreNotHandledAndTheReplyIsUntouched) {
    CommandTable table;
    table.add(probe_command());
    bool replied = false;
    // Lookup is exact and case-sensitive, so "Probe" and "probe2" are unhandled. The reply
    // callback is never called, which leaves the caller to answer with not_found_text itself.
    EXPECT_FALSE(
        table.dispatch("Probe", Json::object(), [&](Result<Json>) { replied = true; }, {}));
    EXPECT_FALSE(
        table.dispatch("probe2", Json::object(), [&](Result<Json>) { replied = true; }, {}));
    EXPECT_FALSE(replied);
    EXPECT_EQ(not_found_text("nope"), "Command nope not found");
    EXPECT_EQ(not_allowed_text("nope"), "Command nope not allowed by ACL");
}

// A main loop stand-in: tasks posted to it run on the thread that drains it.
class FakeMainLoop {
  public:
    // Tasks are queued under the lock and one waiting run_one is woken.
    void post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        m_ready.notify_one();
    }
    // Blocks until a task exists, then takes it out under the lock and runs it unlocked, so a task
    // that posts another task cannot deadlock on the mutex.
    void run_one() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_tasks.empty(); });
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
};

// The text the caller receives: a pre-encoded answer goes in as it is, text and all, while any
// other value (a binary one of another subtype included) and an error are written as JSON.
TEST(AnswerText, SplicesPreEncodedTextAndWritesEverythingElse) {
    // The bytes of this record must reappear verbatim inside the ok wrapper, not re-serialized.
    const std::string record = R"({"status":200,"body":[104,105]})";
    struct Case {
        const char* name;
        Result<Json> result;
        std::string expected;
    };
    // A binary value whose subtype is not kPreEncodedJsonSubtype is written as an ordinary JSON
    // binary object with its bytes and subtype, not spliced.
    Case cases[] = {
        {"pre-encoded", pre_encoded_json({record.begin(), record.end()}),
         "{\"ok\":" + record + "}"},
        {"plain value", Json{{"status", 200}}, R"({"ok":{"status":200}})"},
        {"null", Json(nullptr), R"({"ok":null})"},
        {"other binary", Json::binary({'{', '}'}, kPreEncodedJsonSubtype + 1),
         R"({"ok":{"bytes":[123,125],"subtype":1246973775}})"},
        {"error", Error{"send: \"x\" failed"}, R"({"error":"send: \"x\" failed"})"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(answer_text(c.result), c.expected) << c.name;
    }
}

TEST(CommandTable, RuntimeCommandsRunOffTheMainThreadAndReplyOnIt) {
    CommandTable table;
    table.add(probe_command(RunsOn::Runtime));
    FakeMainLoop main_loop;
    std::vector<std::thread> workers;
    std::thread::id body_thread;
    // The first executor starts one thread per task for command bodies. The second posts replies
    // to the fake main loop.
    CommandExecutors executors{
        [&](std::function<void()> task) { workers.emplace_back(std::move(task)); },
        [&](std::function<void()> task) { main_loop.post(std::move(task)); }};

    std::optional<Result<Json>> ok_answer;
    std::optional<Result<Json>> error_answer;
    std::thread::id reply_thread;
    table.dispatch(
        "probe", {{"count", 4}, {"req", Json::object()}},
        [&](Result<Json> r) {
            ok_answer = std::move(r);
            reply_thread = std::this_thread::get_id();
        },
        executors);
    table.dispatch(
        "probe", {{"count", 1}, {"label", "fail"}, {"req", Json::object()}},
        [&](Result<Json> r) { error_answer = std::move(r); }, executors);
    // The reply waits in the main loop's queue, so it stays unanswered until run_one, however fast
    // the worker is.
    EXPECT_FALSE(ok_answer.has_value());  // nothing answered before the task finished
    // One run_one for each of the two posted replies. Which reply comes first depends on worker
    // timing, but both get run.
    main_loop.run_one();
    main_loop.run_one();
    for (auto& w : workers) {
        w.join();
    }
    ASSERT_TRUE(ok_answer && ok_answer->ok());
    EXPECT_EQ(ok_answer->value(), (Json{{"echo", 4}}));
    // The reply ran on the test thread because that thread drains the main loop.
    EXPECT_EQ(reply_thread, std::this_thread::get_id());
    ASSERT_TRUE(error_answer && !error_answer->ok());
    EXPECT_EQ(error_answer->error(), "probe: failed as asked");
}

// Commands without a time-out (downloads, the health monitor's wait) get their own executor, so
// however many of them hang, bounded commands such as `api_request` still find a thread.
TEST(CommandTable, OpenEndedCommandsRunApartFromBoundedOnes) {
    CommandTable table;
    // The same probe command renamed to "hang" and marked OpenEnded, so the two differ only in
    // RunsOn.
    Command open_ended = probe_command(RunsOn::OpenEnded);
    open_ended.name = "hang";
    table.add(open_ended);
    table.add(probe_command(RunsOn::Runtime));
    std::size_t bounded_tasks = 0;
    std::size_t open_ended_tasks = 0;
    const auto dispatch_both = [&](const CommandExecutors& executors) {
        for (const char* name : {"hang", "probe"}) {
            table.dispatch(
                name, {{"count", 1}, {"req", Json::object()}}, [](Result<Json>) {}, executors);
        }
    };
    // The third executor is run_open_ended. The bounded one only counts tasks and never runs them,
    // so no reply is ever posted to the no-op main-thread executor.
    CommandExecutors executors{[&](std::function<void()>) { ++bounded_tasks; },
                               [](std::function<void()>) {},
                               [&](std::function<void()>) { ++open_ended_tasks; }};
    dispatch_both(executors);
    EXPECT_EQ(bounded_tasks, 1U);
    EXPECT_EQ(open_ended_tasks, 1U);

    // Without an executor of their own they share the bounded one, as before.
    executors.run_open_ended = nullptr;
    dispatch_both(executors);
    EXPECT_EQ(bounded_tasks, 3U);
    EXPECT_EQ(open_ended_tasks, 1U);
}

// A command body that throws (an allocation that fails on a huge answer, a library's exception)
// must still answer its call, as an error; on a worker thread an escaping exception would end the
// whole program.
TEST(CommandTable, AnExceptionEscapingACommandIsAnsweredAsAnError) {
    struct Case {
        RunsOn runs_on;
        std::function<void()> thrower;
        std::string error;
    };
    // An exception derived from std::exception reports its what() text. A thrown int has no
    // message and is answered as "unknown exception".
    const Case cases[] = {
        {RunsOn::Runtime, [] { throw std::runtime_error("disk on fire"); },
         "internal error: disk on fire"},
        {RunsOn::Runtime, [] { throw 42; }, "internal error: unknown exception"},
        {RunsOn::MainThread, [] { throw std::length_error("too long"); },
         "internal error: too long"},
    };
    for (const Case& c : cases) {
        CommandTable table;
        // Capturing c by reference is fine because the table is rebuilt inside each iteration and
        // does not outlive c.
        table.add(Command{"boom", {}, c.runs_on, [&c](const Json&) -> Result<Json> {
                              c.thrower();
                              return Json();
                          }});
        FakeMainLoop main_loop;
        std::vector<std::thread> workers;
        CommandExecutors executors{
            [&](std::function<void()> task) { workers.emplace_back(std::move(task)); },
            [&](std::function<void()> task) { main_loop.post(std::move(task)); }};
        std::optional<Result<Json>> answer;
        ASSERT_TRUE(table.dispatch(
            "boom", Json::object(), [&](Result<Json> r) { answer = std::move(r); }, executors));
        // Only a Runtime command posts its reply to the main loop. A MainThread command has
        // already answered inline, and run_one would then wait forever on an empty queue.
        if (c.runs_on == RunsOn::Runtime) {
            main_loop.run_one();
        }
        // The workers are joined before the answer is checked, so no thread is still running when
        // the loop's locals are destroyed.
        for (auto& w : workers) {
            w.join();
        }
        ASSERT_TRUE(answer.has_value()) << c.error;
        ASSERT_FALSE(answer->ok()) << c.error;
        EXPECT_EQ(answer->error(), c.error);
    }
}

}  // namespace
}  // namespace tarvine
