/*
 * Tests OfflineStore, an on-disk store of answers per account kept under a byte limit. Stores are
 * opened through a helper that fixes the clock and the limit; the eviction table then drives keep,
 * find and reopen steps, checks that the total stays within the limit, and checks which keys
 * survive. Least recently kept or read goes first, and that order must survive a reopen. Further
 * tests cover lowering the limit, keeping accounts apart, file permissions, erasing other accounts
 * so their bytes are gone from the files, and refusing a directory that cannot be created.
 */
#include "tarvine/offline/offline_store.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarvine {
namespace {

using test::TempDir;

constexpr const char* kAccount = "account-a";

// The fixed now_ms makes every kept_at_ms predictable, which the account test checks exactly.
std::unique_ptr<OfflineStore> open_store(const std::filesystem::path& dir,
                                         std::uint64_t max_bytes = kDefaultOfflineLimitBytes) {
    OfflineStoreSettings settings;
    settings.max_bytes = max_bytes;
    settings.now_ms = [] { return std::int64_t{1'700'000'000'000}; };
    auto store = OfflineStore::open(dir, std::move(settings));
    EXPECT_TRUE(store) << store.error();
    return store ? std::move(store).value() : nullptr;
}

// Only the body is set, so the cost of an answer depends on its key and body length alone.
KeptAnswer answer_of(std::size_t body_bytes, char fill = 'x') {
    KeptAnswer answer;
    answer.body = std::string(body_bytes, fill);
    return answer;
}

// A find counts as a read, so calling this also moves the key to most recent; a failed lookup
// fails the test and reports the key as not kept.
bool is_kept(OfflineStore& store, const std::string& key) {
    auto found = store.find(kAccount, key);
    EXPECT_TRUE(found) << found.error();
    return found && found.value().has_value();
}

// One step of an eviction case: keep `key` with a body of `bytes` bytes, or read it (bytes 0); an
// empty key closes the store and opens it again, as the program ending and starting does.
struct Step {
    std::string key;
    std::size_t bytes;
};

// `limit` is the store's byte limit; `kept` and `evicted` are the keys expected present and absent
// once all steps have run.
struct EvictionCase {
    std::string name;
    std::uint64_t limit;
    std::vector<Step> steps;
    std::vector<std::string> kept;
    std::vector<std::string> evicted;
};

// Every key is one character, so an answer of n body bytes costs n + 1.
TEST(OfflineStore, EvictsLeastRecentlyReadFirst) {
    // Three 100-byte answers cost 303, so a limit of 303 keeps all and 302 forces one out. In the
    // re-keep case a shrinks to 51: 101+51+101 = 253 fits exactly, then d adds 10 to make 263, so
    // b, the least recent, goes and 162 remains. In the large case d costs 251, and a, b and c
    // must all go before it fits. An answer of 201 bytes over a limit of 150 is never kept, and
    // its older 101-byte version goes too.
    const std::vector<EvictionCase> cases = {
        {"everything fits", 303, {{"a", 100}, {"b", 100}, {"c", 100}}, {"a", "b", "c"}, {}},
        {"the oldest goes first", 302, {{"a", 100}, {"b", 100}, {"c", 100}}, {"b", "c"}, {"a"}},
        {"a read makes an answer recent",
         302,
         {{"a", 100}, {"b", 100}, {"a", 0}, {"c", 100}},
         {"a", "c"},
         {"b"}},
        {"keeping again makes it recent and replaces its size",
         253,
         {{"a", 100}, {"b", 100}, {"a", 50}, {"c", 100}, {"d", 9}},
         {"a", "c", "d"},
         {"b"}},
        {"a large answer evicts several",
         302,
         {{"a", 100}, {"b", 100}, {"c", 100}, {"d", 250}},
         {"d"},
         {"a", "b", "c"}},
        {"reads count in the order they were made",
         302,
         {{"a", 100}, {"b", 100}, {"b", 0}, {"a", 0}, {"c", 100}},
         {"a", "c"},
         {"b"}},
        {"a read still counts after the program started again",
         302,
         {{"a", 100}, {"b", 100}, {"a", 0}, {"", 0}, {"c", 100}},
         {"a", "c"},
         {"b"}},
        {"an answer larger than the limit is not kept and drops its older version",
         150,
         {{"a", 100}, {"b", 10}, {"a", 200}},
         {"b"},
         {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto store = open_store(dir.path(), c.limit);
        ASSERT_NE(store, nullptr);
        for (const auto& step : c.steps) {
            if (step.key.empty()) {
                // Destroying the store before reopening the same directory means the new one sees
                // only what reached the disk, including the recorded read order.
                store.reset();
                store = open_store(dir.path(), c.limit);
                ASSERT_NE(store, nullptr);
            } else if (step.bytes == 0) {
                ASSERT_TRUE(is_kept(*store, step.key));
            } else {
                auto kept = store->keep(kAccount, step.key, answer_of(step.bytes));
                ASSERT_TRUE(kept) << kept.error();
            }
        }
        auto total = store->kept_bytes();
        ASSERT_TRUE(total);
        // Whatever was evicted, the total must never end above the limit.
        EXPECT_LE(total.value(), c.limit);
        // Checked in this order: a find counts as a read, but only survivors are read here
        // before the evicted ones are looked for, and those are gone either way.
        for (const auto& key : c.kept) {
            EXPECT_TRUE(is_kept(*store, key)) << key;
        }
        for (const auto& key : c.evicted) {
            EXPECT_FALSE(is_kept(*store, key)) << key;
        }
    }
}

TEST(OfflineStore, ALowerLimitEvictsAtOnce) {
    TempDir dir;
    auto store = open_store(dir.path());
    ASSERT_NE(store, nullptr);
    for (const char* key : {"a", "b", "c"}) {
        ASSERT_TRUE(store->keep(kAccount, key, answer_of(100)));
    }
    // At 101 only one 100-byte answer fits, so the two least recent, a and b, go at once, without
    // waiting for another keep.
    ASSERT_TRUE(store->set_max_bytes(101));
    EXPECT_FALSE(is_kept(*store, "a"));
    EXPECT_FALSE(is_kept(*store, "b"));
    EXPECT_TRUE(is_kept(*store, "c"));
}

TEST(OfflineStore, ALowerLimitGoesByTheReadsSinceTheLastKeep) {
    TempDir dir;
    auto store = open_store(dir.path());
    ASSERT_NE(store, nullptr);
    for (const char* key : {"a", "b", "c"}) {
        ASSERT_TRUE(store->keep(kAccount, key, answer_of(100)));
    }
    // This read moves a behind c, giving the order b, c, a, so the lowered limit keeps only a.
    ASSERT_TRUE(is_kept(*store, "a"));
    ASSERT_TRUE(store->set_max_bytes(101));
    EXPECT_FALSE(is_kept(*store, "b"));
    EXPECT_FALSE(is_kept(*store, "c"));
    EXPECT_TRUE(is_kept(*store, "a"));
}

TEST(OfflineStore, GivesBackWhatWasKeptOnlyToTheSameAccount) {
    TempDir dir;
    auto store = open_store(dir.path());
    ASSERT_NE(store, nullptr);
    KeptAnswer answer;
    answer.status = 203;
    answer.content_type = "application/json; charset=utf-8";
    // The explicit length keeps the embedded NUL and the 0xff byte, so the round trip must
    // preserve all 14 bytes exactly.
    answer.body = std::string("{\"items\":[]}\0\xff", 14);  // bytes, not text
    ASSERT_TRUE(store->keep(kAccount, "GET /v1/items", answer));

    // Another account's lookup succeeds but finds nothing, rather than failing.
    auto other = store->find("account-b", "GET /v1/items");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other.value().has_value());

    auto mine = store->find(kAccount, "GET /v1/items");
    ASSERT_TRUE(mine);
    ASSERT_TRUE(mine.value().has_value());
    EXPECT_EQ(mine.value()->status, 203);
    EXPECT_EQ(mine.value()->content_type, answer.content_type);
    EXPECT_EQ(mine.value()->body, answer.body);
    EXPECT_EQ(mine.value()->kept_at_ms, 1'700'000'000'000);
}

// The first store creates the nested directories and writes once; the modes are then loosened by
// hand, and reopening and keeping again must bring the directory back to 0700 and every file in it
// to 0600.
TEST(OfflineStore, KeepsItsFilesOwnerOnlyAndTightensLooserOnes) {
    TempDir parent;
    const auto dir = parent.path() / "cache" / "offline";
    {
        auto store = open_store(dir);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->keep(kAccount, "k", answer_of(10)));
    }
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "kept.sqlite3").c_str(), 0644), 0);

    auto store = open_store(dir);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->keep(kAccount, "k", answer_of(10)));
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << entry.path();
    }
}

