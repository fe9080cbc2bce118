// Audio kept ahead of time for the player: which files, how many bytes, where they live and how
// they leave again; and the download itself against a loopback host.
#include "tarvine/keeping/audio_keeping.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "tarvine/image_relays/audio_relay.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;

// Every test keeps audio under this one account.
constexpr std::string_view kAccount = "account-a";

// A podcast host in memory: what it holds, what it was asked for and how much room each
// download was given.
struct FakeHost {
    // Body served for each exact URL.
    std::map<std::string, std::string> files;
    // Every URL requested, in order, including those that fail.
    std::vector<std::string> asked;
    // The max_bytes offered to each request, parallel to asked.
    std::vector<std::uint64_t> room;

    // Unknown URLs and a false go_on fail as not found, and bodies over max_bytes fail as too
    // large. Only a success writes the destination file, reporting audio/mpeg and the body's size.
    AudioFetch fetch() {
        return [this](const std::string& url, const fs::path& to, std::uint64_t max_bytes,
                      const GoOn& go_on) -> Result<AudioDownload> {
            // Recorded before any check, so refused requests still count.
            asked.push_back(url);
            room.push_back(max_bytes);
            const auto file = files.find(url);
            if (file == files.end() || !go_on()) {
                return Error{"not found"};
            }
            if (file->second.size() > max_bytes) {
                return Error{"too large"};
            }
            std::ofstream(to, std::ios::binary) << file->second;
            return AudioDownload{"audio/mpeg", file->second.size()};
        };
    }
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Entry names directly in dir, in directory order; the comparisons below involve at most one name,
// so order does not matter.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class AudioKeepingTest : public testing::Test {
  protected:
    // Opens a store with the given byte limit in the fixture directory and records its files
    // directory, where kept audio lives; an ASSERT failure returns only from this helper.
    void open_store(std::uint64_t max_bytes) {
        OfflineStoreSettings settings;
        settings.max_bytes = max_bytes;
        auto opened = OfflineStore::open(m_dir.path(), std::move(settings));
        ASSERT_TRUE(opened) << opened.error();
        m_store = std::move(opened).value();
        auto dir = m_store->files_dir();
        ASSERT_TRUE(dir) << dir.error();
        m_files = dir.value();
    }
    // Keeps one address for kAccount through the fake host, never asking to stop; keeper_room
    // defaults to unlimited, so only the store's own share limits the download.
    AudioKeeping keep(const std::string& address, std::uint64_t keeper_room = UINT64_MAX) {
        return keep_audio(*m_store, kAccount, address, keeper_room, m_host.fetch(),
                          [] { return true; });
    }
    // True when the store reports a keep time for the address's key; a lookup error counts as not
    // kept.
    bool kept(const std::string& address) {
        auto at = m_store->kept_at(kAccount, kept_audio_key(address));
        return at && at.value().has_value();
    }

    test::TempDir m_dir;
    std::unique_ptr<OfflineStore> m_store;
    fs::path m_files;
    FakeHost m_host;
};

TEST_F(AudioKeepingTest, KeepsAFileOnceBesideTheStoreCountedAgainstItsLimit) {
    open_store(10'000);
    const std::string address = "https://cdn.example/ep1.mp3";
    m_host.files[address] = std::string(300, 'e');
    ASSERT_EQ(keep(address), AudioKeeping::kept);

    // The row's body holds the file name rather than the audio, and the 300 bytes themselves sit
    // in the files directory.
    auto row = m_store->find(kAccount, kept_audio_key(address));
    ASSERT_TRUE(row && row.value());
    EXPECT_EQ(row.value()->content_type, "audio/mpeg");
    EXPECT_EQ(row.value()->body, kept_audio_file_name(kAccount, address));
    EXPECT_EQ(read_file(m_files / row.value()->body), std::string(300, 'e'));
    // The digest names the file: neither the address nor the account shows in the directory.
    EXPECT_EQ(row.value()->body.find("cdn"), std::string::npos);
    EXPECT_NE(kept_audio_file_name("account-b", address), row.value()->body);
    // kept_bytes covers at least the file's 300 bytes, while kept_audio_bytes counts the files
    // alone.
    auto bytes = m_store->kept_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_GE(bytes.value(), 300u);
    EXPECT_EQ(kept_audio_bytes(m_files), 300u);

    // Kept once: the next run does not download it again.
    EXPECT_EQ(keep(address), AudioKeeping::already_kept);
    EXPECT_EQ(m_host.asked.size(), 1u);
    // A host that fails leaves nothing behind, not even the partial file.
    EXPECT_EQ(keep("https://cdn.example/missing.mp3"), AudioKeeping::failed);
    // Only the earlier file remains after the failed keep.
    EXPECT_EQ(files_in(m_files), std::vector<std::string>{row.value()->body});
}

// Audio may use at most half the store's limit in total, and each download gets no more than the
// rest of that share or the keeper's room. With a 10000 limit the share is 5000, so after 3000 a
// 2001-byte file fails and a 2000-byte one still fits. Once exactly 5000 is used, the next keep
// reports no_room.
TEST_F(AudioKeepingTest, AudioGetsNoMoreThanItsShareOfTheLimitNorTheKeepersRoom) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::vector<std::size_t> sizes;  // kept in this order
        std::uint64_t keeper_room;
        std::vector<AudioKeeping> outcomes;
    };
    const Case cases[] = {
        {"within the share",
         10'000,
         {3000, 1900},
         UINT64_MAX,
         {AudioKeeping::kept, AudioKeeping::kept}},
        {"one file larger than the share", 10'000, {5001}, UINT64_MAX, {AudioKeeping::failed}},
        {"the share used up by earlier files",
         10'000,
         {3000, 2001, 2000},
         UINT64_MAX,
         {AudioKeeping::kept, AudioKeeping::failed, AudioKeeping::kept}},
        {"the share full to the byte",
         10'000,
         {5000, 1},
         UINT64_MAX,
         {AudioKeeping::kept, AudioKeeping::no_room}},
        {"the keeper's own room is smaller", 10'000, {600}, 500, {AudioKeeping::failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is closed before its directory is removed, so each case starts from an empty
        // store and host.
        m_store.reset();
        fs::remove_all(m_dir.path());
        m_host = FakeHost{};
        open_store(c.limit);
        std::vector<AudioKeeping> outcomes;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string address = "https://cdn.example/" + std::to_string(i) + ".mp3";
            m_host.files[address] = std::string(c.sizes[i], 'x');
            outcomes.push_back(keep(address, c.keeper_room));
        }
        EXPECT_EQ(outcomes, c.outcomes);
        // Whatever the outcomes, kept audio never exceeds half the limit.
        EXPECT_LE(kept_audio_bytes(m_files), c.limit / 2);
    }
}

