// The pictures the image relay keeps for reading offline: what it keeps, for whom, and when it
// answers with the kept copy.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>

#include "support/temp_dir.hpp"
#include "support/fixture_bundle.hpp"
#include "support/image_key.hpp"
#include "support/relay_client.hpp"
#include "support/relay_server.hpp"
#include "support/test_server.hpp"
#include "tarvine/offline/offline_store.hpp"
#include "tarvine/image_relays/address_policy.hpp"
#include "tarvine/image_relays/relays.hpp"
#include "tarvine/server/local_server.hpp"

namespace tarvine {
namespace {

using test::base64url;

namespace net = boost::asio;
using Address = net::ip::address;
using test::CannedAnswer;
using test::FullReply;
using test::RelayClient;
using test::TestServer;

// The bytes the origin serves at /cat.png; a kept copy must give them back byte for byte.
constexpr std::string_view kPicture = "\x89PNG-kept-picture";

// How the picture's origin is (or is not) reached for the next request.
enum class Origin { Up, NoAddress, Refusing, Failing, Blocked, Silent };

// A host that never accepts a connection and never refuses one either, as an unreachable host
// behind a firewall that drops packets: a listener whose accept queue is full, so the kernel drops
// every further connection attempt unanswered.
class SilentHost {
  public:
    // With a backlog of 0 and three non-blocking connects that are never accepted, the listener's
    // queue is full, so later connection attempts to this address and port get no answer and the
    // relay waits until its connect timeout. The sleep gives the fillers time to finish their
    // handshakes before any request is made.
    SilentHost(const char* address, unsigned short port) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets the port be bound again at once when the next fixture is created.
        const int reuse = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
        EXPECT_EQ(::listen(m_listener, 0), 0);
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof where);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~SilentHost() {
        for (const int filler : m_fillers) {
            ::close(filler);
        }
        ::close(m_listener);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

  private:
    int m_listener = -1;
    std::array<int, 3> m_fillers{};
};

// A relay over a store in a fresh directory, with a switchable session and a picture host,
// "pics.test", whose reachability the test sets.
class KeptImages : public testing::Test {
  protected:
    KeptImages() : m_origin(net::ip::make_address("127.0.0.2")) {
        auto store = OfflineStore::open(m_cache.path() / "offline");
        EXPECT_TRUE(store) << store.error();
        m_store = std::move(store).value();
        m_origin.route("/cat.png",
                       CannedAnswer{200, {{"Content-Type", "image/png"}}, std::string(kPicture)});
        m_origin.route("/other.png",
                       CannedAnswer{200, {{"Content-Type", "image/png"}}, "other-picture"});
        m_origin.route("/big.png",
                       CannedAnswer{200, {{"Content-Type", "image/png"}}, std::string(64, 'b')});
        m_origin.route("/gone.png", CannedAnswer{404, {}, ""});

        RelayOptions options;
        options.resolve = [this](const std::string& host,
                                 unsigned short) -> Result<std::vector<Address>> {
            if (host != "pics.test") {
                return Error{"Name or service not known"};
            }
            switch (origin()) {
                case Origin::NoAddress:
                    return Error{"Temporary failure in name resolution"};
                case Origin::Refusing:  // nothing listens there
                    return std::vector<Address>{net::ip::make_address("127.0.0.3")};
                case Origin::Blocked:
                    return std::vector<Address>{net::ip::make_address("10.1.2.3")};
                case Origin::Silent:
                    return std::vector<Address>{net::ip::make_address("127.0.0.4")};
                default:
                    return std::vector<Address>{net::ip::make_address("127.0.0.2")};
            }
        };
        options.is_blocked = [](const Address& address) {
            return address != net::ip::make_address("127.0.0.2") &&
                   address != net::ip::make_address("127.0.0.3") &&
                   address != net::ip::make_address("127.0.0.4") && is_blocked_address(address);
        };
        options.local_addresses = [] { return std::vector<Address>{}; };
        // The store and the account are read through callbacks on every request, so sign_in takes
        // effect on the next request. The account is read under m_lock because the relay reads it
        // while the test thread may be changing it.
        options.keeping.store = [this] { return m_store.get(); };
        options.keeping.account = [this] {
            std::lock_guard lock(m_lock);
            return m_account;
        };
        // 32 bytes lets /cat.png and /other.png be kept while /big.png's 64 bytes are too many.
        options.keeping.max_image_bytes = 32;
        // Bounds how long the Silent case waits before the kept copy is used.
        options.connect_timeout = std::chrono::milliseconds(300);

        m_port = test::start_relay_server(m_runtime, std::move(options));
    }

