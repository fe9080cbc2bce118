#include "tarvine/keeping/keeping_commands.hpp"

#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarvine {
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kMib = std::uint64_t{1} << 20;

void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(KeepingSettings, WrittenOwnerOnlyAndReadBack) {
    test::TempDir dir;
    const auto file = keeping_settings_path(dir.path() / "app");
    const KeepingSettings defaults = read_keeping_settings(file);
    EXPECT_EQ(defaults.choice, KeepChoice::Saved);
    EXPECT_EQ(defaults.limit_bytes, kDefaultOfflineLimitBytes);

    ASSERT_TRUE(
        write_keeping_settings(file, KeepingSettings{KeepChoice::SavedAndUnread, 2048 * kMib}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const KeepingSettings read = read_keeping_settings(file);
    EXPECT_EQ(read.choice, KeepChoice::SavedAndUnread);
    EXPECT_EQ(read.limit_bytes, 2048 * kMib);
}

TEST(KeepingSettings, ADamagedFileKeepsWhatIsStillGood) {
    struct Case {
        const char* text;
        KeepChoice choice;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"not json", KeepChoice::Saved, kDefaultOfflineLimitBytes},
        {R"({"keep":"saved_and_unread","limit_mib":0})", KeepChoice::SavedAndUnread,
         kDefaultOfflineLimitBytes},
        {R"({"keep":"everything","limit_mib":300})", KeepChoice::Saved, 300 * kMib},
        {R"({"keep":"none","limit_mib":"512"})", KeepChoice::None, kDefaultOfflineLimitBytes},
    };
    test::TempDir dir;
    const auto file = dir.path() / "offline-keeping.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(file, c.text);
        const KeepingSettings read = read_keeping_settings(file);
        EXPECT_EQ(read.choice, c.choice);
        EXPECT_EQ(read.limit_bytes, c.limit);
    }
}

TEST(KeepingSettings, ThePagesValuesAreCheckedWithAClearError) {
    struct Case {
        Json value;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {{{"keep", "saved"}, {"limit_mib", 1024}}, ""},
        {{{"keep", "all"}, {"limit_mib", 1024}},
         "offline keeping: keep must be one of none, saved, saved_and_unread, not all"},
        {{{"limit_mib", 1024}},
         "offline keeping: keep must be one of none, saved, saved_and_unread"},
        {{{"keep", "none"}, {"limit_mib", 0}},
         "offline keeping: limit_mib must be between 1 and 1048576, not 0"},
        {{{"keep", "none"}, {"limit_mib", 1.5}},
         "offline keeping: limit_mib must be a whole number of MiB"},
        {Json::array(), "offline keeping: settings must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        auto parsed = keeping_settings_from_json(c.value);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(parsed) << parsed.error();
            EXPECT_EQ(keeping_settings_to_json(parsed.value()), c.value);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
}

// The commands over a real store in a temporary directory holding three answers of 600 KiB,
// read in the order one, two, three.
class KeepingCommands : public testing::Test {
  protected:
    void SetUp() override {
        auto opened = OfflineStore::open(m_dir.path() / "offline");
        ASSERT_TRUE(opened) << opened.error();
        m_store = std::move(opened).value();
        for (const char* key : {"one", "two", "three"}) {
            ASSERT_TRUE(
                m_store->keep("a", key, KeptAnswer{200, "", std::string(600 * 1024, 'x'), 0}));
        }
    }

    Result<Json> invoke(KeepingContext& context, const std::string& name, const Json& args) {
        CommandTable table;
        register_keeping_commands(table, context);
        std::optional<Result<Json>> answer;
        const CommandExecutors run_here{[](std::function<void()> task) { task(); },
                                        [](std::function<void()> task) { task(); }};
        EXPECT_TRUE(table.dispatch(
            name, args, [&](Result<Json> result) { answer = std::move(result); }, run_here));
        return answer ? std::move(*answer) : Result<Json>(Error{"no answer"});
    }

    bool kept(const char* key) {
        auto at = m_store->kept_at("a", key);
        return at && at.value().has_value();
    }

    test::TempDir m_dir;
    std::unique_ptr<OfflineStore> m_store;
    std::filesystem::path m_file = keeping_settings_path(m_dir.path());
};

TEST_F(KeepingCommands, ALowerLimitEvictsAtOnceLeastRecentlyReadFirst) {
    KeepingContext context(m_file, [this] { return m_store.get(); });
    ASSERT_TRUE(m_store->find("a", "one"));  // read again: now "two" is the least recent

    auto answer = invoke(context, "set_offline_keeping", {{"keep", "none"}, {"limit_mib", 1}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer.value()["keep"], "none");
    EXPECT_EQ(answer.value()["limit_mib"], 1);
    EXPECT_LE(answer.value()["kept_bytes"].get<std::uint64_t>(), kMib);
    EXPECT_FALSE(kept("two"));
    EXPECT_FALSE(kept("three") && kept("one"));
    EXPECT_TRUE(kept("one"));
    EXPECT_EQ(Json::parse(read_text(m_file)), (Json{{"keep", "none"}, {"limit_mib", 1}}));

    auto read = invoke(context, "get_offline_keeping", Json::object());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), answer.value());
}

TEST_F(KeepingCommands, RefusedValuesChangeNothing) {
    KeepingContext context(m_file, [this] { return m_store.get(); });
    auto answer = invoke(context, "set_offline_keeping", {{"keep", "saved"}, {"limit_mib", 0}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "offline keeping: limit_mib must be between 1 and 1048576, not 0");
    EXPECT_FALSE(std::filesystem::exists(m_file));
    EXPECT_TRUE(kept("one") && kept("two") && kept("three"));
}

TEST_F(KeepingCommands, TheSavedLimitHoldsBeforeAnythingIsKept) {
    write_text(m_file, R"({"keep":"saved","limit_mib":1})");
    KeepingContext context(m_file, [this] { return m_store.get(); });
    OfflineStore* store = context.store();
    ASSERT_EQ(store, m_store.get());
    EXPECT_EQ(store->max_bytes(), kMib);
    auto bytes = store->kept_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_LE(bytes.value(), kMib);
}

}  // namespace
}  // namespace tarvine
