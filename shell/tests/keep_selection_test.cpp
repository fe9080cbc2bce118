/*
 * Tests select_to_keep, the key and path helpers, and pictures_of. select_to_keep turns a
 * KeepChoice into an ordered list of KeepTarget entries by issuing reads through a function the
 * caller supplies. script_library loads a ScriptedApi with paged saved items, a playback queue,
 * subscriptions and per-feed unread lists, and described flattens a selection into ids marked
 * +narration where a narration is also to be kept. The tests check the order and de-duplication
 * for each choice, that a failed read fails the whole selection, that paging stops at
 * kMaxSavedKept, how ids are escaped into keys, and which image addresses pictures_of returns.
 */
#include "tarvine/keeping/keep_selection.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_api.hpp"

namespace tarvine {
namespace {

using Json = nlohmann::json;

// Path of the first saved-items page; each later page adds a cursor parameter.
constexpr const char* kSavedFirst = "/v1/items?is_saved=true&order_by=saved&limit=100";

// Path of one feed's unread article list as select_to_keep requests it, one feed per read.
std::string unread_of(const std::string& feed) {
    return "/v1/items?subscription_ids=" + feed +
           "&is_read=false&item_type=article&order_by=newest&limit=50";
}

// A small library: two pages of saved items, a queue with an episode and two articles (one of
// them saved), two feeds, one of whose unread lists the service refuses.
void script_library(test::ScriptedApi& api) {
    api.answer(kSavedFirst, {{"data", {{{"id", "s1"}}, {{"id", "s2"}}}},
                             {"pagination", {{"next_cursor", "c 2"}}}});
    // The second page is answered only under the percent-encoded cursor, c 2 written as c%202. Its
    // null next_cursor ends the paging.
    api.answer(std::string(kSavedFirst) + "&cursor=c%202",
               {{"data", {{{"id", "s3"}}}}, {"pagination", {{"next_cursor", nullptr}}}});
    api.answer("/v1/playback-queue", {{"data",
                                       {{{"item_id", "e1"}, {"item_type", "episode"}},
                                        {{"item_id", "s2"}, {"item_type", "article"}},
                                        {{"item_id", "a9"}, {"item_type", "article"}}}}});
    api.answer("/v1/subscriptions?limit=1000", {{"data", {{{"id", "f1"}}, {{"id", "f2"}}}}});
    api.answer(unread_of("f1"), {{"data", {{{"id", "u1"}}, {{"id", "s1"}}}}});
    // f2's unread list fails with 500, yet SavedAndUnread still succeeds with f1's items, so a
    // refused feed list is passed over.
    api.answer(unread_of("f2"), {{"error", "BOOM"}}, 500);
}

std::vector<std::string> described(const std::vector<KeepTarget>& targets) {
    std::vector<std::string> out;
    for (const KeepTarget& target : targets) {
        // A target whose narration is also kept is shown with a +narration suffix.
        out.push_back(target.item_id + (target.narration ? "+narration" : ""));
    }
    return out;
}

TEST(KeepSelection, EachChoiceSelectsItsItemsOnceInOrder) {
    struct Case {
        KeepChoice choice;
        std::vector<std::string> expected;
        bool reads_feeds;
    };
    // For Saved, s1, s2 and s3 come from the two saved pages, then the queue adds e1 and a9. s2 is
    // not repeated but gains its narration because the queue lists it as an article, while the
    // episode e1 gets none. SavedAndUnread then appends f1's u1 and drops f1's s1 as a duplicate.
    const Case cases[] = {
        {KeepChoice::None, {}, false},
        {KeepChoice::Saved, {"s1", "s2+narration", "s3", "e1", "a9+narration"}, false},
        {KeepChoice::SavedAndUnread,
         {"s1", "s2+narration", "s3", "e1", "a9+narration", "u1"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(keep_choice_word(c.choice)));
        test::ScriptedApi api;
        script_library(api);
        auto selected =
            select_to_keep(c.choice, [&](const std::string& path) { return api.read(path); });
        ASSERT_TRUE(selected) << selected.error();
        EXPECT_EQ(described(selected.value()), c.expected);
        // A choice counts as reading feeds if it asked for the subscriptions or for any unread
        // list.
        bool read_feeds = false;
        for (const std::string& path : api.read_paths()) {
            read_feeds = read_feeds || path.starts_with("/v1/subscriptions") ||
                         path.find("is_read=false") != std::string::npos;
        }
        EXPECT_EQ(read_feeds, c.reads_feeds);
        if (c.choice == KeepChoice::None) {
            // None sends no request of any kind.
            EXPECT_TRUE(api.read_paths().empty());
        }
    }
}

TEST(KeepSelection, ARequestWithoutAnswerFailsTheSelection) {
    test::ScriptedApi api;
    script_library(api);
    // Only the queue read fails, and its error text becomes the selection's error unchanged.
    auto selected = select_to_keep(KeepChoice::SavedAndUnread, [&](const std::string& path) {
        return path == "/v1/playback-queue" ? Result<ApiResponse>(Error{"send: refused"})
                                            : api.read(path);
    });
    ASSERT_FALSE(selected);
    EXPECT_EQ(selected.error(), "send: refused");
}

TEST(KeepSelection, SavedItemsStopAtTheCapWhenTheServiceNeverEndsItsPages) {
    int pages = 0;
    auto selected = select_to_keep(KeepChoice::Saved, [&](const std::string& path) {
        // Every path other than the item pages gets an empty list, so only saved items fill the
        // selection.
        if (!path.starts_with("/v1/items?")) {
            return Result<ApiResponse>(
                ApiResponse{200, R"({"data":[]})", "application/json", {}, {}, {}});
        }
        Json data = Json::array();
        for (int i = 0; i < 100; ++i) {
            data.push_back({{"id", "p" + std::to_string(pages) + "-" + std::to_string(i)}});
        }
        ++pages;
        // Every page is full and names a further cursor, so only the cap can end the paging.
        const Json page{{"data", data}, {"pagination", {{"next_cursor", "more"}}}};
        return Result<ApiResponse>(ApiResponse{200, page.dump(), "application/json", {}, {}, {}});
    });
    ASSERT_TRUE(selected) << selected.error();
    EXPECT_EQ(selected.value().size(), static_cast<std::size_t>(kMaxSavedKept));
    // At 100 items per page, reaching the cap takes kMaxSavedKept / 100 pages and not one more.
    EXPECT_EQ(pages, kMaxSavedKept / 100);
}

TEST(KeepSelection, KeysArePathsThePageReadsAndReadingAheadNeverMarksRead) {
    // An id is percent-encoded as a single path segment, its slash included, and keys are the
    // method and path of the page's own reads.
    EXPECT_EQ(kept_item_key("a b/c"), "GET /v1/items/a%20b%2Fc");
    // mark_read=false keeps a read ahead from marking the item read.
    EXPECT_EQ(item_read_path("a b/c"), "/v1/items/a%20b%2Fc?mark_read=false");
    // Unreserved characters such as ~ are left as they are.
    EXPECT_EQ(kept_narration_key("x~1"), "GET /v1/items/x~1/tts");
    EXPECT_EQ(narration_read_path("\xC3\xA9"), "/v1/items/%C3%A9/tts");
}

TEST(KeepSelection, PicturesOfAnItem) {
    struct Case {
        const char* name;
        Json item;
        std::vector<std::string> expected;
        // Limit used by every case that does not give its own.
        std::size_t limit = 24;
    };
    const Json feeds = {{{"avatar_url", "https://feed.example/icon.png"}}};
    // The expected order is artwork first, then each feed's avatar, then content images in
    // document order. Only absolute http and https addresses from a real src attribute count.
    const Case cases[] = {
        {"artwork, the feed's icon, then the content's images in order",
         {{"artwork_url", "https://art.example/a.jpg"},
          {"feeds", feeds},
          {"content",
           R"(<p><img src="https://img.example/1.png"> <IMG alt="x" SRC='https://img.example/2.png'/></p>)"}},
         {"https://art.example/a.jpg", "https://feed.example/icon.png", "https://img.example/1.png",
          "https://img.example/2.png"}},
        {"relative, data: and other schemes are left out",
         {{"content",
           R"(<img src="/local.png"><img src="data:image/png;base64,AAA"><img src="ftp://x.example/y.png"><img src="http://ok.example/z.png">)"}},
         {"http://ok.example/z.png"}},
        {"data-src is not src, and a tag without src gives nothing",
         {{"content",
           R"(<img data-src="https://lazy.example/a.png"><img alt="none"><img data-src="https://lazy.example/b.png" src="https://img.example/b.png">)"}},
         {"https://img.example/b.png"}},
        {"entities decoded and an empty path written as the page's parser writes it",
         {{"content",
           R"(<img src="https://img.example/p?a=1&amp;b=2"><img src="https://bare.example">)"}},
         {"https://img.example/p?a=1&b=2", "https://bare.example/"}},
        {"each picture once, and no more than the limit",
         {{"artwork_url", "https://img.example/1.png"},
          {"content",
           R"(<img src="https://img.example/1.png"><img src="https://img.example/2.png"><img src="https://img.example/3.png">)"}},
         {"https://img.example/1.png", "https://img.example/2.png"},
         2},
        {"a record that is not an object, or an unclosed tag",
         {{"content", R"(<img src="https://img.example/open.png")"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the limit case, the artwork 1.png is taken first and the content's 1.png is skipped
        // as already seen. 2.png then reaches the limit of 2, so 3.png is left out.
        EXPECT_EQ(pictures_of(c.item, c.limit), c.expected);
    }
    // A record that is a JSON array rather than an object gives no pictures.
    EXPECT_TRUE(pictures_of(Json::array({1, 2})).empty());
}

}  // namespace
}  // namespace tarvine