TEST(OfflineStore, ForgettingOtherAccountsLeavesNoTraceOfThemInTheFiles) {
    TempDir dir;
    auto store = open_store(dir.path());
    ASSERT_NE(store, nullptr);
    // A marker that is searched for in the raw bytes of every file once the account is forgotten.
    const std::string secret = "a-private-article-text-4711";
    KeptAnswer answer;
    answer.body = std::string(64, '.') + secret + std::string(64, '.');
    ASSERT_TRUE(store->keep(kAccount, "GET /v1/items/1", answer));
    // The marker also goes into a queued change, so both kept answers and queued changes must be
    // erased.
    ASSERT_TRUE(store->queue_change(kAccount, "PATCH", "/v1/items/1", "{\"notes\":\"" + secret));
    ASSERT_TRUE(store->keep("account-b", "GET /v1/items/2", answer_of(10)));

    // Another account signs in: only its own answers stay.
    ASSERT_TRUE(store->forget_all_but("account-b"));

    EXPECT_FALSE(is_kept(*store, "GET /v1/items/1"));
    auto changes = store->queued_changes(kAccount);
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes.value().empty());
    auto theirs = store->find("account-b", "GET /v1/items/2");
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(theirs.value().has_value());
    // Reads each file raw, so erased rows whose bytes still linger anywhere in the directory fail
    // the test.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const auto bytes = test::read_file(entry.path());
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->find(secret), std::string::npos) << entry.path();
    }

    // Signing out leaves nothing at all.
    ASSERT_TRUE(store->forget_all_but(""));
    auto total = store->kept_bytes();
    ASSERT_TRUE(total);
    EXPECT_EQ(total.value(), 0u);
}

// The store's path runs through a regular file, so creating its directory must fail, with an error
// that says so.
TEST(OfflineStore, RefusesAStoreItCannotCreate) {
    TempDir dir;
    test::write_file(dir.path() / "file", "not a directory");
    auto store = OfflineStore::open(dir.path() / "file" / "offline");
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().find("create"), std::string::npos) << store.error();
}

}  // namespace
}  // namespace tarvine
