/*
 * Checks replay_changes, which hands one account's queued changes from an OfflineStore to a
 * sending callback in queue order and uses each answer to decide whether the change is settled,
 * reported as refused, or left queued. The table-driven test queues three changes for account "a"
 * and one for "b", scripts the outcome of each send by its position, then checks what was sent,
 * the report's counts, what stays queued for both accounts, and that a second replay sends exactly
 * the remainder. The second test starts a replay from inside another's callback, to check that the
 * overlapping one is skipped and that the running flag clears afterwards.
 */
#include "tarvine/offline/replay.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarvine {
namespace {

using test::TempDir;

// A failed open records a test failure and returns nullptr, so callers can stop with ASSERT_NE
// instead of dereferencing a missing store.
std::unique_ptr<OfflineStore> open_store(const std::filesystem::path& dir) {
    auto store = OfflineStore::open(dir);
    EXPECT_TRUE(store) << store.error();
    return store ? std::move(store).value() : nullptr;
}

// Reduces changes to their paths, so whole queues compare as ordered lists.
std::vector<std::string> paths_of(const std::vector<QueuedChange>& changes) {
    std::vector<std::string> paths;
    for (const auto& change : changes) {
        paths.push_back(change.path);
    }
    return paths;
}

// One scripted replay: `sent` is the expected order of sends, `left_queued` what account "a" still
// has queued afterwards, and `applied` and `refused` are the report's expected count and refused
// paths.
struct ReplayCase {
    std::string name;
    // How the service takes the 1st, 2nd, … change it is sent in this replay.
    std::vector<ReplayOutcome> outcomes;
    std::vector<std::string> sent;
    std::vector<std::string> left_queued;
    int applied;
    std::vector<std::string> refused;
};

TEST(OfflineReplay, SendsInOrderOnceEachAndKeepsWhatCouldNotBeSent) {
    using enum ReplayOutcome;
    const std::vector<std::string> queued = {"/v1/items/1", "/v1/items/2", "/v1/items/3"};
    // In "the service goes away", the second send answers Unreachable, so sending stops there:
    // item 2 was sent but not settled and stays queued ahead of item 3, and only item 1 counts as
    // applied. A refused change, by contrast, leaves the queue yet shows up in the report.
    const std::vector<ReplayCase> cases = {
        {"all applied", {Applied, Applied, Applied}, queued, {}, 3, {}},
        {"a refused change is settled, reported, and the rest still go",
         {Applied, Refused, Applied},
         queued,
         {},
         2,
         {"/v1/items/2"}},
        {"the service goes away: the rest stay queued in order",
         {Applied, Unreachable},
         {"/v1/items/1", "/v1/items/2"},
         {"/v1/items/2", "/v1/items/3"},
         1,
         {}},
        {"unreachable from the start: nothing settled",
         {Unreachable},
         {"/v1/items/1"},
         queued,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto store = open_store(dir.path());
        ASSERT_NE(store, nullptr);
        for (const auto& path : queued) {
            ASSERT_TRUE(store->queue_change("a", "PATCH", path, "{\"is_read\":true}"));
        }
        // Another account's change is neither sent nor touched.
        ASSERT_TRUE(store->queue_change("b", "PATCH", "/v1/items/9", "{}"));

        std::vector<std::string> sent;
        auto report = replay_changes(*store, "a", [&](const QueuedChange& change) {
            sent.push_back(change.path);
            EXPECT_EQ(change.method, "PATCH");
            EXPECT_EQ(change.body, "{\"is_read\":true}");
            // The nth send takes the nth scripted outcome; a send beyond the script throws from
            // at(), which fails the case rather than reading past the vector.
            const ReplayOutcome outcome = c.outcomes.at(sent.size() - 1);
            // Only refused answers carry a message, which the loop over report.refused then
            // checks.
            return ReplayAnswer{outcome, outcome == Refused ? "Item not found" : ""};
        });
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(report.value().applied, c.applied);
        // report.left must equal the number of changes still queued, which the store's own queue
        // is checked against below.
        EXPECT_EQ(report.value().left, static_cast<int>(c.left_queued.size()));
        std::vector<std::string> refused;
        for (const auto& change : report.value().refused) {
            refused.push_back(change.change.path);
            EXPECT_EQ(change.message, "Item not found");
        }
        EXPECT_EQ(refused, c.refused);

        auto left = store->queued_changes("a");
        ASSERT_TRUE(left);
        EXPECT_EQ(paths_of(left.value()), c.left_queued);
        // Account "b"'s change must be untouched in every case, whatever happened to "a"'s.
        auto others = store->queued_changes("b");
        ASSERT_TRUE(others);
        EXPECT_EQ(paths_of(others.value()), std::vector<std::string>{"/v1/items/9"});

        // The next replay sends exactly what was left, in the same order.
        sent.clear();
        // Every answer is Applied here, so this replay checks only which changes were left and in
        // what order.
        auto again = replay_changes(*store, "a", [&](const QueuedChange& change) {
            sent.push_back(change.path);
            return ReplayAnswer{Applied, ""};
        });
        ASSERT_TRUE(again);
        EXPECT_EQ(sent, c.left_queued);
    }
}

// The outer callback runs a second replay on the same store and account; that one must report
// skipped without calling its own callback, so `sends` counts only the two outer sends.
TEST(OfflineReplay, ASecondReplayWhileOneRunsSendsNothing) {
    TempDir dir;
    auto store = open_store(dir.path());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->queue_change("a", "PATCH", "/v1/items/1", "{}"));
    ASSERT_TRUE(store->queue_change("a", "PATCH", "/v1/items/2", "{}"));

    int sends = 0;
    bool inner_skipped = false;
    auto report = replay_changes(*store, "a", [&](const QueuedChange&) {
        ++sends;
        // The health monitor and a page-started replay can meet; the one that comes second must
        // not send the same changes again.
        auto inner = replay_changes(*store, "a", [&](const QueuedChange&) {
            ++sends;
            return ReplayAnswer{};
        });
        inner_skipped = inner && inner.value().skipped;
        // A default ReplayAnswer counts as applied, which is why the report shows 2.
        return ReplayAnswer{};
    });
    ASSERT_TRUE(report);
    EXPECT_TRUE(inner_skipped);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(report.value().applied, 2);
    // Once the first has ended a new one may run.
    EXPECT_FALSE(store->replay_running().load());
}

}  // namespace
}  // namespace tarvine
