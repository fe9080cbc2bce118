/*
 * Runs the theme commands through the command table built from an AppContext, with a data
 * directory under a temporary root unique to the process and test, and a FakeWindow that records
 * every colour it is painted. call() dispatches a command by name with JSON arguments and captures
 * the single answer handed to the callback. The tests cover reading the stored theme, setting it
 * (file plus paint), clearing it, repainting without storing, the window being absent, file system
 * failures and argument checks. A last test checks that the background CSS reads the same under a
 * locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <unistd.h>

#include "tarvine/app/commands.hpp"
#include "tarvine/app/theme.hpp"
#include "support/german_locale.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;

// The window `main` as the theme commands see it: a desktop preference to report and the
// colours it was painted with.
class FakeWindow final : public MainWindowHandle {
  public:
    // The desktop preference reported to the commands; nullopt stands for an unknown preference.
    std::optional<ColorScheme> scheme;
    std::vector<Rgba> painted;
    std::optional<ColorScheme> color_scheme() const override { return scheme; }
    void set_background_color(Rgba color) override { painted.push_back(color); }
};

class ThemeCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and different tests out of each other's
        // files; remove_all clears any leftover from an earlier run.
        m_root = fs::temp_directory_path() /
                 ("tarvine-theme-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        // Two levels below the root, so a write has to create missing parents first.
        data_dir = m_root / "deep" / "io.tarvine.app";
        // Both lambdas read the fixture at call time, so tests can change data_dir or
        // window_present after SetUp.
        context.data_dir = [this] { return data_dir; };
        context.main_window = [this]() -> MainWindowHandle* {
            return window_present ? &window : nullptr;
        };
        // Built only after the context is filled in, since the table is made from it.
        table = build_command_table(context);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The answer is checked right after dispatch returns, so each command must answer
    // synchronously; without an answer the Error makes the caller's ok() checks fail rather than
    // crash.
    Result<Json> call(const char* name, Json args = Json::object()) {
        std::optional<Result<Json>> answer;
        const bool handled =
            table.dispatch(name, args, [&](Result<Json> r) { answer = std::move(r); }, {});
        EXPECT_TRUE(handled) << name;
        EXPECT_TRUE(answer.has_value()) << name;
        return answer ? std::move(*answer) : Result<Json>(Error{"no answer"});
    }

    // Reads the whole file in binary mode for an exact byte comparison; a missing file yields an
    // empty string.
    std::string file_text() const {
        std::ifstream in(theme_file_path(data_dir), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Creates the directories first, so a test can seed a file before any command has run.
    void write_file(const std::string& text) {
        fs::create_directories(data_dir);
        std::ofstream(theme_file_path(data_dir), std::ios::binary) << text;
    }

    fs::path m_root;
    fs::path data_dir;
    FakeWindow window;
    bool window_present = true;
    AppContext context;
    CommandTable table;
};

// Only a JSON object whose "theme" is a string counts, kept as written ("Dark" stays "Dark") and
// with extra keys ignored; missing, non-string, non-object or truncated content all read as
// "system".
TEST_F(ThemeCommands, StoredThemeReadsAsSystemUnlessTheFileHoldsAStringTheme) {
    struct Case {
        std::optional<std::string> file;  // nothing: no file at all
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "system"},
        {"{\"theme\":\"dark\"}", "dark"},
        {"{\"theme\":\"Dark\"}", "Dark"},
        {"{\"theme\":\"sepia\",\"other\":1}", "sepia"},
        {"{\"theme\":42}", "system"},
        {"{\"theme\":null}", "system"},
        {"{}", "system"},
        {"[]", "system"},
        {"[\"dark\"]", "system"},
        {"\"dark\"", "system"},
        {"dark", "system"},
        {"", "system"},
        {"{\"theme\":\"dark\"", "system"},
    };
    for (const auto& c : cases) {
        // Cleared for every case, so a previous case's file can never answer.
        fs::remove_all(m_root);
        if (c.file) {
            write_file(*c.file);
        }
        auto answer = call("get_stored_theme");
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.value(), c.expected) << (c.file ? *c.file : "(no file)");
    }
}

TEST_F(ThemeCommands, SetStoresTheWordAsGivenAndAppliesTheExactMatchOnly) {
    struct Case {
        const char* theme;
        std::optional<ColorScheme> desktop;
        Rgba painted;
    };
    // An explicit "dark" or "light" wins over the desktop; anything else paints by the desktop
    // preference.
    const Case cases[] = {
        {"dark", ColorScheme::Light, kBlack},
        {"light", ColorScheme::Dark, kWhite},
        // Only the exact lower-case words count; others follow the desktop.
        {"Dark", ColorScheme::Light, kWhite},
        {"LIGHT", ColorScheme::Dark, kBlack},
        {"system", ColorScheme::Light, kWhite},
        {"system", ColorScheme::Dark, kBlack},
        // An unknown desktop preference paints black.
        {"system", std::nullopt, kBlack},
    };
    for (const auto& c : cases) {
        fs::remove_all(m_root);  // the data directory and its parents are created on the way
        window.scheme = c.desktop;
        window.painted.clear();
        auto answer = call("set_theme_preference", {{"theme", c.theme}});
        ASSERT_TRUE(answer.ok());
        EXPECT_TRUE(answer.value().is_null());
        // The file holds compact JSON with the word exactly as given, whether or not it was
        // applied.
        EXPECT_EQ(file_text(), std::string("{\"theme\":\"") + c.theme + "\"}") << c.theme;
        ASSERT_EQ(window.painted.size(), 1U) << c.theme;
        EXPECT_EQ(window.painted[0], c.painted) << c.theme;
        // The stored word comes back unchanged, even when the paint followed the desktop.
        EXPECT_EQ(call("get_stored_theme").value(), c.theme);
    }
}

// Two writes leave only the final file in the directory, with the second value.
TEST_F(ThemeCommands, WriteLeavesNoTemporaryFileBehind) {
    ASSERT_TRUE(call("set_theme_preference", {{"theme", "dark"}}).ok());
    ASSERT_TRUE(call("set_theme_preference", {{"theme", "light"}}).ok());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"theme-preference.json"});
    EXPECT_EQ(file_text(), "{\"theme\":\"light\"}");
}

// Clearing twice is fine even when the file is already gone; each clear repaints by the desktop,
// Dark giving black.
TEST_F(ThemeCommands, ClearRemovesTheFileAndFollowsTheDesktopEvenTwice) {
    write_file("{\"theme\":\"light\"}");
    window.scheme = ColorScheme::Dark;
    for (int round = 0; round < 2; ++round) {
        auto answer = call("clear_theme_preference");
        ASSERT_TRUE(answer.ok()) << round;
        EXPECT_TRUE(answer.value().is_null());
        EXPECT_FALSE(fs::exists(theme_file_path(data_dir)));
    }
    EXPECT_EQ(window.painted, (std::vector<Rgba>{kBlack, kBlack}));
    EXPECT_EQ(call("get_stored_theme").value(), "system");
}

// update_window_color paints from its argument but never writes; with the root removed it does not
// even create the data directory.
TEST_F(ThemeCommands, UpdateWindowColorNeverTouchesTheFile) {
    write_file("{\"theme\":\"dark\"}");
    ASSERT_TRUE(call("update_window_color", {{"theme", "light"}}).ok());
    EXPECT_EQ(window.painted, std::vector<Rgba>{kWhite});
    EXPECT_EQ(file_text(), "{\"theme\":\"dark\"}");

    fs::remove_all(m_root);
    ASSERT_TRUE(call("update_window_color", {{"theme", "dark"}}).ok());
    EXPECT_FALSE(fs::exists(data_dir));
}

// Without a window the stored preference still changes, while update_window_color neither paints
// nor writes.
TEST_F(ThemeCommands, WithoutAWindowNothingIsPaintedAndTheFileStillChanges) {
    window_present = false;
    ASSERT_TRUE(call("set_theme_preference", {{"theme", "dark"}}).ok());
    ASSERT_TRUE(call("update_window_color", {{"theme", "light"}}).ok());
    EXPECT_TRUE(window.painted.empty());
    EXPECT_EQ(file_text(), "{\"theme\":\"dark\"}");
}

// Both commands still answer ok and paint, once each, which gives the 2 colours; reading falls
// back to "system".
TEST_F(ThemeCommands, FileSystemErrorsAreSwallowed) {
    // The data directory's parent is a file, so neither the directory nor the file can exist.
    fs::create_directories(m_root);
    std::ofstream(m_root / "deep") << "not a directory";
    ASSERT_TRUE(call("set_theme_preference", {{"theme", "dark"}}).ok());
    ASSERT_TRUE(call("clear_theme_preference").ok());
    EXPECT_EQ(call("get_stored_theme").value(), "system");
    EXPECT_EQ(window.painted.size(), 2U);
}

// A missing key and a wrong type give different refusals, each naming the command and the key.
TEST_F(ThemeCommands, ThemeArgumentIsRequiredText) {
    struct Case {
        const char* command;
        Json args;
        const char* refusal;
    };
    const Case cases[] = {
        {"set_theme_preference", Json::object(),
         "command set_theme_preference missing required key theme"},
        {"update_window_color",
         {{"theme", nullptr}},
         "invalid args `theme` for command `update_window_color`: invalid type: null, expected a "
         "string"},
        {"update_window_color",
         {{"theme", 1}},
         "invalid args `theme` for command `update_window_color`: invalid type: integer `1`, "
         "expected a string"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        ASSERT_FALSE(answer.ok()) << c.command;
        EXPECT_EQ(answer.error(), c.refusal);
    }
    // A refused call neither paints nor writes.
    EXPECT_TRUE(window.painted.empty());
    EXPECT_FALSE(fs::exists(theme_file_path(data_dir)));
}

// Alpha is written as a fraction with three decimals: 255 gives 1.000, and 128/255 = 0.50196 gives
// 0.502.
TEST(WindowBackgroundCss, WritesTheSameRuleInEveryLocale) {
    const std::string black = "#tarvine-main { background-color: rgba(0,0,0,1.000); }";
    const std::string white = "#tarvine-main { background-color: rgba(255,255,255,1.000); }";
    EXPECT_EQ(window_background_css("tarvine-main", kBlack), black);
    EXPECT_EQ(window_background_css("tarvine-main", kWhite), white);
    EXPECT_EQ(window_background_css("w", Rgba{1, 2, 3, 128}),
              "#w { background-color: rgba(1,2,3,0.502); }");

    // GTK rejects "1,000", and the window would then never be painted.
    const test::ScopedGermanLocale german;
    ASSERT_TRUE(german.active()) << "de_DE.UTF-8 is missing: run scripts/install-deps.sh";
    // Under the German locale a decimal comma would give "1,000"; the rule must stay byte for byte
    // the same.
    EXPECT_EQ(window_background_css("tarvine-main", kBlack), black);
    EXPECT_EQ(window_background_css("tarvine-main", kWhite), white);
}

}  // namespace
}  // namespace tarvine
