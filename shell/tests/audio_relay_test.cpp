// The audio relay: the page's media element plays a kept audio file offline, seeking through it
// with byte ranges, and is sent on to the address itself when nothing was kept.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/fixture_bundle.hpp"
#include "support/image_key.hpp"
#include "support/relay_client.hpp"
#include "support/relay_server.hpp"
#include "tarvine/image_relays/audio_relay.hpp"
#include "tarvine/image_relays/byte_range.hpp"
#include "tarvine/image_relays/relays.hpp"
#include "tarvine/offline/offline_store.hpp"
#include "tarvine/server/local_server.hpp"

namespace tarvine {
namespace {

using test::base64url;

using test::FullReply;
using test::RelayClient;
using Kind = ByteRangeAnswer::Kind;

// Each case is read against a 1000-byte body, so the last byte is 999. "bytes=-100" is a suffix:
// 1000 - 100 gives 900-999. "bytes=990-5000" has its end clamped to 999. "bytes=-5000" is clamped
// to start at 0. A start at or past 1000, or a zero-length suffix, is unsatisfiable.
TEST(ByteRange, ReadsOneRangeAgainstTheBodysSize) {
    struct Case {
        std::optional<std::string_view> header;
        ByteRangeAnswer expected;
    };
    const Case cases[] = {
        {std::nullopt, {Kind::whole}},
        {"bytes=0-99", {Kind::part, 0, 99}},
        {"bytes=10-", {Kind::part, 10, 999}},
        {"bytes=990-5000", {Kind::part, 990, 999}},
        {"bytes=-100", {Kind::part, 900, 999}},
        {"bytes=-5000", {Kind::part, 0, 999}},
        {"Bytes=5-6", {Kind::part, 5, 6}},
        {" bytes=5-6 ", {Kind::part, 5, 6}},
        {"bytes=1000-", {Kind::unsatisfiable}},
        {"bytes=-0", {Kind::unsatisfiable}},
        // Not one byte range: ignored, the whole body answers.
        {"bytes=0-1,5-6", {Kind::whole}},
        {"bytes=9-3", {Kind::whole}},
        {"items=0-1", {Kind::whole}},
        {"bytes=a-b", {Kind::whole}},
        {"bytes=5", {Kind::whole}},
    };
    for (const Case& c : cases) {
        // The trace labels a failure with its header, or "(none)" when it is absent, because all
        // cases share one loop.
        SCOPED_TRACE(std::string(c.header.value_or("(none)")));
        const ByteRangeAnswer answer = byte_range_of(c.header, 1000);
        EXPECT_EQ(answer.kind, c.expected.kind);
        EXPECT_EQ(answer.first, c.expected.first);
        EXPECT_EQ(answer.last, c.expected.last);
    }
    // With an empty body even "bytes=0-" has no first byte, so it is unsatisfiable rather than
    // whole.
    EXPECT_EQ(byte_range_of("bytes=0-", 0).kind, Kind::unsatisfiable);
}

// The address the fixture keeps its audio under. The tests reach it through the relay's /_audio/
// path.
constexpr std::string_view kEpisode = "https://cdn.example/show/ep1.mp3";

// A local server with the relays over a store in a fresh directory, one audio file kept in it
// for "account-a", and a switchable session.
class KeptAudio : public testing::Test {
  protected:
    // The server is started last, after the file is written and its row kept, so the first request
    // already finds the kept copy.
    KeptAudio() {
        auto store = OfflineStore::open(m_cache.path() / "offline");
        EXPECT_TRUE(store) << store.error();
        m_store = std::move(store).value();
        // 1000 bytes cycling 'a' to 'z', so each range case compares a distinct slice; the size
        // gives the "/1000" in every Content-Range.
        for (int i = 0; i < 1000; ++i) {
            m_audio.push_back(static_cast<char>('a' + i % 26));
        }
        auto dir = m_store->files_dir();
        EXPECT_TRUE(dir) << dir.error();
        // The row's body names this file rather than holding the bytes, and file_bytes records its
        // 1000-byte length.
        std::ofstream(dir.value() / "kept.audio", std::ios::binary) << m_audio;
        KeptAnswer row;
        row.content_type = "audio/mpeg";
        row.body = "kept.audio";
        row.file_bytes = m_audio.size();
        // The copy is kept only for "account-a", which is also the session m_account starts with.
        EXPECT_TRUE(m_store->keep("account-a", kept_audio_key(kEpisode), std::move(row)));

        RelayOptions options;
        // The relay asks for the store and the session through these callbacks. The account read
        // is locked because server threads call it while sign_in changes m_account on the test
        // thread.
        options.keeping.store = [this] { return m_store.get(); };
        options.keeping.account = [this] {
            std::lock_guard lock(m_lock);
            return m_account;
        };
        m_port = test::start_relay_server(m_runtime, std::move(options));
    }

