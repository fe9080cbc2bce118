#include <gtest/gtest.h>

#include <string>

#include "tarvine/core/asset_cache.hpp"
#include "tarvine/core/content_type.hpp"
#include "tarvine/core/routes.hpp"
#include "tarvine/util/diagnostics.hpp"
#include "tarvine/util/percent_decode.hpp"
#include "tarvine/util/utf8.hpp"

namespace tarvine {
namespace {

TEST(PercentDecodePath, DecodesLikeAnUnsignedIntegerParser) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"/feeds/42", "/feeds/42"},
        {"/a%2Fb", "/a/b"},
        {"/%41%62", "/Ab"},
        {"/%e2%82%ac", "/\xE2\x82\xAC"},  // a whole UTF-8 sequence
        {"/%+F", "/\x0F"},                // "+" is an accepted sign
        {"/%zz", "/%zz"},                 // not hex: kept
        {"/%4", "/%4"},                   // fewer than two bytes after "%"
        {"/%", "/%"},
        {"%41", "A"},
        {"/a+b", "/a+b"},  // "+" is not a space
        {"/%%41", "/%A"},  // "%%4" is no escape, the second "%" starts one
        {"/%-1", "/%-1"},  // a minus sign is not accepted
        {"/%++1", "/%++1"},
        {"/%ff", "/\xEF\xBF\xBD"},  // invalid UTF-8 after decoding is replaced
        {"/%c3", "/\xEF\xBF\xBD"},  // truncated sequence
        {"/%c3%a9", "/\xC3\xA9"},
        {"/%00x", std::string("/\0x", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode_path(c.input), c.expected) << c.input;
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\x80"
         "b",
         "a" + r + "b"},
        {"\xF0\x9F\x98", r},  // truncated 4-byte sequence: one replacement
        {"\xF0\x9F\x98"
         "a",
         r + "a"},
        {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
        {"\xED\xA0\x80", r + r + r},          // surrogate: E D is valid only up to 9F
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xE2\x82", r},
        {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.input), c.expected);
    }
}

TEST(ContentTypeFor, FollowsTheTextAfterTheLastDot) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"/_next/static/chunks/x.js", "text/javascript; charset=utf-8"},
        {"/m.mjs", "text/javascript; charset=utf-8"},
        {"/s.css", "text/css; charset=utf-8"},
        {"/i.svg", "image/svg+xml"},
        {"/i.png", "image/png"},
        {"/i.jpg", "image/jpeg"},
        {"/i.jpeg", "image/jpeg"},
        {"/i.gif", "image/gif"},
        {"/i.webp", "image/webp"},
        {"/favicon.ico", "image/x-icon"},
        {"/f.woff", "font/woff"},
        {"/f.woff2", "font/woff2"},
        {"/m.json", "application/json; charset=utf-8"},
        {"/robots.txt", "text/plain; charset=utf-8"},
        {"/", "text/html; charset=utf-8"},
        {"/inbox", "text/html; charset=utf-8"},
        {"/i.PNG", "text/html; charset=utf-8"},      // case-sensitive
        {"/v1.2/page", "text/html; charset=utf-8"},  // a dot in a directory counts
        {"/v1.css/page", "text/html; charset=utf-8"},
        {"/file.", "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_for(c.path), c.expected) << c.path;
    }
}

TEST(Routes, RelayPatternsTakeExactlyOneNonEmptySegment) {
    struct Case {
        std::string path;
        RouteKind kind;
        std::string param;
    };
    const Case cases[] = {
        {"/_image/abc", RouteKind::Image, "abc"},   {"/unfurl/abc", RouteKind::Unfurl, "abc"},
        {"/_image/a%2Fb", RouteKind::Image, "a/b"},  // decoded after matching
        {"/_image/", RouteKind::Static, ""},        {"/_image", RouteKind::Static, ""},
        {"/unfurl/a/b", RouteKind::Static, ""},     {"/_image/abc/", RouteKind::Static, ""},
        {"//_image/abc", RouteKind::Static, ""},    {"/index.html", RouteKind::Static, ""},
    };
    for (const auto& c : cases) {
        const RouteMatch match = match_route(c.path);
        EXPECT_EQ(match.kind, c.kind) << c.path;
        EXPECT_EQ(match.param, c.param) << c.path;
    }
}

TEST(Routes, RequestPathDropsQueryAndAuthority) {
    struct Case {
        std::string target;
        std::string path;
    };
    const Case cases[] = {
        {"/feeds.txt?x=1", "/feeds.txt"},
        {"/a#frag", "/a"},
        {"", "/"},
        {"?x", "/"},
        {"http://localhost:39871/inbox?y", "/inbox"},
        {"http://localhost:39871", "/"},
        {"*", "*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request_path(c.target), c.path) << c.target;
    }
}

TEST(AssetCache, NamesDropLeadingSlashesAndUseForwardSlashes) {
    EXPECT_EQ(asset_name_for_key("/index.html"), "index.html");
    EXPECT_EQ(asset_name_for_key("//feeds/__shell__.html"), "feeds/__shell__.html");
    EXPECT_EQ(asset_name_for_key("/a\\b\\c.js"), "a/b/c.js");
    EXPECT_EQ(asset_name_for_key("///"), "");
}

// The switch that silences or raises a module, and the sink's escaping. The levels are
// process-wide, so the test sets every module it relies on and puts "info" back at the end.
TEST(Diagnostics, ModulesAreSilencedOrRaisedOneByOne) {
    struct Case {
        std::string spec;
        bool accepted;
        LogLevel api;
        LogLevel relay;
    };
    const Case cases[] = {
        {"all=info", true, LogLevel::info, LogLevel::info},
        {"api=debug, relay=off", true, LogLevel::debug, LogLevel::off},
        {"all=error,relay=debug", true, LogLevel::error, LogLevel::debug},  // later entries win
        {"API=Info,,", true, LogLevel::info, LogLevel::debug},              // case, empty entries
        {"api=loud", false, LogLevel::info, LogLevel::debug},               // unknown level
        {"aip=debug", false, LogLevel::info, LogLevel::debug},              // unknown module
        {"bridge=debug", false, LogLevel::info, LogLevel::debug},   // the page bridge has no tag
        {"relay=off,api", false, LogLevel::info, LogLevel::debug},  // all or nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const auto error = configure_logging(c.spec);
        EXPECT_EQ(!error.has_value(), c.accepted);
        EXPECT_EQ(logging_level(LogModule::api), c.api);
        EXPECT_EQ(logging_level(LogModule::relay), c.relay);
    }

    ASSERT_FALSE(configure_logging("all=info,api=off,update=debug"));
    testing::internal::CaptureStderr();
    log_error(LogModule::api, "silenced");
    log_debug(LogModule::server, "below the server's level");
    log_debug(LogModule::update, "raised");
    log_info(LogModule::server, "GET /a\r\nforged: line\x7f");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "raised\nGET /a\\x0D\\x0Aforged: line\\x7F\n");
    ASSERT_FALSE(configure_logging("all=info"));
}

}  // namespace
}  // namespace tarvine
