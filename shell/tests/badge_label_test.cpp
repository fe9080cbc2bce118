/*
 * Tests two things: how badge_label turns a 32-bit count into tray text, and how the set_badge
 * command decodes its count and hands the label to the tray. The command table is built from an
 * AppContext. The AppContext's tray callback may return null until the tray exists, and set_badge
 * then answers null without touching anything. The label cases run twice, the second time under a
 * German locale, because the decimal separator must not change.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tarvine/app/badge.hpp"
#include "tarvine/app/commands.hpp"
#include "support/german_locale.hpp"

namespace tarvine {
namespace {

// Records every label in the order it was set, so a test can compare the whole sequence, empty
// labels included.
class FakeTray final : public TrayHandle {
  public:
    std::vector<std::string> labels;
    void set_label(const std::string& label) override { labels.push_back(label); }
};

// Dispatches set_badge with empty executors, and the tests expect the reply callback to have run
// before dispatch returns. If it never ran, the result is an Error "no answer", so the checks fail
// instead of reading an empty optional.
Result<Json> call(const CommandTable& table, const Json& args) {
    std::optional<Result<Json>> answer;
    EXPECT_TRUE(
        table.dispatch("set_badge", args, [&](Result<Json> r) { answer = std::move(r); }, {}));
    return answer ? std::move(*answer) : Result<Json>(Error{"no answer"});
}

TEST(BadgeLabel, FormatsCountsByMagnitude) {
    struct Case {
        std::int32_t count;
        const char* label;
    };
    // Worked cases: 1049 is 1.049K and shows as "1.0K", while 1050 shows as "1.1K". 9999 stays in
    // the one-decimal band as "10.0K" because it is below 10000. 999999 shows as "999K", not
    // "1000K", so whole thousands are cut rather than rounded. Zero and every negative count, down
    // to INT32_MIN, give an empty label.
    const Case cases[] = {
        {0, ""},
        {-5, ""},
        {-2147483647 - 1, ""},
        {1, "1"},
        {42, "42"},
        {999, "999"},
        {1000, "1.0K"},
        {1049, "1.0K"},
        {1050, "1.1K"},
        {1500, "1.5K"},
        {9949, "9.9K"},
        {9999, "10.0K"},
        {10000, "10K"},
        {12345, "12K"},
        {999999, "999K"},
        {1000000, "1M+"},
        {2147483647, "1M+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(badge_label(c.count), c.label) << c.count;
    }
    // The same labels with a German user's locale in force: a decimal point, never a comma.
    const test::ScopedGermanLocale german;
    ASSERT_TRUE(german.active()) << "de_DE.UTF-8 is missing: run scripts/install-deps.sh";
    for (const auto& c : cases) {
        EXPECT_EQ(badge_label(c.count), c.label) << c.count << " in de_DE.UTF-8";
    }
}

TEST(SetBadge, SetsTheTrayLabelOnceTheTrayExists) {
    FakeTray tray;
    bool tray_built = false;
    AppContext context;
    // Returns null until tray_built is set, standing in for the set-up step that builds the tray
    // later.
    context.tray = [&]() -> TrayHandle* { return tray_built ? &tray : nullptr; };
    const CommandTable table = build_command_table(context);

    // Before the set-up step has built the tray the call succeeds and does nothing.
    auto early = call(table, {{"count", 5}});
    ASSERT_TRUE(early.ok());
    EXPECT_TRUE(early.value().is_null());
    EXPECT_TRUE(tray.labels.empty());

    tray_built = true;
    // A count of 0 still reaches set_label, with an empty string, so the badge is cleared rather
    // than left at its previous value.
    for (const int count : {1500, 0, 12}) {
        auto answer = call(table, {{"count", count}});
        ASSERT_TRUE(answer.ok());
        EXPECT_TRUE(answer.value().is_null());
    }
    EXPECT_EQ(tray.labels, (std::vector<std::string>{"1.5K", "", "12"}));
}

TEST(SetBadge, RefusesCountsThatAreNotA32BitInteger) {
    FakeTray tray;
    AppContext context;
    context.tray = [&]() -> TrayHandle* { return &tray; };
    const CommandTable table = build_command_table(context);
    struct Case {
        Json args;
        const char* refusal;
    };
    // 2147483648 is one past INT32_MAX and is refused as an invalid value, not an invalid type. A
    // missing key gets its own message.
    const Case cases[] = {
        {{{"count", 3.5}},
         "invalid args `count` for command `set_badge`: invalid type: floating point `3.5`, "
         "expected i32"},
        {{{"count", "5"}},
         "invalid args `count` for command `set_badge`: invalid type: string \"5\", expected i32"},
        {{{"count", 2147483648LL}},
         "invalid args `count` for command `set_badge`: invalid value: integer `2147483648`, "
         "expected i32"},
        {Json::object(), "command set_badge missing required key count"},
    };
    for (const auto& c : cases) {
        auto answer = call(table, c.args);
        ASSERT_FALSE(answer.ok()) << c.args.dump();
        EXPECT_EQ(answer.error(), c.refusal);
    }
    // Refused arguments never reach the command body, so the tray receives no label at all.
    EXPECT_TRUE(tray.labels.empty());
}

}  // namespace
}  // namespace tarvine
