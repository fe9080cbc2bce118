/*
 * Tests the shell's application layer: page dispatch of commands under an origin capability, the
 * built-in shell facilities, deep-link forwarding from argv, window-geometry storage,
 * desktop-entry and URL-scheme registration, the OS description and process exit statuses. A
 * Threads helper replaces the pool and main-loop executors with queues. Each test can then check
 * where a command's work and its answer were posted, and drain them in order. Dispatch tests share
 * one capability and a two-command table, and build_facility_table supplies the shell.* commands.
 * Filesystem tests use a per-test temporary directory fixture that is removed before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include <unistd.h>

#include "tarvine/app/commands.hpp"
#include "tarvine/app/deep_links.hpp"
#include "tarvine/app/desktop_entry.hpp"
#include "tarvine/app/facilities.hpp"
#include "tarvine/app/os_info.hpp"
#include "tarvine/app/page_dispatch.hpp"
#include "tarvine/app/window_state.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;

// Queues standing in for the runtime's pool and the main loop, so a test can see which side
// each piece of work runs on.
struct Threads {
    // Work posted to the pool executor; nothing runs until drain is called on this queue.
    std::deque<std::function<void()>> pool;
    std::deque<std::function<void()>> main;
    // Builds the executor pair with the pool sink first and the main-loop sink second; both
    // lambdas capture this, so the Threads object must outlive every dispatch that uses them.
    CommandExecutors executors() {
        return {[this](std::function<void()> t) { pool.push_back(std::move(t)); },
                [this](std::function<void()> t) { main.push_back(std::move(t)); }};
    }
    // Runs tasks front to back until the queue is empty; the loop rechecks emptiness on every
    // pass, so a task that posts to the same queue is also run by this drain.
    static void drain(std::deque<std::function<void()>>& queue) {
        while (!queue.empty()) {
            // The task is moved out and popped before it runs, so a task that pushes onto this
            // queue cannot invalidate the function being called.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }
};

Capability test_capability() {
    Capability capability;
    capability.origins = {"http://localhost:39871", "https://tarvine.app"};
    capability.http_hosts_any_port = {"localhost", "127.0.0.1"};
    return capability;
}

// One main-thread command without arguments and one runtime command that takes a record named req;
// the latter fails with send: refused when req is the string fail, so tests can see both outcomes
// and their order.
CommandTable test_commands() {
    CommandTable table;
    table.add({"get_stored_theme", {}, RunsOn::MainThread, [](const Json&) -> Result<Json> {
                   return Json("dark");
               }});
    table.add({"api_request",
               {{"req", ArgType::Record, nullptr}},
               RunsOn::Runtime,
               [](const Json& args) -> Result<Json> {
                   if (args.at("req") == "fail") {
                       return Error{"send: refused"};
                   }
                   return Json{{"status", 200}};
               }});
    return table;
}

// The helper takes the page address first, but the CallSource fields take the claimed origin
// before the page address, hence the swapped order in the braces.
CallSource top(const char* address, const char* claimed) {
    return {FrameKind::Top, claimed, address};
}

// Membership is by exact name: a name one letter short is not recognised.
TEST(PageDispatch, KnowsTheProgramsCommandsByExactName) {
    EXPECT_TRUE(is_app_command("poll_sse_events"));
    EXPECT_FALSE(is_app_command("poll_sse_event"));
}

// Every case here answers synchronously and leaves the pool empty, because the caller checks run
// before any lookup; the one runtime command in the cases is refused before it could be queued.
TEST(PageDispatch, ChecksTheCallerBeforeAnyTable) {
    const CommandTable commands = test_commands();
    // An empty Facilities still yields the shell.* names, and shell.app_version answers without
    // any supplied facility.
    const CommandTable facilities = build_facility_table({});
    Threads threads;
    const PageDispatch dispatch(test_capability(), commands, facilities, threads.executors());

    struct Case {
        CallSource source;
        const char* command;
        Json args;
        std::string expected;  // "ok:<json>" or the refusal text
    };
    // The refusals show the order of checks: frame kind and origin first, then whether the name is
    // permitted at all, then whether a table registers it, and argument decoding last.
    const Case cases[] = {
        {top("http://localhost:39871/inbox", "http://localhost:39871"),
         "get_stored_theme",
         {},
         "ok:\"dark\""},
        {top("http://127.0.0.1:4000/", "http://127.0.0.1:4000"),
         "get_stored_theme",
         {},
         "ok:\"dark\""},
        {top("https://tarvine.app/x", "https://tarvine.app"),
         "shell.app_version",
         {},
         "ok:\"0.17.1\""},
        // Not in any permission: refused as not allowed, never as not found.
        {top("http://localhost:39871/", "http://localhost:39871"),
         "launch_rockets",
         {},
         "Command launch_rockets not allowed by ACL"},
        {top("http://localhost:39871/", "http://localhost:39871"),
         "shell.unknown",
         {},
         "Command shell.unknown not allowed by ACL"},
        // Permitted but registered by nobody yet.
        {top("http://localhost:39871/", "http://localhost:39871"),
         "poll_sse_events",
         {},
         "Command poll_sse_events not found"},
        // An embedded frame, even of an allowed origin.
        {{FrameKind::Embedded, "http://localhost:39871", "http://localhost:39871/"},
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        // A top document outside the capability, an embed host included.
        {top("https://player.vimeo.com/video/1", "https://player.vimeo.com"),
         "api_request",
         {{"req", Json::object()}},
         "Command api_request not allowed by ACL"},
        {top("https://tarvine.app.evil.example/", "https://tarvine.app.evil.example"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        // The claimed origin must be the one the view shows: a document that has since been
        // navigated away from, in either direction.
        {top("http://localhost:39871/", "https://player.vimeo.com"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        {top("https://player.vimeo.com/", "http://localhost:39871"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        {top("about:blank", "null"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        // Remote bytes the relays serve under the program's origin never reach a command,
        // whether the view shows them, the bridge script sits in them, or both.
        {top("http://localhost:39871/_image/aHR0cHM6Ly9ldmlsLmV4YW1wbGUveA",
             "http://localhost:39871/_image/aHR0cHM6Ly9ldmlsLmV4YW1wbGUveA"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        {top("http://127.0.0.1:39871/unfurl/x?y#z", "http://127.0.0.1:39871/unfurl/x?y#z"),
         "shell.app_version",
         {},
         "Command shell.app_version not allowed by ACL"},
        {top("http://localhost:39871/", "http://localhost:39871/unfurl/x"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        {top("http://localhost:39871/_image/x", "http://localhost:39871/"),
         "get_stored_theme",
         {},
         "Command get_stored_theme not allowed by ACL"},
        // Paths that merely resemble the relays' are the program's own pages.
        {top("http://localhost:39871/_images/x", "http://localhost:39871/inbox"),
         "get_stored_theme",
         {},
         "ok:\"dark\""},
        // Decoding still applies after the checks.
        {top("http://localhost:39871/", "http://localhost:39871"),
         "shell.open_url",
         {},
         "command shell.open_url missing required key url"},
    };
    // answer stays empty if the dispatcher never calls back, and the ASSERT then reports that
    // command.
    for (const auto& c : cases) {
        std::optional<Result<Json>> answer;
        dispatch.handle(c.source, c.command, c.args,
                        [&](Result<Json> r) { answer = std::move(r); });
        EXPECT_TRUE(threads.pool.empty()) << c.command;
        ASSERT_TRUE(answer.has_value()) << c.command;
        // Flattens success and failure into one comparable string, using the same ok: prefix as
        // the expected values.
        const std::string got = answer->ok() ? "ok:" + answer->value().dump() : answer->error();
        EXPECT_EQ(got, c.expected) << c.command << " from " << c.source.page_address;
    }
}

// bridge_serves decides from the address alone whether a document gets the page bridge. Relay
// paths are refused only as /_image/ or /unfurl/ prefixes of the path, so /_image itself, a nested
// /a/_image and relay-looking text in the query or fragment still count as the program's pages.
// Other schemes, the empty string and a backslash-separated path are refused, as are relay paths
// on the other allowed origins.
TEST(PageDispatch, BridgeServesNoRelayedDocument) {
    struct Case {
        const char* address;
        bool served;
    };
    const Case cases[] = {
        {"http://localhost:39871/", true},
        {"http://localhost:39871", true},
        {"http://localhost:39871/inbox?next=/_image/x#/unfurl/y", true},
        {"http://localhost:39871/_image", true},
        {"http://localhost:39871/a/_image/x", true},
        {"http://localhost:39871/_image/", false},
        {"http://localhost:39871/_image/aHR0cHM6Ly9ldmlsLmV4YW1wbGUvYS5zdmc", false},
        {"http://localhost:39871/unfurl/https%3A%2F%2Fevil.example%2F", false},
        {"http://localhost:39871\\_image\\x", false},
        {"http://127.0.0.1:8080/unfurl/x", false},
        {"https://tarvine.app/unfurl/x", false},
        {"https://player.vimeo.com/", false},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"file:///_image/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge_serves(test_capability(), c.address), c.served) << c.address;
    }
}

// A runtime command posts its work to the pool and its answer back to the main loop, so neither
// drain alone shows the results, and the answers arrive in the order the calls were made.
TEST(PageDispatch, RuntimeCommandsAnswerLaterOnTheMainThread) {
    const CommandTable commands = test_commands();
    const CommandTable facilities = build_facility_table({});
    Threads threads;
    const PageDispatch dispatch(test_capability(), commands, facilities, threads.executors());
    const CallSource page = top("http://localhost:39871/", "http://localhost:39871");

    std::vector<std::string> answers;
    const auto record = [&](Result<Json> r) {
        answers.push_back(r.ok() ? r.value().dump() : r.error());
    };
    // Both calls return before any answer, leaving two tasks queued in the pool.
    dispatch.handle(page, "api_request", {{"req", "fail"}}, record);
    dispatch.handle(page, "api_request", {{"req", Json::object()}}, record);
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(threads.pool.size(), 2U);

    // The pool finishes the work; the answers wait for the main loop.
    Threads::drain(threads.pool);
    EXPECT_TRUE(answers.empty());
    // Only the main-loop drain delivers the callbacks, failure first and then the status record,
    // matching call order.
    Threads::drain(threads.main);
    EXPECT_EQ(answers, (std::vector<std::string>{"send: refused", "{\"status\":200}"}));
}

// shell.current_links answers null while the list is empty and the list itself otherwise.
// shell.open_url answers null on success and prefixes every error with open:. In these cases only
// http or https addresses with a host and mailto addresses reach the supplied opener, and the
// opener's own error is passed through after the prefix.
TEST(Facilities, OpenerAndLinksAnswerThePage) {
    std::vector<std::string> opened;
    std::vector<std::string> links;
    Facilities given;
    // The getter captures links by reference, so assigning to the vector later changes what the
    // command answers.
    given.current_links = [&] { return links; };
    given.open_url = [&](const std::string& url) -> Result<Unit> {
        if (url.find("refuse") != std::string::npos) {
            return Error{"no handler"};
        }
        opened.push_back(url);
        return Unit{};
    };
    const CommandTable facilities = build_facility_table(std::move(given));
    Threads threads;
    // Runs one facility command to completion by draining the pool and then the main loop, and
    // flattens the answer; answer is dereferenced after the drains, relying on the callback having
    // run by then.
    const auto call = [&](const char* name, Json args) {
        std::optional<Result<Json>> answer;
        facilities.dispatch(
            name, args, [&](Result<Json> r) { answer = std::move(r); }, threads.executors());
        Threads::drain(threads.pool);
        Threads::drain(threads.main);
        return answer->ok() ? answer->value().dump() : answer->error();
    };

    // An empty link list answers null rather than an empty array.
    EXPECT_EQ(call("shell.current_links", {}), "null");
    links = {"tarvine://auth?token=t"};
    EXPECT_EQ(call("shell.current_links", {}), "[\"tarvine://auth?token=t\"]");

    struct Case {
        const char* url;
        std::string answer;
    };
    const Case cases[] = {
        {"https://example.com/article", "null"},
        {"http://localhost:39871/inbox", "null"},
        {"mailto:someone@example.com", "null"},
        {"https://refuse.example/", "open: no handler"},
        {"file:///etc/passwd", "open: address not allowed: file:///etc/passwd"},
        {"javascript:alert(1)", "open: address not allowed: javascript:alert(1)"},
        {"tarvine://auth", "open: address not allowed: tarvine://auth"},
        {"https://", "open: address not allowed: https://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("shell.open_url", {{"url", c.url}}), c.answer) << c.url;
    }
    // Refused addresses and the opener's own refusal leave no entry, so only the three accepted
    // addresses were opened, in case order.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/article",
                                                "http://localhost:39871/inbox",
                                                "mailto:someone@example.com"}));
}

// Updater commands run on the pool and window-state commands on the main thread. A facility left
// unset answers "<name>: not available" instead of failing to dispatch, and errors from the
// supplied callbacks come back unchanged.
TEST(Facilities, UpdaterAndWindowStateAnswerThePage) {
    int saves = 0;
    Facilities given;
    given.update_check = []() -> Result<Json> { return Json{{"version", "0.18.0"}}; };
    given.update_install = []() -> Result<Json> { return Error{"update: signature: bad"}; };
    given.save_window_state = [&]() -> Result<Unit> {
        ++saves;
        return Unit{};
    };
    given.restore_window_state = []() -> Result<Unit> { return Error{"window state: gone"}; };
    const CommandTable facilities = build_facility_table(std::move(given));
    // Built from an empty Facilities, yet dispatch still accepts every name here, as the ASSERT on
    // its return value shows.
    const CommandTable missing = build_facility_table({});

    Threads threads;
    struct Case {
        const CommandTable& table;
        const char* name;
        bool on_pool;  // the updater reaches the network: never on the main thread
        std::string answer;
    };
    const Case cases[] = {
        {facilities, "shell.update_check", true, R"({"version":"0.18.0"})"},
        {facilities, "shell.update_install", true, "update: signature: bad"},
        {facilities, "shell.save_window_state", false, "null"},
        {facilities, "shell.restore_window_state", false, "window state: gone"},
        {missing, "shell.update_check", true, "shell.update_check: not available"},
        {missing, "shell.save_window_state", false, "shell.save_window_state: not available"},
    };
    for (const auto& c : cases) {
        std::optional<Result<Json>> answer;
        // dispatch returns true for a registered name, even when no facility stands behind it.
        ASSERT_TRUE(c.table.dispatch(
            c.name, Json::object(), [&](Result<Json> r) { answer = std::move(r); },
            threads.executors()));
        // Checked before draining: exactly one pool task for an updater command and none for a
        // window-state command.
        EXPECT_EQ(threads.pool.size(), c.on_pool ? 1U : 0U) << c.name;
        Threads::drain(threads.pool);
        Threads::drain(threads.main);
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(answer->ok() ? answer->value().dump() : answer->error(), c.answer) << c.name;
    }
    // Only the successful save reached the callback; the save on the table without facilities
    // never did.
    EXPECT_EQ(saves, 1);
}

TEST(DeepLinks, ForwardsExactlyOneLinkInTheProgramsScheme) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {{"/usr/bin/tarvine", "tarvine://auth/callback?token=abc"},
         "tarvine://auth/callback?token=abc"},
        {{"/usr/bin/tarvine", "TARVINE://Auth"}, "tarvine://Auth"},
        {{"/usr/bin/tarvine", " tarvine:open?x=1 "}, "tarvine:open?x=1"},
        {{"/usr/bin/tarvine"}, std::nullopt},
        {{}, std::nullopt},
        {{"/usr/bin/tarvine", "tarvine://a", "tarvine://b"}, std::nullopt},
        {{"/usr/bin/tarvine", "https://tarvine.app/"}, std::nullopt},
        {{"/usr/bin/tarvine", "tarvinex://a"}, std::nullopt},
        {{"/usr/bin/tarvine", "--verbose"}, std::nullopt},
        {{"/usr/bin/tarvine", "relative/path"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the case by its first argument, or by (none) when argv has no second element.
        EXPECT_EQ(scheme_link_from_args(c.argv), c.link)
            << (c.argv.size() > 1 ? c.argv[1] : "(none)");
    }

    // The current links are replaced by a forwarded link and kept when nothing is forwarded.
    DeepLinks links;
    // accept_launch returns the forwarded link and makes it the only current link.
    EXPECT_EQ(links.accept_launch({"tarvine", "tarvine://first"}), "tarvine://first");
    // A non-scheme argument forwards nothing and leaves the current links untouched.
    EXPECT_EQ(links.accept_launch({"tarvine", "https://example.com"}), std::nullopt);
    EXPECT_EQ(links.current(), std::vector<std::string>{"tarvine://first"});
    EXPECT_EQ(links.accept_launch({"tarvine", "tarvine://second"}), "tarvine://second");
    EXPECT_EQ(links.current(), std::vector<std::string>{"tarvine://second"});
}

// Each test gets a directory named from the process id and the test name, so concurrent runs and
// different tests do not share one. SetUp removes it but does not create it, leaving creation to
// the code under test.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tarvine-app-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Reads the whole file as bytes; a missing file gives an empty string because the stream
    // simply fails.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
};

using WindowState = TempDir;

// parse_window_state returns geometry only for the named window, and only with all five fields
// present, integer coordinates, a nonzero width and a width that fits its range. Negative
// coordinates are kept, and malformed or truncated JSON yields nullopt rather than an error.
TEST_F(WindowState, ParsesOnlyCompleteEntries) {
    struct Case {
        const char* document;
        std::optional<WindowGeometry> expected;
    };
    const Case cases[] = {
        {R"({"main":{"x":10,"y":-20,"width":1200,"height":800,"maximized":true}})",
         WindowGeometry{10, -20, 1200, 800, true}},
        {R"({"other":{"x":1,"y":1,"width":1,"height":1,"maximized":false}})", std::nullopt},
        {R"({"main":{"x":1,"y":1,"width":0,"height":800,"maximized":false}})", std::nullopt},
        {R"({"main":{"x":1,"y":1,"width":900,"height":800}})", std::nullopt},
        {R"({"main":{"x":1.5,"y":1,"width":900,"height":800,"maximized":false}})", std::nullopt},
        {R"({"main":{"x":1,"y":1,"width":9999999999,"height":800,"maximized":false}})",
         std::nullopt},
        {R"({"main":[]})", std::nullopt},
        {"[]", std::nullopt},
        {"", std::nullopt},
        {"{\"main\":", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_window_state(c.document, "main"), c.expected) << c.document;
    }
}

// save_window_state returns an empty string on success and merges into the existing file. Other
// windows' entries survive, while a file that does not parse is replaced instead of blocking the
// save.
TEST_F(WindowState, SaveKeepsOtherWindowsAndReplacesACorruptFile) {
    const WindowGeometry first{5, 6, 1000, 800, false};
    const WindowGeometry second{0, 0, 1440, 900, true};
    ASSERT_EQ(save_window_state(dir, "main", first), "");
    EXPECT_EQ(load_window_state(dir, "main"), first);

    // Leaves only another window in the file, so the next save must add main beside it.
    std::ofstream(window_state_path(dir))
        << R"({"aux":{"x":1,"y":2,"width":3,"height":4,"maximized":false}})";
    ASSERT_EQ(save_window_state(dir, "main", second), "");
    EXPECT_EQ(load_window_state(dir, "main"), second);
    EXPECT_EQ(load_window_state(dir, "aux"), (WindowGeometry{1, 2, 3, 4, false}));

    // A corrupt file reads as no geometry, and the following save starts a fresh document.
    std::ofstream(window_state_path(dir)) << "garbage";
    EXPECT_EQ(load_window_state(dir, "main"), std::nullopt);
    ASSERT_EQ(save_window_state(dir, "main", first), "");
    EXPECT_EQ(load_window_state(dir, "main"), first);
    EXPECT_EQ(window_state_path(dir).filename(), ".window-state.json");
}

// Expected entry values shared by the desktop tests: display name, the Exec line with the quoted
// path and the %u placeholder, and the scheme's MIME type.
const SchemeHandlerEntry kEntry{"Tarvine", "\"/opt/tarvine/tarvine\" %u",
                                "x-scheme-handler/tarvine"};

// With no existing file a full entry is written, and a matching entry comes back byte for byte.
// Otherwise only the [Desktop Entry] group is edited: Exec is replaced and the scheme type is
// appended to MimeType with a closing semicolon. Missing keys are added at the end of that group,
// before the blank line and any later group, and comments, Name and later groups stay as they
// were.
TEST(DesktopEntry, CreatesOrUpdatesTheHandlerEntry) {
    struct Case {
        const char* name;
        std::optional<std::string> existing;
        std::string expected;
    };
    const Case cases[] = {
        {"new file", std::nullopt,
         "[Desktop Entry]\nType=Application\nName=Tarvine\nExec=\"/opt/tarvine/tarvine\" %u\n"
         "Terminal=false\nMimeType=x-scheme-handler/tarvine;\nNoDisplay=true\n"},
        {"up to date",
         "[Desktop Entry]\nName=Tarvine\nExec=\"/opt/tarvine/tarvine\" %u\n"
         "MimeType=x-scheme-handler/tarvine;\n",
         "[Desktop Entry]\nName=Tarvine\nExec=\"/opt/tarvine/tarvine\" %u\n"
         "MimeType=x-scheme-handler/tarvine;\n"},
        {"moved program and other types kept",
         "# mine\n[Desktop Entry]\nName=Old\nExec=/old/tarvine %u\n"
         "MimeType=text/html;x-scheme-handler/other\n\n[Desktop Action x]\nExec=/x\n",
         "# mine\n[Desktop Entry]\nName=Old\nExec=\"/opt/tarvine/tarvine\" %u\n"
         "MimeType=text/html;x-scheme-handler/other;x-scheme-handler/tarvine;\n\n"
         "[Desktop Action x]\nExec=/x\n"},
        {"keys missing from the group", "[Desktop Entry]\nName=Tarvine\n\n[Other]\nMimeType=a/b;\n",
         "[Desktop Entry]\nName=Tarvine\nExec=\"/opt/tarvine/tarvine\" %u\n"
         "MimeType=x-scheme-handler/tarvine;\n\n[Other]\nMimeType=a/b;\n"},
    };
    for (const auto& c : cases) {
        auto text = desktop_entry_text(c.existing, kEntry);
        ASSERT_TRUE(text.ok()) << c.name << ": " << text.error();
        EXPECT_EQ(text.value(), c.expected) << c.name;
    }
    // Text without a [Desktop Entry] group, with only another group, with a line lacking =, or
    // with an unclosed header is refused rather than rewritten.
    for (const char* broken : {"Name=Tarvine\n", "[Other]\nName=x\n",
                               "[Desktop Entry]\nno equals\n", "[Desktop Entry\nName=x\n"}) {
        EXPECT_FALSE(desktop_entry_text(std::string(broken), kEntry).ok()) << broken;
    }
}

// The path is wrapped in double quotes and followed by %u. Inside the quotes, $, a double quote
// and a backtick each get a backslash, and then every backslash is doubled again. So $x becomes
// \\$x and the single backslash in tar\vine becomes four, while the space needs nothing.
TEST(DesktopEntry, ExecLineQuotesThePath) {
    EXPECT_EQ(desktop_exec_line("/opt/tarvine/tarvine"), "\"/opt/tarvine/tarvine\" %u");
    EXPECT_EQ(desktop_exec_line("/home/a b/$x\"`/tar\\vine"),
              "\"/home/a b/\\\\$x\\\\\"\\\\`/tar\\\\\\\\vine\" %u");
    // Here the program's base name tarvine gives the file name tarvine-handler.desktop.
    EXPECT_EQ(desktop_entry_file_name("/opt/tarvine/tarvine"), "tarvine-handler.desktop");
}

using SchemeRegistration = TempDir;

// Registration writes the entry file first and only then runs the desktop tools, the database
// update before the default-handler call. The fake runner records each argv and returns status 3
// at index fail_at, where -1 matches no call.
TEST_F(SchemeRegistration, WritesTheEntryThenAsksTheDesktopTools) {
    std::vector<std::vector<std::string>> ran;
    int fail_at = -1;
    const ProgramRunner runner = [&](const std::vector<std::string>& argv) {
        ran.push_back(argv);
        return static_cast<int>(ran.size()) - 1 == fail_at ? 3 : 0;
    };
    const fs::path apps = dir / "applications";
    // The applications directory does not exist yet, so registration must create it before writing
    // the entry.
    ASSERT_TRUE(
        register_url_scheme(apps, "/opt/tarvine/tarvine", "tarvine", "Tarvine", runner).ok());
    EXPECT_EQ(read(apps / "tarvine-handler.desktop"),
              desktop_entry_text(std::nullopt, kEntry).value());
    EXPECT_EQ(ran,
              (std::vector<std::vector<std::string>>{
                  {"update-desktop-database", apps.string()},
                  {"xdg-mime", "default", "tarvine-handler.desktop", "x-scheme-handler/tarvine"}}));

    // A later run from elsewhere updates the Exec line; a failing tool ends the registration.
    ran.clear();
    // The first tool fails, so the error names it with its exit status and the second tool never
    // runs. The entry file has already been rewritten with the new Exec line by then.
    fail_at = 0;
    auto failed = register_url_scheme(apps, "/usr/bin/tarvine", "tarvine", "Tarvine", runner);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "update-desktop-database: exit status 3");
    EXPECT_EQ(ran.size(), 1U);
    EXPECT_NE(read(apps / "tarvine-handler.desktop").find("Exec=\"/usr/bin/tarvine\" %u\n"),
              std::string::npos);

    // An entry that is not a key-value document is left alone and nothing runs.
    ran.clear();
    // A corrupt entry stops registration before anything is rewritten or run.
    std::ofstream(apps / "tarvine-handler.desktop") << "garbage\n";
    EXPECT_FALSE(register_url_scheme(apps, "/usr/bin/tarvine", "tarvine", "Tarvine", runner).ok());
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(read(apps / "tarvine-handler.desktop"), "garbage\n");
}

// VERSION_ID is read with double or single quotes removed, and a last line without a newline is
// accepted; a missing or empty value gives unknown. The other fields do not depend on the input.
TEST(OsDescription, DescribesLinuxWithTheVersionFromOsRelease) {
    struct Case {
        const char* os_release;
        const char* version;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
        {"ID=arch\nVERSION_ID=20240101", "20240101"},
        {"VERSION_ID='24.04'\n", "24.04"},
        {"ID=arch\nBUILD_ID=rolling\n", "unknown"},
        {"VERSION_ID=\"\"\n", "unknown"},
        {"", "unknown"},
    };
    for (const auto& c : cases) {
        const Json os = os_description(c.os_release);
        EXPECT_EQ(os["version"], c.version) << c.os_release;
        EXPECT_EQ(os["platform"], "linux");
        EXPECT_EQ(os["family"], "unix");
        EXPECT_EQ(os["arch"], "x86_64");
        EXPECT_EQ(os["eol"], "\n");
        EXPECT_EQ(os["exe_extension"], "");
    }
}

// The child's exit status is returned and bare names are found on PATH. A program that cannot be
// started, or an empty argv, gives -1.
TEST(RunProgram, ReportsTheExitStatus) {
    EXPECT_EQ(run_program({"true"}), 0);
    EXPECT_EQ(run_program({"sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(run_program({"/nonexistent/program"}), -1);
    EXPECT_EQ(run_program({}), -1);
}

}  // namespace
}  // namespace tarvine
