/*
 * Tests Keeper, which reads chosen items ahead through hook functions and keeps them in an
 * OfflineStore under the signed-in account. The KeeperRun fixture wires every hook to its own
 * state: a token the test can swap, and a real store in a temporary directory whose clock reads
 * m_now. It also holds a ScriptedApi for reads, with m_on_read able to observe or replace any
 * read, a list of picture addresses requested, and a sink that collects progress payloads. Most
 * tests build a Keeper from hooks(), call run_once, and check the KeepRunReport, the reads made,
 * the rows stored and the progress events. One test runs the background thread instead, and a
 * separate test checks the priorities that lower_thread_priority sets on a thread.
 */
#include "tarvine/keeping/keeper.hpp"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/scripted_api.hpp"
#include "tarvine/api/offline_relay.hpp"
#include "tarvine/image_relays/audio_relay.hpp"
#include "tarvine/keeping/keep_selection.hpp"

namespace tarvine {
namespace {

using Json = nlohmann::json;

constexpr const char* kSaved = "/v1/items?is_saved=true&order_by=saved&limit=100";
// Start of the fixture clock in milliseconds; tests move m_now around kKeptFreshFor to make kept
// rows fresh or stale.
constexpr std::int64_t kStart = 1'700'000'000'000;

// Notifies a condition variable on each event so a test can wait for the final progress from the
// keeper's background thread.
class RecordedEvents : public EventSink {
  public:
    void emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(m_lock);
        m_events.emplace_back(std::string(event), payload);
        m_changed.notify_all();
    }
    std::vector<Json> payloads() const {
        std::lock_guard lock(m_lock);
        std::vector<Json> out;
        for (const auto& [name, payload] : m_events) {
            // Every event is expected to be the keeping progress event; payloads checks this as it
            // copies.
            EXPECT_EQ(name, kKeepingEvent);
            out.push_back(payload);
        }
        return out;
    }
    // Waits up to limit for a last event whose running is false. A payload without running counts
    // as still running because of the default true.
    bool wait_for_final(std::chrono::seconds limit) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [this] {
            return !m_events.empty() && m_events.back().second.value("running", true) == false;
        });
    }

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, Json>> m_events;
};

// A saved article with pictures and a queued article with its narration, a real store in a
// temporary directory, a clock the test moves and a session token it can end.
class KeeperRun : public testing::Test {
  protected:
    void SetUp() override {
        open_store(kDefaultOfflineLimitBytes);
        script();
    }

    // Called again to reopen with a smaller limit. The store's clock reads m_now, so freshness
    // follows the test's clock.
    void open_store(std::uint64_t max_bytes) {
        OfflineStoreSettings settings;
        settings.max_bytes = max_bytes;
        settings.now_ms = [this] { return m_now; };
        auto opened = OfflineStore::open(m_dir.path(), std::move(settings));
        ASSERT_TRUE(opened) << opened.error();
        m_store = std::move(opened).value();
    }

