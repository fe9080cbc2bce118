/*
 * Tests the static file handler, the lookup of named assets and the in-memory asset cache, all
 * against a fixture bundle. handle_static turns a requested path and a flight flag into a status,
 * a body, a content type or a redirect target. It writes one diagnostic block to stderr per
 * request, which most tests capture and discard. load_asset searches the cache, then a
 * build-output directory, then a resources directory, and DiskSources builds those directories
 * afresh for each test. The last tests fill the global asset cache from the embedded bundle and
 * check how damaged entries are rejected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tarvine/core/asset_cache.hpp"
#include "tarvine/core/static_handler.hpp"
#include "support/fixture_bundle.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;
using test::fixture_cache;
using test::fixture_sources;

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kFlight = "text/x-component; charset=utf-8";

// One expected answer for a path requested with or without flight.
struct ResolutionCase {
    std::string path;
    Flight flight;
    unsigned status;
    std::string body;  // expected file contents (or the redirect target for a 301)
    std::string_view content_type;
};

// The label names the path and whether flight was asked for. A 301 carries its target in location
// and must have an empty body, and its content type is not checked.
void expect_response(const StaticResponse& response, const ResolutionCase& c) {
    const std::string label = c.path + (c.flight == Flight::Yes ? " (flight)" : "");
    EXPECT_EQ(response.status, c.status) << label;
    if (c.status == 301) {
        EXPECT_EQ(response.location, c.body) << label;
        EXPECT_TRUE(response.body.view().empty()) << label;
    } else {
        EXPECT_EQ(response.body.view(), c.body) << label;
        EXPECT_EQ(response.content_type, c.content_type) << label;
    }
}

// The address the user sees → the exported file, for documents and router payloads alike.
const std::vector<ResolutionCase>& resolution_cases() {
    // Built once on first use and shared afterwards. "", "/" and "///" all give the start page,
    // and a trailing slash is ignored. Without flight, a ".txt" address redirects to the address
    // without it. With flight, the same address, or one without ".txt", gives the router payload.
    // Addresses with no match fall back to the start page, and "/txt" gets no such treatment.
    static const std::vector<ResolutionCase> cases = {
        {"/", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        {"", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        {"///", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        {"/inbox", Flight::No, 200, "<!doctype html><title>inbox</title>", kHtml},
        {"/inbox/", Flight::No, 200, "<!doctype html><title>inbox</title>", kHtml},
        {"/feeds/42", Flight::No, 200, "feed-shell-document", kHtml},
        {"/feeds/42/read", Flight::No, 200, "feed-read-document", kHtml},
        {"/docs", Flight::No, 200, "docs-index-document", kHtml},
        {"/_next/static/chunks/x.js", Flight::No, 200, "console.log(\"x\");",
         "text/javascript; charset=utf-8"},
        {"/inbox.txt", Flight::No, 301, "/inbox", {}},
        {"/robots.txt", Flight::No, 301, "/robots", {}},
        {"/robots", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        {"/feeds/42.txt", Flight::Yes, 200, "feed-shell-payload", kFlight},
        {"/feeds/42/read.txt", Flight::Yes, 200, "feed-read-payload", kFlight},
        {"/feeds/42/read", Flight::Yes, 200, "feed-read-payload", kFlight},
        {"/", Flight::Yes, 200, "start-payload", kFlight},
        {"/inbox.txt", Flight::Yes, 200, "inbox-payload", kFlight},
        // The last segment keeps a dot after ".txt" is removed: only full names are tried.
        {"/feeds/42/__next._tree.txt", Flight::Yes, 200, "start-payload", kFlight},
        {"/no/such/page", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        {"/a/b/c", Flight::No, 200, "a-shell-c-document", kHtml},  // only the 2nd is replaced
        {"/a%2Fb", Flight::No, 200, "a-b-document", kHtml},
        {"/_headers", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        // A miss keeps the content type of the address asked for.
        {"/favicon.ico", Flight::No, 200, "<!doctype html><title>start</title>", "image/x-icon"},
        {"/%69nbox", Flight::No, 200, "<!doctype html><title>inbox</title>", kHtml},
        {"/txt", Flight::No, 200, "<!doctype html><title>start</title>", kHtml},
        {"/.txt", Flight::No, 301, "/", {}},
    };
    return cases;
}

TEST(HandleStatic, ResolvesAddressesToExportedFiles) {
    const StaticSources sources = fixture_sources();
    for (const auto& c : resolution_cases()) {
        // Only the response is checked here, so each request's diagnostic block is captured and
        // thrown away.
        testing::internal::CaptureStderr();
        const StaticResponse response = handle_static(sources, c.path, c.flight);
        testing::internal::GetCapturedStderr();
        expect_response(response, c);
    }
}

TEST(HandleStatic, WritesOneDiagnosticBlockPerRequest) {
    struct Case {
        std::string path;
        Flight flight;
        std::string log;
    };
    // The first line is the path, logged as "/" when empty, with the flight flag. The second line
    // is the content type served, "301 -> " with the target, or the status alone.
    const Case cases[] = {
        {"/inbox", Flight::No,
         "handle_static: /inbox (flight=false)\n  -> text/html; charset=utf-8\n"},
        {"/feeds.txt", Flight::No,
         "handle_static: /feeds.txt (flight=false)\n  -> 301 -> /feeds\n"},
        {"/x.txt", Flight::Yes,
         "handle_static: /x.txt (flight=true)\n  -> text/x-component; charset=utf-8\n"},
        {"", Flight::No, "handle_static: / (flight=false)\n  -> text/html; charset=utf-8\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        static_cast<void>(handle_static(fixture_sources(), c.path, c.flight));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    }
}

TEST(HandleStatic, AnswersNotFoundWhenNoSourceHasTheStartPage) {
    // With an empty cache and no directories, even the start-page fallback finds nothing, so the
    // answer is a plain-text 404.
    const AssetCache empty;
    testing::internal::CaptureStderr();
    const StaticResponse response =
        handle_static(StaticSources{&empty, {}, std::nullopt}, "/x", Flight::No);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "handle_static: /x (flight=false)\n  -> 404\n");
    EXPECT_EQ(response.status, 404U);
    EXPECT_EQ(response.body.view(), "not found");
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
}

class DiskSources : public testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs of the test binary apart. secret.html
        // lies outside both served directories and is the file the escape test must never reach.
        m_root = fs::temp_directory_path() / ("tarvine-disk-" + std::to_string(::getpid()));
        fs::create_directories(m_root / "out" / "only");
        fs::create_directories(m_root / "resources");
        write(m_root / "out" / "only" / "disk.html", "from-build-output");
        write(m_root / "out" / "index.html", "disk-index");
        write(m_root / "resources" / "res.html", "from-resources");
        write(m_root / "secret.html", "outside");
    }
    void TearDown() override { fs::remove_all(m_root); }

    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    StaticSources sources() const {
        return StaticSources{&fixture_cache(), m_root / "out", m_root / "resources"};
    }
    fs::path m_root;
};

TEST_F(DiskSources, CacheWinsThenBuildOutputThenResources) {
    const StaticSources s = sources();
    // index.html exists in both the cache and the build output, so the cache's copy shows the
    // lookup order. The other names exist in only one place each.
    EXPECT_EQ(load_asset(s, "index.html")->view(), "<!doctype html><title>start</title>");
    EXPECT_EQ(load_asset(s, "only/disk.html")->view(), "from-build-output");
    EXPECT_EQ(load_asset(s, "res.html")->view(), "from-resources");
    EXPECT_FALSE(load_asset(s, "missing.html").has_value());
}

TEST_F(DiskSources, NamesNeverLeaveTheirDirectory) {
    const StaticSources s = sources();
    // Parent steps, including ones hidden after a real subdirectory, and an absolute path that
    // points at the file all return nothing.
    for (const std::string& name :
         std::vector<std::string>{"../secret.html", "only/../../secret.html", "./../secret.html",
                                  (m_root / "secret.html").string()}) {
        EXPECT_FALSE(load_asset(s, name).has_value()) << name;
    }
    // Through the handler, an encoded ".." is decoded before splitting and still refused.
    testing::internal::CaptureStderr();
    const StaticResponse response = handle_static(s, "/%2E%2E/secret", Flight::No);
    testing::internal::GetCapturedStderr();
    // The refused name falls through to the start page, not to secret.html.
    EXPECT_EQ(response.body.view(), "<!doctype html><title>start</title>");
}

TEST(AssetCacheFill, DecompressesEveryEntryAndInstallsOnce) {
    const auto& store = bundles::test_bundle();
    const AssetCache& cache = fixture_cache();
    // Every bundle entry is in the fixture cache, decompressed.
    ASSERT_EQ(cache.size(), store.entries().size());
    EXPECT_EQ(cache.at("feeds/__shell__/read.txt"), "feed-read-payload");
    EXPECT_EQ(cache.at("_headers"), "/*\n  X-Frame-Options: DENY\n");
    EXPECT_EQ(store.resolve("/inbox.txt"), std::optional<std::string>("inbox-payload"));
    EXPECT_FALSE(store.resolve("/nope").has_value());

    // The first fill installs a cache into ASSET_CACHE with one entry per bundle entry. A later
    // fill leaves the same pointer in place.
    fill_asset_cache(store);
    const AssetCache* installed = ASSET_CACHE.load();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->size(), store.entries().size());
    // A second fill keeps the installed cache.
    fill_asset_cache(store);
    EXPECT_EQ(ASSET_CACHE.load(), installed);
    // Filling hands the compressed bytes' pages back to the kernel; they still read the same.
    EXPECT_EQ(store.resolve("/inbox.txt"), std::optional<std::string>("inbox-payload"));
    EXPECT_EQ(store.resolve("/_headers"),
              std::optional<std::string>("/*\n  X-Frame-Options: DENY\n"));
}

TEST(EmbeddedStore, DamagedBytesResolveToNothing) {
    const auto& store = bundles::test_bundle();
    const EmbeddedAsset& first = store.entries().front();
    EmbeddedAsset wrong_size = first;
    // A size one byte too large, or an offset far past the data, makes decompress return nothing
    // rather than bytes.
    wrong_size.size += 1;
    EXPECT_FALSE(store.decompress(wrong_size).has_value());
    EmbeddedAsset out_of_range = first;
    out_of_range.offset = 1U << 30;
    EXPECT_FALSE(store.decompress(out_of_range).has_value());
}

}  // namespace
}  // namespace tarvine
