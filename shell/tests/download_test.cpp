#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tarvine/api/download.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;
using test::CannedAnswer;
using test::list_dir;
using test::read_file;
using test::SeenRequest;
using test::TestServer;

// A server that answers /feeds.opml with the current export and /missing with 404, and a
// download directory in a fresh temporary directory.
class Download : public testing::Test {
  protected:
    Result<std::string> download(const std::string& target, const std::string& filename) {
        return download_and_save_file(m_server.origin() + target, filename, m_settings);
    }

    std::string m_export = "<opml version=\"2.0\"/>";
    TestServer m_server{[this](const SeenRequest& request) {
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
    const std::string names[] = {"/tmp/feeds.opml", "sub/feeds.opml", "..", "../feeds.opml",
                                 "feeds..opml", "", ".", std::string("a\0b", 3),
                                 // Hidden names: a page must not be able to plant ".bashrc" or
                                 // ".profile" in a download directory that is the home directory.
                                 ".bashrc", ".feeds.opml"};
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

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Without a download directory the file goes to the Downloads folder of the user's home, never
// to wherever the program happened to be started.
TEST_F(Download, WithoutADownloadDirectoryTheFileLandsInTheHomeDownloadsFolder) {
    m_settings.directory = [] { return std::optional<fs::path>(); };
    const fs::path home = m_root.path() / "home";
    const fs::path started_in = m_root.path() / "started-in";
    fs::create_directories(home / "Downloads");
    fs::create_directories(started_in);
    ScopedEnv home_env("HOME", home.string());
    const fs::path previous = fs::current_path();
    fs::current_path(started_in);
    auto saved = download("/feeds.opml", "feeds.opml");
    fs::current_path(previous);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved.value(), (home / "Downloads" / "feeds.opml").string());
    EXPECT_EQ(read_file(home / "Downloads" / "feeds.opml"), m_export);
    EXPECT_TRUE(list_dir(started_in).empty());
}

// A downloaded file is the user's own document: it gets the permissions the user's umask asks
// for, like any file a program creates, neither wider nor narrower.
TEST_F(Download, CreatesTheFileWithTheModeTheUmaskGives) {
    for (const ::mode_t mask : {::mode_t{022}, ::mode_t{027}, ::mode_t{077}, ::mode_t{002}}) {
        const ::mode_t previous = ::umask(mask);
        auto saved = download("/feeds.opml", "feeds.opml");
        ::umask(previous);
        ASSERT_TRUE(saved.ok()) << saved.error();
        const auto permissions = fs::status(m_dir / "feeds.opml").permissions();
        EXPECT_EQ(static_cast<::mode_t>(permissions), 0666 & ~mask) << std::oct << mask;
    }
}

// Every name the file system takes is accepted, up to its limit: the temporary file the body is
// first written to must not make a long name fail.
TEST_F(Download, AcceptsNamesUpToTheFileSystemsLimit) {
    const long limit = ::pathconf(m_dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 16);
    const auto name_of = [](std::size_t length) { return std::string(length - 5, 'n') + ".opml"; };
    for (const std::size_t length : {std::size_t{250}, static_cast<std::size_t>(limit)}) {
        auto saved = download("/feeds.opml", name_of(length));
        ASSERT_TRUE(saved.ok()) << length << ": " << saved.error();
        EXPECT_EQ(read_file(m_dir / name_of(length)), m_export) << length;
    }
    auto too_long = download("/feeds.opml", name_of(static_cast<std::size_t>(limit) + 1));
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error(), "Failed to write file: File name too long");
    EXPECT_EQ(list_dir(m_dir).size(), 2U) << "no temporary file is left behind";
}

// The whole file is held in memory before it is written: a larger answer than the limit fails as
// a read instead of growing memory until an allocation fails inside the transfer.
TEST_F(Download, RefusesAFileLargerThanTheLimitAndWritesNothing) {
    m_settings.max_bytes = m_export.size();
    ASSERT_TRUE(download("/feeds.opml", "fits.opml").ok());
    m_settings.max_bytes = m_export.size() - 1;
    auto result = download("/feeds.opml", "too-large.opml");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to read response: the file is larger than " +
                                  std::to_string(m_export.size() - 1) + " bytes");
    EXPECT_EQ(list_dir(m_dir), std::vector<std::string>{"fits.opml"});
    EXPECT_EQ(DownloadSettings{}.max_bytes, std::size_t{1} << 30);
}

}  // namespace
}  // namespace tarvine