    // Encodes the address with base64url into the /_audio/ path. The method can be changed so the
    // HEAD check uses the same helper.
    FullReply get(std::string_view address,
                  const std::vector<std::pair<std::string, std::string>>& headers = {},
                  const std::string& method = "GET") {
        return RelayClient(m_port).request(method, "/_audio/" + base64url(address), headers);
    }
    // Passing nullopt stands for being signed out.
    void sign_in(std::optional<std::string> account) {
        std::lock_guard lock(m_lock);
        m_account = std::move(account);
    }

    // Declared first so it is destroyed last, after m_store, which has its files in this
    // directory.
    test::TempDir m_cache;
    std::unique_ptr<OfflineStore> m_store;
    std::string m_audio;
    Runtime m_runtime{2};
    unsigned short m_port = 0;
    std::mutex m_lock;
    std::optional<std::string> m_account = std::string("account-a");
};

TEST_F(KeptAudio, PlaysTheKeptFileWithTheRangesAMediaElementAsksFor) {
    struct Case {
        const char* range;  // "" for none
        unsigned status;
        std::string body;
        const char* content_range;
    };
    const Case cases[] = {
        {"", 200, m_audio, ""},
        {"bytes=0-1", 206, m_audio.substr(0, 2), "bytes 0-1/1000"},
        {"bytes=500-", 206, m_audio.substr(500), "bytes 500-999/1000"},
        {"bytes=-10", 206, m_audio.substr(990), "bytes 990-999/1000"},
        {"bytes=1000-", 416, "", "bytes */1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<std::pair<std::string, std::string>> headers;
        // An empty range string means no Range header is sent at all, which is a different request
        // from an empty header value.
        if (*c.range != '\0') {
            headers.emplace_back("Range", c.range);
        }
        const FullReply reply = get(kEpisode, headers);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_TRUE(reply.complete);
        EXPECT_EQ(reply.header("Content-Range"), c.content_range);
        EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
        // This header tells the caller that the answer came from the offline store and not from
        // the network.
        EXPECT_EQ(reply.header("x-tarvine-offline"), "kept");
        if (c.status != 416) {
            EXPECT_EQ(reply.header("Content-Type"), "audio/mpeg");
        }
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
    }
    // HEAD reports the full length of 1000 with status 200.
    const FullReply head = get(kEpisode, {}, "HEAD");
    EXPECT_EQ(head.status, 200U);
    EXPECT_EQ(head.header("Content-Length"), "1000");
}

// The address written with an uppercase host, the default port 443 and a "./" segment must still
// find the copy kept under the plain form.
TEST_F(KeptAudio, FindsTheCopyUnderAnyFormOfItsAddressForItsSessionOnly) {
    // The page's parser writes the same address the keeper kept under.
    EXPECT_EQ(get("https://CDN.example:443/show/./ep1.mp3").body, m_audio);

    const std::string redirected = "https://cdn.example/show/ep2.mp3";
    struct Case {
        const char* name;
        std::optional<std::string> account;
        std::string address;
    };
    // Three misses, each answered with a 307 to the address itself: the address was never kept,
    // the copy belongs to another session, or no session exists.
    const Case cases[] = {
        {"never kept", "account-a", redirected},
        {"kept for another session", "account-b", std::string(kEpisode)},
        {"signed out", std::nullopt, std::string(kEpisode)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching the session between requests works because the account callback is read on
        // each request.
        sign_in(c.account);
        const FullReply reply = get(c.address);
        // The element goes on to the address itself, as it would without the relay.
        EXPECT_EQ(reply.status, 307U);
        EXPECT_EQ(reply.header("Location"), c.address);
        EXPECT_EQ(reply.body, "");
    }
}

TEST_F(KeptAudio, RefusesWhatIsNoWebAddressAndWhatNoLongerHasItsFile) {
    // '*' is not in the base64url alphabet, so the path does not decode and the answer is 400. A
    // file: address decodes but is not a web address, so it is refused rather than redirected.
    EXPECT_EQ(RelayClient(m_port).request("GET", "/_audio/not*base64").status, 400U);
    EXPECT_EQ(get("file:///etc/passwd").status, 400U);
    // A row whose file is gone (swept, removed by hand) is as good as none.
    auto dir = m_store->files_dir();
    ASSERT_TRUE(dir);
    // Only the file is removed; its row stays. A row without its file is answered with a 307, the
    // same as no row at all.
    std::filesystem::remove(dir.value() / "kept.audio");
    EXPECT_EQ(get(kEpisode).status, 307U);
}

}  // namespace
}  // namespace tarvine