    std::string url(std::string_view path) const {
        return "http://pics.test:" + std::to_string(m_origin.port()) + std::string(path);
    }

    // Sets the origin's state before connecting, then asks the relay for the picture under
    // /_image/ followed by its base64url address.
    FullReply get(std::string_view path, Origin origin_state,
                  const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        set_origin(origin_state);
        RelayClient client(m_port);
        return client.request("GET", "/_image/" + base64url(url(path)), headers);
    }

    void sign_in(std::optional<std::string> account) {
        std::lock_guard lock(m_lock);
        m_account = std::move(account);
    }
    void set_origin(Origin state) {
        std::lock_guard lock(m_lock);
        m_origin_state = state;
    }
    Origin origin() {
        std::lock_guard lock(m_lock);
        return m_origin_state;
    }

    // Keeping happens after the answer has gone: waits until the store holds `bytes`.
    bool wait_for_kept_bytes(std::uint64_t bytes) {
        // The total must equal `bytes` exactly, so a picture kept when it should not be also fails
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto kept = m_store->kept_bytes();
            if (kept && kept.value() == bytes) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto kept = m_store->kept_bytes();
        ADD_FAILURE() << "kept " << (kept ? std::to_string(kept.value()) : kept.error())
                      << " bytes, not " << bytes;
        return false;
    }
    // Computes what the store should count for the picture under its kept-image key, with the
    // content type the origin serves.
    std::uint64_t cost_of(std::string_view path, std::string_view body) {
        KeptAnswer answer;
        answer.content_type = "image/png";
        answer.body = std::string(body);
        return kept_answer_cost(kept_image_key(url(path)), answer);
    }