// With a very large limit, each download is offered the fixed per-file bound rather than the whole
// share.
TEST_F(AudioKeepingTest, NoFileIsLargerThanTheBoundWhateverTheLimit) {
    open_store(std::uint64_t{1} << 40);
    m_host.files["https://cdn.example/long.mp3"] = "short";
    ASSERT_EQ(keep("https://cdn.example/long.mp3"), AudioKeeping::kept);
    EXPECT_EQ(m_host.room, std::vector<std::uint64_t>{kMaxKeptAudioFileBytes});
}

// Audio rows take part in the store's least-recently-read eviction, and their files are deleted
// together with the rows.
TEST_F(AudioKeepingTest, EvictedOrForgottenAudioLeavesNoFile) {
    open_store(2000);
    const std::string first = "https://cdn.example/1.mp3";
    const std::string second = "https://cdn.example/2.mp3";
    m_host.files[first] = std::string(600, '1');
    m_host.files[second] = std::string(300, '2');
    ASSERT_EQ(keep(first), AudioKeeping::kept);
    ASSERT_EQ(keep(second), AudioKeeping::kept);
    // The first file is read again, so the second is now the least recently read.
    ASSERT_TRUE(m_store->find(kAccount, kept_audio_key(first)));

    // What the user reads next needs room: the least recently read goes, file and all.
    ASSERT_TRUE(
        m_store->keep(kAccount, "GET /v1/sidebar", KeptAnswer{200, "", std::string(1000, 's'), 0}));
    EXPECT_TRUE(kept(first));
    EXPECT_FALSE(kept(second));
    EXPECT_EQ(files_in(m_files), std::vector<std::string>{kept_audio_file_name(kAccount, first)});

    // Signing out forgets every session's rows, and their files with them.
    ASSERT_TRUE(m_store->forget_all_but(""));
    EXPECT_TRUE(files_in(m_files).empty());
}

// The body is written with mode 0600, and its size and content type are reported. An error status,
// a body over max_bytes, a go_on that returns false or a failed connection each leave no file at
// the destination.
TEST(DownloadAudio, WritesTheWholeFileOwnerOnlyOrNothingAtAll) {
    test::TempDir dir;
    test::TestServer host;
    const std::string body(5000, 'a');
    host.route("/ep.mp3", test::CannedAnswer{200, {{"Content-Type", "audio/mpeg"}}, body});
    host.route("/gone.mp3", test::CannedAnswer{404, {}, "no"});
    const std::string origin = "http://127.0.0.1:" + std::to_string(host.port());
    const fs::path to = dir.path() / "ep.audio.part";

    auto fetched = download_audio(origin + "/ep.mp3", to, 10'000, [] { return true; });
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(fetched.value().bytes, body.size());
    EXPECT_EQ(fetched.value().content_type, "audio/mpeg");
    EXPECT_EQ(read_file(to), body);
    struct stat status {};
    ASSERT_EQ(::stat(to.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Removed so that each failure case can check that nothing was created.
    fs::remove(to);

    struct Case {
        const char* name;
        std::string path;
        std::uint64_t max_bytes;
        bool go_on;
    };
    const Case failures[] = {
        {"an error status", "/gone.mp3", 10'000, true},
        {"longer than allowed", "/ep.mp3", 4999, true},
        {"told to stop", "/ep.mp3", 10'000, false},
        {"no host there", "", 10'000, true},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        // An empty path sends the request to port 1 on loopback, where the test expects the
        // connection to fail.
        const std::string url = c.path.empty() ? "http://127.0.0.1:1/x.mp3" : origin + c.path;
        // Copied so the lambda captures a plain bool by value instead of a reference to the loop
        // variable.
        const bool go_on = c.go_on;
        EXPECT_FALSE(download_audio(url, to, c.max_bytes, [go_on] { return go_on; }));
        EXPECT_FALSE(fs::exists(to));
    }
}

}  // namespace
}  // namespace tarvine