    void script() {
        m_api.answer(kSaved,
                     {{"data", {{{"id", "s1"}}}}, {"pagination", {{"next_cursor", nullptr}}}});
        m_api.answer("/v1/playback-queue",
                     {{"data", {{{"item_id", "a9"}, {"item_type", "article"}}}}});
        m_api.answer(
            item_read_path("s1"),
            {{"id", "s1"},
             {"artwork_url", "https://art.example/s1.jpg"},
             {"content",
              R"(<img src="https://img.example/1.png"><img src="https://art.example/s1.jpg">)"}});
        m_api.answer(item_read_path("a9"),
                     {{"id", "a9"}, {"content", R"(<img src="https://img.example/1.png">)"}});
        m_api.answer(narration_read_path("a9"),
                     {{"status", "ready"}, {"audio_url", "https://a.example/a9.mp3"}});
    }

    // Guarded because m_on_read changes the token in the middle of a run, and the
    // background-thread test reads it from another thread.
    std::optional<std::string> token() {
        std::lock_guard lock(m_token_lock);
        return m_token;
    }
    void set_token(std::optional<std::string> token) {
        std::lock_guard lock(m_token_lock);
        m_token = std::move(token);
    }

    KeeperHooks hooks() {
        KeeperHooks hooks;
        hooks.token = [this] { return token(); };
        hooks.store = [this] { return m_store.get(); };
        // Each read must carry token-a, the token the run started with. m_on_read may answer
        // first, and otherwise the scripted answer is used.
        hooks.read = [this](const std::string& path, const std::string& token, bool* unreachable) {
            EXPECT_EQ(token, m_expected_token);
            if (m_on_read) {
                if (auto replaced = m_on_read(path, unreachable)) {
                    return std::move(*replaced);
                }
            }
            return m_api.read(path);
        };
        hooks.fetch_picture = [this](const std::string& address) { m_pictures.push_back(address); };
        hooks.choice = [this] { return m_choice; };
        hooks.events = &m_events;
        hooks.now_ms = [this] { return m_now; };
        // A 1 ms poll keeps the wait for the user's own requests short.
        hooks.busy_poll = std::chrono::milliseconds(1);
        hooks.progress_every = std::chrono::milliseconds(0);
        return hooks;
    }

    // True when the store holds a row for key under the token's account. A store error fails the
    // test and counts as not kept.
    bool kept(const std::string& token, const std::string& key) {
        auto at = m_store->kept_at(offline_account_of(token), key);
        EXPECT_TRUE(at) << at.error();
        return at && at.value().has_value();
    }

    // Single-item and narration reads only, leaving out list reads such as the saved pages and the
    // queue.
    std::vector<std::string> item_reads() const {
        std::vector<std::string> out;
        for (const std::string& path : m_api.read_paths()) {
            if (path.starts_with("/v1/items/")) {
                out.push_back(path);
            }
        }
        return out;
    }

    test::TempDir m_dir;
    std::unique_ptr<OfflineStore> m_store;
    test::ScriptedApi m_api;
    std::mutex m_token_lock;
    std::optional<std::string> m_token = "token-a";
    // Stays token-a even when m_token changes, so a read sent with a new session's token would
    // fail the test.
    std::string m_expected_token = "token-a";
    KeepChoice m_choice = KeepChoice::Saved;
    std::int64_t m_now = kStart;
    RecordedEvents m_events;
    std::vector<std::string> m_pictures;
    // Replaces the answer of a read when it answers something.
    std::function<std::optional<Result<ApiResponse>>(const std::string&, bool*)> m_on_read;
};

TEST_F(KeeperRun, KeepsWhatWasChosenUnderThePagesKeysWithItsPicturesAndProgress) {
    Keeper keeper(hooks());
    const KeepRunReport report = keeper.run_once();
    EXPECT_EQ(report.stopped, "");
    // Two targets, the saved s1 and the queued article a9, each read once.
    EXPECT_EQ(report.total, 2);
    EXPECT_EQ(report.done, 2);
    EXPECT_EQ(report.fetched, 2);

    // Read without marking anything read, kept where the page's own reads are found.
    EXPECT_EQ(item_reads(), (std::vector<std::string>{item_read_path("s1"), item_read_path("a9"),
                                                      narration_read_path("a9")}));
    // The article is stored under kept_item_key, the key the page's own GET uses, with the record
    // read as its body. The read path with mark_read is never used as a key.
    auto found = m_store->find(offline_account_of("token-a"), kept_item_key("s1"));
    ASSERT_TRUE(found && found.value());
    EXPECT_EQ(Json::parse(found.value()->body).value("id", ""), "s1");
    EXPECT_TRUE(kept("token-a", kept_narration_key("a9")));
    EXPECT_FALSE(kept("token-a", item_read_path("s1")));

    // Each picture once per run, however many articles show it.
    EXPECT_EQ(m_pictures, (std::vector<std::string>{"https://art.example/s1.jpg",
                                                    "https://img.example/1.png"}));

    const std::vector<Json> events = m_events.payloads();
    ASSERT_GE(events.size(), 2u);
    // The first event comes before anything is done and the last has running false; how many
    // events fall between is not checked.
    EXPECT_EQ(events.front(), (Json{{"done", 0}, {"total", 2}, {"running", true}}));
    EXPECT_EQ(events.back(), (Json{{"done", 2}, {"total", 2}, {"running", false}}));
}

TEST_F(KeeperRun, KeepsTheAudioOfQueuedEpisodesAndOfReadyNarrationsForThePlayer) {
    m_api.answer("/v1/playback-queue",
                 {{"data",
                   {{{"item_id", "a9"}, {"item_type", "article"}},
                    {{"item_id", "e1"},
                     {"item_type", "episode"},
                     {"audio_url", "https://cdn.example/E1.mp3?utm_source=feed"}},
                    {{"item_id", "a8"}, {"item_type", "article"}}}}});
    m_api.answer(item_read_path("e1"), {{"id", "e1"}});
    m_api.answer(item_read_path("a8"), {{"id", "a8"}});
    m_api.answer(narration_read_path("a9"),
                 {{"status", "ready"}, {"url", "https://svc.example/narrations/a9.mp3"}});
    m_api.answer(narration_read_path("a8"), {{"status", "pending"}, {"url", nullptr}});
    std::vector<std::string> asked;
    KeeperHooks with_audio = hooks();
    // Writes a small file and reports its size: "audio of " is 9 bytes, followed by the URL.
    with_audio.fetch_audio = [&asked](const std::string& url, const std::filesystem::path& to,
                                      std::uint64_t, const GoOn&) -> Result<AudioDownload> {
        asked.push_back(url);
        std::ofstream(to, std::ios::binary) << "audio of " << url;
        return AudioDownload{"audio/mpeg", 9 + url.size()};
    };
    Keeper keeper(std::move(with_audio));
    const KeepRunReport report = keeper.run_once();
    EXPECT_EQ(report.stopped, "");
    // Two: a9's ready narration and the episode e1. The saved article has none and a8's narration
    // is still pending.
    EXPECT_EQ(report.audio, 2);
    // The saved article has no audio, the pending narration none yet; the episode's address is
    // the page's form of it, the one the player asks for.
    EXPECT_EQ(asked, (std::vector<std::string>{"https://svc.example/narrations/a9.mp3",
                                               "https://cdn.example/E1.mp3"}));
    EXPECT_TRUE(kept("token-a", kept_audio_key("https://cdn.example/E1.mp3")));

    // Once kept, audio is not downloaded again, also when the records are read again.
    m_now += std::chrono::duration_cast<std::chrono::milliseconds>(kKeptFreshFor).count() + 1;
    // The clock has moved past kKeptFreshFor so the records are read again, yet both audio files
    // are already kept and none is fetched.
    EXPECT_EQ(keeper.run_once().audio, 0);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(KeeperRun, FreshItemsAreNotFetchedAgainUntilTheyAge) {
    Keeper keeper(hooks());
    ASSERT_EQ(keeper.run_once().fetched, 2);

    m_api.forget_reads();
    m_pictures.clear();
    // One millisecond short of kKeptFreshFor, both items still count as fresh, so nothing is read
    // and no picture is asked for.
    m_now += std::chrono::duration_cast<std::chrono::milliseconds>(kKeptFreshFor).count() - 1;
    KeepRunReport again = keeper.run_once();
    EXPECT_EQ(again.fresh, 2);
    EXPECT_EQ(again.fetched, 0);
    EXPECT_TRUE(item_reads().empty());
    EXPECT_TRUE(m_pictures.empty());

    // Now one millisecond past kKeptFreshFor, so both items are stale and fetched again.
    m_now += 2;
    again = keeper.run_once();
    EXPECT_EQ(again.fetched, 2);
    EXPECT_EQ(again.fresh, 0);
}

TEST_F(KeeperRun, ASessionThatEndsMidRunLeavesNoRowOfItBehind) {
    struct Case {
        const char* name;
        std::optional<std::string> next;
    };
    const Case cases[] = {{"signed out", std::nullopt}, {"another account", "token-b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the store at the start of each case so each one starts from nothing.
        ASSERT_TRUE(m_store->forget_all_but(""));
        set_token("token-a");
        // The session changes while the second article is on its way, and the sign-out's clean-up
        // runs then, before the keeper writes what it read.
        m_on_read = [&](const std::string& path, bool*) -> std::optional<Result<ApiResponse>> {
            // The swap happens during the read of the second article and is followed at once by
            // the clean-up for the new session.
            if (path == item_read_path("a9")) {
                set_token(c.next);
                EXPECT_TRUE(m_store->forget_all_but(c.next ? offline_account_of(*c.next) : ""));
            }
            return std::nullopt;
        };
        Keeper keeper(hooks());
        const KeepRunReport report = keeper.run_once();
        // Neither article is left under token-a and the store holds zero bytes, so nothing read
        // under the old session was written after the clean-up.
        EXPECT_EQ(report.stopped, "session changed");
        EXPECT_FALSE(kept("token-a", kept_item_key("s1")));
        EXPECT_FALSE(kept("token-a", kept_item_key("a9")));
        auto bytes = m_store->kept_bytes();
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes.value(), 0u);
    }
}

TEST_F(KeeperRun, NoAnswerFromTheServiceStopsTheRunAndEndsItsProgress) {
    m_on_read = [](const std::string& path,
                   bool* unreachable) -> std::optional<Result<ApiResponse>> {
        // Marks the service unreachable while reading the second article; the first, s1, is
        // already kept by then.
        if (path == item_read_path("a9")) {
            *unreachable = true;
            return Result<ApiResponse>(Error{"send: no route"});
        }
        return std::nullopt;
    };
    Keeper keeper(hooks());
    const KeepRunReport report = keeper.run_once();
    EXPECT_EQ(report.stopped, "offline");
    EXPECT_EQ(report.done, 1);
    EXPECT_TRUE(kept("token-a", kept_item_key("s1")));
    // Stopping still sends a final event with running false and the count reached.
    EXPECT_EQ(m_events.payloads().back(), (Json{{"done", 1}, {"total", 2}, {"running", false}}));
}

TEST_F(KeeperRun, EveryRequestWaitsForTheUsersOwnToFinish) {
    int busy_polls = 0;
    bool busy = true;
    KeeperHooks waiting = hooks();
    // Returns true on the first four polls and false from the fifth on. Every read checks that
    // busy is already false.
    waiting.user_busy = [&] {
        // The user's requests finish after a few looks; each read must come after that.
        if (busy && ++busy_polls == 5) {
            busy = false;
        }
        return busy;
    };
    m_on_read = [&](const std::string&, bool*) -> std::optional<Result<ApiResponse>> {
        EXPECT_FALSE(busy);
        return std::nullopt;
    };
    Keeper keeper(std::move(waiting));
    EXPECT_EQ(keeper.run_once().fetched, 2);
    // busy_polls stops counting once busy is false, so 5 shows the keeper kept polling until the
    // user's requests were done.
    EXPECT_EQ(busy_polls, 5);
}

TEST_F(KeeperRun, WhatTheUserReadIsNeverEvictedForWhatIsFetchedAhead) {
    m_store.reset();
    // A 1000-byte limit that the user's own 900-byte answer already nearly fills.
    open_store(1000);
    const std::string account = offline_account_of("token-a");
    ASSERT_TRUE(
        m_store->keep(account, "GET /v1/sidebar", KeptAnswer{200, "", std::string(900, 'x'), 0}));
    Keeper keeper(hooks());
    const KeepRunReport report = keeper.run_once();
    // The keeper stops without fetching rather than evicting the sidebar answer to make room.
    EXPECT_EQ(report.stopped, "store nearly full");
    EXPECT_EQ(report.fetched, 0);
    EXPECT_TRUE(kept("token-a", "GET /v1/sidebar"));
}

TEST_F(KeeperRun, NothingIsReadSignedOutOfflineOrWhenNothingIsChosen) {
    struct Case {
        const char* name;
        std::optional<std::string> token;
        bool unreachable;
        KeepChoice choice;
        const char* stopped;
    };
    const Case cases[] = {
        {"signed out", std::nullopt, false, KeepChoice::SavedAndUnread, "signed out"},
        {"offline", "token-a", true, KeepChoice::SavedAndUnread, "offline"},
        {"nothing chosen", "token-a", false, KeepChoice::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_token(c.token);
        m_choice = c.choice;
        KeeperHooks given = hooks();
        // The unreachable hook reports the offline state before any read is attempted.
        given.service_unreachable = [&c] { return c.unreachable; };
        Keeper keeper(std::move(given));
        EXPECT_EQ(keeper.run_once().stopped, c.stopped);
        // In every case no request is sent and no progress event is emitted; only the
        // nothing-chosen case ends with an empty stop reason.
        EXPECT_TRUE(m_api.read_paths().empty());
        EXPECT_TRUE(m_events.payloads().empty());
    }
}

TEST_F(KeeperRun, TheBackgroundThreadRunsWhenKickedAndStops) {
    Keeper keeper(hooks());
    // Both durations are an hour, so the run the test waits for follows the kick.
    keeper.start(std::chrono::hours(1), std::chrono::hours(1));
    keeper.kick();
    // Waits for the background run's final event, then stops the thread before checking what it
    // kept.
    ASSERT_TRUE(m_events.wait_for_final(std::chrono::seconds(60)));
    keeper.stop();
    EXPECT_TRUE(kept("token-a", kept_item_key("s1")));
}

TEST(KeeperPriority, TheKeepersThreadRunsAtIdleCpuAndIoPriority) {
    int nice_value = 0;
    long io_priority = 0;
    bool lowered = false;
    std::thread worker([&] {
        lowered = lower_thread_priority();
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        // getpriority can legitimately return -1, so errno is cleared before the call.
        errno = 0;
        // On Linux, PRIO_PROCESS with a thread id reads that thread's own nice value, where 19 is
        // the lowest priority.
        nice_value = ::getpriority(PRIO_PROCESS, tid);
        // ioprio_get with 1, the per-process target, applied to a thread id returns that thread's
        // I/O class and level.
        io_priority = ::syscall(SYS_ioprio_get, 1, static_cast<int>(tid));
    });
    worker.join();
    ASSERT_TRUE(lowered);
    EXPECT_EQ(nice_value, 19);
    EXPECT_EQ(io_priority >> 13, 3);  // the idle class
    // Only the keeper's thread: the test's own stays as it was.
    EXPECT_LT(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), 19);
}

}  // namespace
}  // namespace tarvine