    test::TempDir m_cache;
    std::unique_ptr<OfflineStore> m_store;
    TestServer m_origin;
    // Declared after m_origin so that the origin's port is already known when the SilentHost binds
    // it on 127.0.0.4.
    SilentHost m_silent{"127.0.0.4", m_origin.port()};
    Runtime m_runtime{2};
    unsigned short m_port = 0;
    std::mutex m_lock;
    // The session starts signed in as account-a.
    std::optional<std::string> m_account = std::string("account-a");
    Origin m_origin_state = Origin::Up;
};

// One online fetch keeps the picture; after that each way of not reaching the origin must yield
// the kept copy, marked as kept and sent with a nosniff header and a sandbox policy.
TEST_F(KeptImages, AnswersWithTheKeptPictureWhenItsOriginCannotBeReached) {
    const FullReply online = get("/cat.png", Origin::Up);
    ASSERT_EQ(online.status, 200U);
    EXPECT_EQ(online.body, kPicture);
    EXPECT_EQ(online.header("x-tarvine-offline"), "");
    // Counted against the store's limit like every kept answer.
    ASSERT_TRUE(wait_for_kept_bytes(cost_of("/cat.png", kPicture)));

    for (const Origin state :
         {Origin::NoAddress, Origin::Refusing, Origin::Silent, Origin::Failing}) {
        if (state == Origin::Failing) {
            // The origin stays reachable but answers 503, which must also give way to the kept
            // copy.
            m_origin.route("/cat.png", CannedAnswer{503, {}, "busy"});
        }
        const FullReply offline = get("/cat.png", state);
        EXPECT_EQ(offline.status, 200U) << static_cast<int>(state);
        EXPECT_EQ(offline.body, kPicture) << static_cast<int>(state);
        EXPECT_EQ(offline.header("Content-Type"), "image/png");
        EXPECT_EQ(offline.header("x-tarvine-offline"), "kept");
        EXPECT_EQ(offline.header("X-Content-Type-Options"), "nosniff");
        EXPECT_NE(offline.header("Content-Security-Policy").find("sandbox"), std::string::npos);
        EXPECT_TRUE(offline.complete);
    }
    // A refusal of the relay's own stands: an address that now leads somewhere blocked.
    EXPECT_EQ(get("/cat.png", Origin::Blocked).status, 403U);
    // A picture never kept fails as it always has.
    EXPECT_EQ(get("/other.png", Origin::NoAddress).status, 400U);
    // Without a kept copy, a refused connection and a silent host both give 502.
    EXPECT_EQ(get("/other.png", Origin::Refusing).status, 502U);
    EXPECT_EQ(get("/other.png", Origin::Silent).status, 502U);
}

// The address as written has a dot segment and tracking parameters, while the later request uses
// the plain path; both must lead to the same kept key.
TEST_F(KeptImages, FindsAPictureKeptUnderAnotherFormOfItsAddress) {
    // Kept as the content wrote it (a dot segment, tracking parameters), found as the page asks.
    const std::string written = url("/a/../cat.png?utm_source=ahead&fbclid=1");
    set_origin(Origin::Up);
    // Sent directly, since get() would build the address from the path without the written extras.
    ASSERT_EQ(RelayClient(m_port).request("GET", "/_image/" + base64url(written)).status, 200U);
    ASSERT_TRUE(wait_for_kept_bytes(cost_of("/cat.png", kPicture)));
    const FullReply offline = get("/cat.png", Origin::NoAddress);
    EXPECT_EQ(offline.status, 200U);
    EXPECT_EQ(offline.body, kPicture);
}

// The wait below checks for exactly the cost of /cat.png, which shows the signed-out fetch of
// /other.png kept nothing.
TEST_F(KeptImages, KeepsForTheSignedInSessionOnlyAndFindsItForNoOther) {
    sign_in(std::nullopt);
    ASSERT_EQ(get("/other.png", Origin::Up).status, 200U);
    sign_in("account-a");
    ASSERT_EQ(get("/cat.png", Origin::Up).status, 200U);
    // Only the signed-in session's picture, and nothing of the one read signed out.
    ASSERT_TRUE(wait_for_kept_bytes(cost_of("/cat.png", kPicture)));
    EXPECT_EQ(get("/other.png", Origin::NoAddress).status, 400U);

    sign_in("account-b");
    // Another account, and then no account, must not see account-a's copy, while account-a finds
    // it again.
    EXPECT_EQ(get("/cat.png", Origin::NoAddress).status, 400U);
    sign_in(std::nullopt);
    EXPECT_EQ(get("/cat.png", Origin::NoAddress).status, 400U);
    sign_in("account-a");
    EXPECT_EQ(get("/cat.png", Origin::NoAddress).body, kPicture);
}

// A ranged request, an answer larger than max_image_bytes, and an error answer must all be passed
// on but never kept.
TEST_F(KeptImages, KeepsOnlyWholePicturesWithinTheirSizeLimit) {
    struct Case {
        std::string name;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        unsigned online_status;
    };
    const std::vector<Case> cases = {
        {"a piece of one", "/cat.png", {{"Range", "bytes=0-3"}}, 200},
        {"larger than the limit", "/big.png", {}, 200},
        {"an error answer", "/gone.png", {}, 404},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get(c.path, Origin::Up, c.headers).status, c.online_status) << c.name;
    }
    // A picture kept after them all: once it is there, nothing else is.
    ASSERT_EQ(get("/other.png", Origin::Up).status, 200U);
    // Equality with /other.png's cost alone shows that none of the three cases before it added any
    // bytes.
    EXPECT_TRUE(wait_for_kept_bytes(cost_of("/other.png", "other-picture")));
    for (const Case& c : cases) {
        EXPECT_EQ(get(c.path, Origin::NoAddress).status, 400U) << c.name;
    }
}

}  // namespace
}  // namespace tarvine
