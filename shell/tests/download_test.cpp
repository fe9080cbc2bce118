#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bridge/download.hpp"
#include "support/bridge_temp_dir.hpp"
#include "support/bridge_test_server.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;
using test::BridgeTestServer;
using test::CannedAnswer;
using test::list_dir;
using test::read_file;
using test::SeenRequest;

// A server that answers /feeds.opml with the current export and /missing with 404, and a
// download directory in a fresh temporary directory.
class Download : public testing::Test {
  protected:
    Result<std::string> download(const std::string& target, const std::string& filename) {
        return download_and_save_file(m_server.origin() + target, filename, m_settings);
    }

    std::string m_export = "<opml version=\"2.0\"/>";
    BridgeTestServer m_server{[this](const SeenRequest& request) {
        if (request.target == "/feeds.opml") {
            return CannedAnswer{200, {{"Content-Type", "text/x-opml"}}, m_export};
        }
        if (request.target == "/moved") {
            return CannedAnswer{301, {{"Location", "/feeds.opml"}}, ""};
        }
        return CannedAnswer{404, {}, "not here"};
    }};
    test::TempDir m_root;
    fs::path m_dir = m_root.path();
    DownloadSettings m_settings{[this] { return std::optional<fs::path>(m_dir); }};
};

TEST_F(Download, SavesTheBodyUnderTheNameAndAnswersTheFullPath) {
    auto saved = download("/feeds.opml", "feeds-2026-12-12.opml");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved.value(), (m_dir / "feeds-2026-12-12.opml").string());
    EXPECT_EQ(read_file(m_dir / "feeds-2026-12-12.opml"), m_export);
    EXPECT_EQ(list_dir(m_dir), std::vector<std::string>{"feeds-2026-12-12.opml"});

    const auto seen = m_server.requests();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_TRUE(seen[0].values("User-Agent").empty());
    EXPECT_TRUE(seen[0].values("Authorization").empty());
}

TEST_F(Download, TheSameNameTwiceReplacesTheFirstFile) {
    ASSERT_TRUE(download("/feeds.opml", "feeds.opml").ok());
    m_export = "<opml version=\"2.0\"><body/></opml>";
    auto second = download("/moved", "feeds.opml");  // redirects are followed
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(read_file(m_dir / "feeds.opml"), m_export);
    EXPECT_EQ(list_dir(m_dir), std::vector<std::string>{"feeds.opml"});
}

TEST_F(Download, AnErrorAnswerWritesNothingAndKeepsAnExistingFile) {
    test::write_file(m_dir / "feeds.opml", "earlier export");
    auto result = download("/missing", "feeds.opml");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP error: 404 Not Found");
    EXPECT_EQ(read_file(m_dir / "feeds.opml"), "earlier export");
    EXPECT_EQ(list_dir(m_dir), std::vector<std::string>{"feeds.opml"});
}

TEST_F(Download, ReportsUnusableAddressesAsDownloadFailures) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    const std::string urls[] = {"not a url", "feeds.opml", "", "ftp://127.0.0.1/x",
                                refused + "/feeds.opml"};
    for (const std::string& url : urls) {
        auto result = download_and_save_file(url, "feeds.opml", m_settings);
        ASSERT_FALSE(result.ok()) << url;
        EXPECT_TRUE(result.error().starts_with("Failed to download file: ")) << result.error();
        EXPECT_GT(result.error().size(), std::string("Failed to download file: ").size());
    }
    EXPECT_TRUE(list_dir(m_dir).empty());
}

TEST_F(Download, AMissingDirectoryFailsAtTheWrite) {
    m_dir = m_root.path() / "Downloads";
    auto result = download("/feeds.opml", "feeds.opml");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to write file: No such file or directory");
    EXPECT_FALSE(fs::exists(m_dir));
}

TEST_F(Download, RefusesNamesThatLeaveTheDirectoryAndFetchesNothing) {
    const std::string names[] = {
        "/tmp/feeds.opml",     "sub/feeds.opml", "..", "../feeds.opml", "feeds..opml", "", ".",
        std::string("a\0b", 3)};
    for (const std::string& name : names) {
        auto result = download("/feeds.opml", name);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_TRUE(result.error().starts_with("Failed to write file: the file name "))
            << result.error();
    }
    EXPECT_EQ(m_server.request_count(), 0U);
    EXPECT_TRUE(list_dir(m_dir).empty());
}

TEST_F(Download, ReplacesASymbolicLinkAtTheTargetWithoutFollowingIt) {
    const fs::path outside = m_root.path() / "outside.txt";
    fs::create_directories(m_root.path() / "dl");
    m_dir = m_root.path() / "dl";
    test::write_file(outside, "precious");
    fs::create_symlink(outside, m_dir / "feeds.opml");
    ASSERT_TRUE(download("/feeds.opml", "feeds.opml").ok());
    EXPECT_FALSE(fs::is_symlink(m_dir / "feeds.opml"));
    EXPECT_EQ(read_file(m_dir / "feeds.opml"), m_export);
    EXPECT_EQ(read_file(outside), "precious");
}

TEST_F(Download, WithoutADownloadDirectoryTheFileLandsInTheWorkingDirectory) {
    m_settings.directory = [] { return std::optional<fs::path>(); };
    const fs::path previous = fs::current_path();
    fs::current_path(m_root.path());
    auto saved = download("/feeds.opml", "feeds.opml");
    fs::current_path(previous);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved.value(), "./feeds.opml");
    EXPECT_EQ(read_file(m_root.path() / "feeds.opml"), m_export);
}

}  // namespace
}  // namespace tarvine
