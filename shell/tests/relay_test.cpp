#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "tarvine/server/local_server.hpp"
#include "tarvine/image_relays/address_policy.hpp"
#include "tarvine/image_relays/image_address.hpp"
#include "tarvine/image_relays/relays.hpp"
#include "support/fixture_bundle.hpp"
#include "support/image_key.hpp"
#include "support/relay_client.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

using test::base64url;

namespace net = boost::asio;
using Address = net::ip::address;
using test::CannedAnswer;
using test::Framing;
using test::FullReply;
using test::RelayClient;
using test::Stall;
using test::TestServer;

// The origins keep their connections open between answers, as real hosts do.
CannedAnswer reply(unsigned status, test::HeaderFields headers, std::string body) {
    CannedAnswer answer{status, std::move(headers), std::move(body)};
    // Every answer built here keeps the origin's connection open after it, so a relay that reuses
    // connections to the origin is exercised too.
    answer.keep_alive = true;
    return answer;
}

// The exact value each 200 image answer is expected to carry; any other status must come back
// without Cache-Control.
const std::string kCacheControl = "public, max-age=31536000, immutable";

// The relay's key is the whole address in unpadded base64url, placed as one path segment after
// "/_image/", so the relay sees the address only after `decode_image_key`.
std::string image_path(std::string_view address) {
    return "/_image/" + base64url(address);
}

// `make_address` throws on text it cannot parse, so only literal, well-formed addresses are passed
// here.
Address ip(const char* text) {
    return net::ip::make_address(text);
}

// Each blocked range is checked at its first and last address and at the address just outside it
// on either side, so an off-by-one in a prefix length shows up as a single failing case.
TEST(BlockedAddresses, DecidesEveryRangeAtItsEdges) {
    struct Case {
        const char* address;
        bool blocked;
    };
    const Case cases[] = {
        // 10.0.0.0/8
        {"9.255.255.255", false},
        {"10.0.0.0", true},
        {"10.1.2.3", true},
        {"10.255.255.255", true},
        {"11.0.0.0", false},
        // 172.16.0.0/12
        {"172.15.255.255", false},
        {"172.16.0.0", true},
        {"172.20.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.0", false},
        {"172.32.0.1", false},
        // 192.168.0.0/16
        {"192.167.255.255", false},
        {"192.168.0.0", true},
        {"192.168.1.1", true},
        {"192.168.255.255", true},
        {"192.169.0.0", false},
        // 127.0.0.0/8
        {"126.255.255.255", false},
        {"127.0.0.0", true},
        {"127.0.0.1", true},
        {"127.255.255.255", true},
        {"128.0.0.0", false},
        // 169.254.0.0/16
        {"169.253.255.255", false},
        {"169.254.0.0", true},
        {"169.254.1.1", true},
        {"169.254.255.255", true},
        {"169.255.0.0", false},
        // 0.0.0.0 alone; the rest of 0.0.0.0/8 passes
        {"0.0.0.0", true},
        {"0.0.0.1", false},
        {"0.255.255.255", false},
        // Not blocked: shared address space, multicast, broadcast, public
        {"100.64.0.0", false},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"8.8.8.8", false},
        // IPv6 loopback and unspecified
        {"::1", true},
        {"::", true},
        // fe80::/10
        {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"fe80::", true},
        {"fe80::1", true},
        {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"fec0::", false},
        // fc00::/7
        {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"fc00::", true},
        {"fd12:3456::1", true},
        {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"fe00::", false},
        // Public IPv6
        {"2001:db8::1", false},
        {"2606:4700::1111", false},
        {"ff02::1", false},
        // IPv4-mapped: judged as the IPv4 address they carry
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:172.31.0.1", true},
        {"::ffff:192.168.0.1", true},
        {"::ffff:169.254.169.254", true},
        {"::ffff:0.0.0.0", true},
        {"::ffff:172.32.0.1", false},
        {"::ffff:100.64.0.1", false},
        {"::ffff:8.8.8.8", false},
        // IPv4-compatible, likewise
        {"::127.0.0.1", true},
        {"::10.1.2.3", true},
        {"::0.0.0.2", false},
        {"::8.8.8.8", false},
        // Neither form: the 96-bit prefix differs
        {"0:0:0:0:1:ffff:7f00:1", false},
        {"64:ff9b::7f00:1", false},
    };
    // Streaming the address into the failure message names the one case that failed among the many
    // in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(is_blocked_address(ip(c.address)), c.blocked) << c.address;
    }
}

TEST(ImageKey, AcceptsOnlyUnpaddedBase64UrlOfUtf8) {
    const std::string address = "https://img.example/a.png?w=1";  // 29 bytes: 2 trailing chars
    struct Case {
        std::string key;
        bool ok;
    };
    // Each refused key differs from an accepted one in a single respect (padding, alphabet,
    // trailing bits, length, whitespace or UTF-8), so a pass means that respect alone is checked.
    // A 5-character key leaves 5 mod 4 = 1 character over, which no byte count can produce.
    const Case cases[] = {
        {base64url(address), true},
        {base64url(address) + "=", false},           // padding
        {base64url("https://i.example/x>?"), true},  // '-' and '_' of the URL alphabet
        {base64url("https://i.example/x>?") + "==", false},
        {"aHR0cHM6Ly9pLmV4YW1wbGUveD4/", false},  // '/' of the standard alphabet
        {"aHR0cHM6Ly9pLmV4YW1wbGUveD4+", false},  // '+' of the standard alphabet
        {"aHR0cHM6Ly9pLmV4YW1wbGUveD4_Pw", true},
        {"aHR0cHM6Ly9pLmV4YW1wbGUveD4_Px", false},  // non-zero trailing bits
        {"aHR0c", false},                           // impossible length
        {"aHR0 cA", false},                         // a space inside
        {base64url("http://x/\xff\xfe"), false},    // not UTF-8
        {base64url("http://x/\xc3\xa9"), true},     // UTF-8 "é"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_image_key(c.key).ok(), c.ok) << c.key;
    }
    // Besides accepting the key, decoding must return the exact bytes of the address it was made
    // from.
    EXPECT_EQ(decode_image_key(base64url(address)).value(), address);
}

// `parse_image_address` must report the host, the port used for name resolution and the port used
// for the connection separately. A plain https address resolves with 80 but connects to 443.
TEST(ImageAddressCheck, WantsAnHttpSchemeInLowerCaseAndAHost) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        unsigned resolve_port;
        unsigned connect_port;
    };
    // The refusals cover an upper-case or mixed-case scheme, a scheme other than http or https, no
    // scheme or host, an empty host, a port above 65535, a space or percent sign in the host, an
    // unclosed bracket, and CR or LF anywhere in the address.
    const Case cases[] = {
        {"http://img.example/a.png", true, "img.example", 80, 80},
        {"https://img.example/a.png", true, "img.example", 80, 443},  // resolved with 80
        {"https://img.example:8443/a.png", true, "img.example", 8443, 8443},
        {"http://[::ffff:127.0.0.1]:81/", true, "::ffff:127.0.0.1", 81, 81},
        {"http://10.1.2.3/", true, "10.1.2.3", 80, 80},
        {"http://img.example/a b/\xc3\xa9.png", true, "img.example", 80, 80},
        {"HTTP://img.example/a.png", false, "", 0, 0},
        {"Https://img.example/a.png", false, "", 0, 0},
        {"ftp://img.example/a.png", false, "", 0, 0},
        {"//img.example/a.png", false, "", 0, 0},
        {"img.example/a.png", false, "", 0, 0},
        {"http://", false, "", 0, 0},
        {"http://:80/a.png", false, "", 0, 0},
        {"http://img.example:99999/", false, "", 0, 0},
        {"http://img ex/", false, "", 0, 0},
        {"http://[::1/", false, "", 0, 0},
        {"http://2130706%33/", false, "", 0, 0},  // "21307063", then 1.69.29.87 when read again
        {"http://img.example/a\r\nX-Injected: 1", false, "", 0, 0},  // no header injection
        {"http://img.example/a\nb", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_image_address(c.text);
        // ASSERT rather than EXPECT, so `value()` is never read from a result that failed against
        // the table's expectation.
        ASSERT_EQ(parsed.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(parsed.value().host, c.host) << c.text;
            EXPECT_EQ(parsed.value().resolve_port, c.resolve_port) << c.text;
            EXPECT_EQ(parsed.value().connect_port, c.connect_port) << c.text;
            // The normalised `url` keeps the scheme at its start; its exact text is checked only
            // for the encoding case below.
            EXPECT_TRUE(parsed.value().url.starts_with("http")) << c.text;
        }
    }
    // Spaces and non-ASCII bytes are percent-encoded before the address is fetched.
    EXPECT_EQ(parse_image_address("http://img.example/a b/\xc3\xa9.png").value().url,
              "http://img.example/a%20b/%c3%a9.png");
}

// The stand-in for a public image host: 127.0.0.2, which the relays under test are told is not
// blocked (every other loopback address still is). On the same port of 127.0.0.1, a server that
// must never be reached through the relay.
class ImageRelay : public testing::Test {
  protected:
    // The public origin is created first because the private one is bound to the port the public
    // one got, which gives the two the same port on different loopback addresses.
    static void SetUpTestSuite() {
        s_public = new TestServer(ip("127.0.0.2"));
        s_private = new TestServer(ip("127.0.0.1"), s_public->port());
        s_runtime = new Runtime(2);

        // The relay consults this table before the system resolver. Names absent from it fall
        // through to `resolve_with_system`, and "empty.test" resolves to no address at all.
        const std::map<std::string, std::vector<Address>> names = {
            {"images.test", {ip("127.0.0.2")}},
            // The system resolver says 127.0.0.1 for this name; the relay's own resolution
            // (this table) says 127.0.0.2. Only the vetted address may be connected to.
            {"localhost", {ip("127.0.0.2")}},
            {"ten.test", {ip("10.1.2.3")}},
            {"home.test", {ip("192.168.1.1")}},
            {"docker.test", {ip("172.20.0.1")}},
            {"metadata.test", {ip("169.254.1.1")}},
            {"loop.test", {ip("127.0.0.1")}},
            {"mapped.test", {ip("::ffff:127.0.0.1")}},
            {"ula.test", {ip("fd00::1")}},
            {"mixed.test", {ip("127.0.0.2"), ip("10.0.0.1")}},
            {"empty.test", {}},
        };
        RelayOptions relay_options;
        // Preview requests ("/unfurl/...") are forwarded to this origin, which is why the public
        // test server also answers the unfurl routes.
        relay_options.web_origin = s_public->origin() + "/";
        relay_options.resolve = [names](const std::string& host,
                                        unsigned short port) -> Result<std::vector<Address>> {
            // A resolution failure, answered with 400 in the image test, unlike "empty.test",
            // which resolves successfully to nothing and is answered with 502.
            if (host == "nowhere.test") {
                return Error{"Name or service not known"};
            }
            const auto found = names.find(host);
            return found != names.end() ? Result<std::vector<Address>>(found->second)
                                        : resolve_with_system(host, port);
        };
        relay_options.is_blocked = [](const Address& address) {
            return address != ip("127.0.0.2") && is_blocked_address(address);
        };
        // The port of the relay shared by most tests; other tests start extra servers through
        // `serve` with their own options.
        s_port = serve(make_relay_handlers(*s_runtime, std::move(relay_options)));
    }
    static void TearDownTestSuite() {
        delete s_runtime;  // first: its transfers talk to the origins
        // The origins go last and in reverse order of creation, once no transfer can still be
        // using them.
        delete s_private;
        delete s_public;
    }

    // Starts a local server on port 0 (the system chooses a free one) with the test bundle, the
    // fixture sources and the given relays, and returns the bound port. On failure it records a
    // test failure and returns 0.
    static unsigned short serve(RelayHandlers relays) {
        LocalServerOptions options;
        options.store = &bundles::test_bundle();
        options.sources = test::fixture_sources();
        options.relays = std::move(relays);
        // The server's start-up output on stderr is captured and thrown away so it does not
        // clutter the test log.
        testing::internal::CaptureStderr();
        auto bound = start_local_server(*s_runtime, 0, std::move(options));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(bound.ok());
        return bound.ok() ? bound.value() : 0;
    }

    static std::string on_public(const std::string& path) { return s_public->origin() + path; }
    static std::string on_private(const std::string& path) { return s_private->origin() + path; }
    // Builds an address on the public port under a host name, so the fixture's resolution table,
    // not the literal address, decides where the relay connects.
    static std::string named(const std::string& host, const std::string& path) {
        return "http://" + host + ":" + std::to_string(s_public->port()) + path;
    }

    // Each call opens a new client connection, so no case in a table depends on the state a
    // previous case left on a connection.
    static FullReply get(const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        RelayClient client(s_port);
        return client.request("GET", target, headers);
    }

    // Counts every request the public origin has recorded since the suite started whose target
    // begins with `path`. Tests therefore compare counts taken before and after, and a prefix such
    // as "/silent" also counts "/silent.png".
    static std::size_t public_hits(const std::string& path) {
        const auto requests = s_public->requests();
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(),
                          [&](const test::SeenRequest& r) { return r.target.starts_with(path); }));
    }

    // Suite-wide state shared by every test; routes set on the origins stay in place for later
    // tests, so tests mostly use paths of their own.
    static TestServer* s_public;
    static TestServer* s_private;
    static Runtime* s_runtime;
    static unsigned short s_port;
};
TestServer* ImageRelay::s_public = nullptr;
TestServer* ImageRelay::s_private = nullptr;
Runtime* ImageRelay::s_runtime = nullptr;
unsigned short ImageRelay::s_port = 0;

TEST_F(ImageRelay, AnswersWithTheRemoteImageOrTheRefusalStatus) {
    s_public->route("/cat.png", reply(200, {{"Content-Type", "image/png"}}, "\x89PNG-cat"));
    s_public->route("/missing.png", reply(404, {{"Content-Type", "text/html"}}, "<h1>gone</h1>"));
    s_public->route("/teapot.png", reply(418, {}, "short and stout"));
    s_public->route("/untyped", reply(200, {}, "raw-bytes"));
    // A control byte makes the remote type unusable, and the relay answers with "image/jpeg"
    // instead, as it does when the type is missing.
    s_public->route("/odd-type", reply(200, {{"Content-Type", "image/png\x01"}}, "odd"));
    s_public->route("/to-cat", reply(302, {{"Location", "/cat.png"}}, ""));
    s_public->route("/to-private", reply(301, {{"Location", on_private("/secret")}}, ""));
    s_public->route("/to-ten", reply(307, {{"Location", named("ten.test", "/x")}}, ""));
    s_public->route("/to-ftp", reply(302, {{"Location", "ftp://images.test/x"}}, ""));
    // A redirect to itself never reaches an image; the relay gives up and answers 502.
    s_public->route("/loop", reply(302, {{"Location", "/loop"}}, ""));
    // A redirect with no Location header is passed on as its bare status, like any other non-2xx
    // answer.
    s_public->route("/no-location", reply(302, {}, ""));
    s_private->route("/secret", reply(200, {{"Content-Type", "image/png"}}, "secret"));
    s_private->route("/cat.png", reply(200, {{"Content-Type", "image/png"}}, "private-cat"));

    struct Case {
        std::string target;
        unsigned status;
        std::string content_type;
        std::string body;
    };
    const std::string png = "image/png";
    // Expected content type and body are empty for every refused or non-2xx case: only a 200
    // carries the remote body and a type.
    const Case cases[] = {
        {image_path(on_public("/cat.png")), 200, png, "\x89PNG-cat"},
        {image_path(named("images.test", "/cat.png")), 200, png, "\x89PNG-cat"},
        {image_path(on_public("/untyped")), 200, "image/jpeg", "raw-bytes"},
        {image_path(on_public("/odd-type")), 200, "image/jpeg", "odd"},
        // Non-2xx: the status only.
        {image_path(on_public("/missing.png")), 404, "", ""},
        {image_path(on_public("/teapot.png")), 418, "", ""},
        {image_path(on_public("/no-location")), 302, "", ""},
        // Redirects are followed, each hop vetted like the first address.
        {image_path(on_public("/to-cat")), 200, png, "\x89PNG-cat"},
        {image_path(on_public("/to-private")), 403, "", ""},
        {image_path(on_public("/to-ten")), 403, "", ""},
        {image_path(on_public("/to-ftp")), 400, "", ""},
        {image_path(on_public("/loop")), 502, "", ""},
        // Refused before anything is fetched.
        {image_path(on_public("/cat.png")) + "=", 400, "", ""},
        {image_path("HTTP://" + on_public("/cat.png").substr(7)), 400, "", ""},
        {image_path("ftp://127.0.0.2/cat.png"), 400, "", ""},
        {image_path("http:///"), 400, "", ""},
        {image_path(named("nowhere.test", "/cat.png")), 400, "", ""},
        {"/_image/%FF%FE", 400, "", ""},  // the router's refusal: not UTF-8 after decoding
        {image_path(on_private("/cat.png")), 403, "", ""},
        {image_path(named("loop.test", "/cat.png")), 403, "", ""},
        {image_path(named("ten.test", "/cat.png")), 403, "", ""},
        {image_path(named("home.test", "/cat.png")), 403, "", ""},
        {image_path(named("docker.test", "/cat.png")), 403, "", ""},
        {image_path(named("metadata.test", "/cat.png")), 403, "", ""},
        {image_path(named("mapped.test", "/cat.png")), 403, "", ""},
        {image_path(named("ula.test", "/cat.png")), 403, "", ""},
        {image_path(named("mixed.test", "/cat.png")), 403, "", ""},  // any blocked address
        {image_path("http://[::ffff:127.0.0.1]:" + std::to_string(s_public->port()) + "/cat.png"),
         403, "", ""},
        {image_path(named("empty.test", "/cat.png")), 502, "", ""},
    };
    // `complete` must hold for every case, refusals included, so the relay always frames its own
    // answer fully.
    for (const auto& c : cases) {
        const FullReply reply = get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.header("Content-Type"), c.content_type) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
        EXPECT_EQ(reply.header("Cache-Control"), c.status == 200 ? kCacheControl : "") << c.target;
        EXPECT_TRUE(reply.complete) << c.target;
    }
    // Checked once after every case, including redirects to the private origin and names that
    // resolve to 127.0.0.1.
    EXPECT_TRUE(s_private->requests().empty()) << "the relay reached a blocked address";
}

TEST_F(ImageRelay, PassesRangesThroughAndAnswersPartialContentAs200) {
    s_public->route(
        "/partial.jpg",
        reply(206, {{"Content-Type", "image/jpeg"}, {"Content-Range", "bytes 0-3/10"}}, "0123"));
    const FullReply reply = get(image_path(on_public("/partial.jpg")), {{"Range", "bytes=0-3"}});
    // The origin's 206 is answered as 200, but its Content-Range goes through unchanged, so the
    // page still learns which bytes it got.
    EXPECT_EQ(reply.status, 200U);
    EXPECT_EQ(reply.header("Content-Range"), "bytes 0-3/10");
    EXPECT_EQ(reply.body, "0123");
    // The four headers of an image answer, in their order, before any the server adds.
    const std::vector<std::string> expected = {"Content-Type", "Cache-Control", "Content-Range",
                                               "Content-Length"};
    auto names = reply.header_names();
    // Only the leading names are compared; headers the server adds after the four are ignored. If
    // fewer than four came back, the list stays short and fails the comparison.
    names.resize(std::min(names.size(), expected.size()));
    EXPECT_EQ(names, expected);

    const auto requests = s_public->requests();
    ASSERT_FALSE(requests.empty());
    // The page's Range header is forwarded to the origin as it was sent.
    EXPECT_EQ(requests.back().header("range"), "bytes=0-3");
}

TEST_F(ImageRelay, SendsItsUserAgentAndNothingOfTheIncomingRequest) {
    s_public->route("/probe.gif", reply(200, {{"Content-Type", "image/gif"}}, "GIF89a"));
    const std::vector<std::pair<std::string, std::string>> page_headers = {
        {"Cookie", "session=secret"},
        {"Authorization", "Bearer page-token"},
        {"Referer", "http://localhost:39871/inbox"},
        {"Range", "bytes=0-\x80"},  // not plain ASCII: not forwarded
    };
    // The query string is part of the address and reaches the origin in the request target.
    ASSERT_EQ(get(image_path(on_public("/probe.gif?a=1")), page_headers).status, 200U);

    const auto requests = s_public->requests();
    ASSERT_FALSE(requests.empty());
    const auto& seen = requests.back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/probe.gif?a=1");
    EXPECT_EQ(seen.header("user-agent"), "Tarvine/0.17.1");
    // `values(...).size()` is zero only if the header is absent altogether, not merely empty.
    for (const char* absent : {"cookie", "authorization", "referer", "range"}) {
        EXPECT_EQ(seen.values(absent).size(), 0U) << absent;
    }
}

TEST_F(ImageRelay, ConnectsOnlyToTheAddressItVetted) {
    s_public->route("/who.png", reply(200, {{"Content-Type", "image/png"}}, "vetted"));
    s_private->route("/who.png", reply(200, {{"Content-Type", "image/png"}}, "rebound"));
    // "localhost" resolves to 127.0.0.2 for the relay's check and to 127.0.0.1 for the system:
    // a client that resolved again when connecting would reach the private server.
    const FullReply reply = get(image_path(named("localhost", "/who.png")));
    EXPECT_EQ(reply.status, 200U);
    EXPECT_EQ(reply.body, "vetted");
    EXPECT_TRUE(s_private->requests().empty());
    // The Host header still names the host of the address.
    EXPECT_EQ(s_public->requests().back().header("host"),
              "localhost:" + std::to_string(s_public->port()));
}

TEST_F(ImageRelay, StreamsLargeBodiesWholeAndInOrder) {
    // 8 * 1024 * 1024 + 12345 = 8400953 bytes, a body far too large to arrive in a single read.
    constexpr std::uint64_t kSize = 8 * 1024 * 1024 + 12345;
    CannedAnswer sized = reply(200, {{"Content-Type", "image/webp"}}, "");
    // With `generated_size` set, the origin produces the body itself; byte i is expected to equal
    // `test::generated_byte(i)`.
    sized.generated_size = kSize;
    s_public->route("/large.webp", sized);
    CannedAnswer unsized = sized;
    // The same body with no length, ended by the origin closing its connection.
    unsized.framing = Framing::UntilClose;
    s_public->route("/unsized.webp", unsized);

    s_public->route("/small.png", reply(200, {{"Content-Type", "image/png"}}, "small"));

    for (const char* path : {"/large.webp", "/unsized.webp"}) {
        RelayClient client(s_port);
        const FullReply reply = client.request("GET", image_path(on_public(path)));
        EXPECT_EQ(reply.status, 200U) << path;
        EXPECT_TRUE(reply.complete) << path;
        ASSERT_EQ(reply.body.size(), kSize) << path;
        // Holds the first mismatching index, or kSize when all bytes match, so a failure reports
        // one position instead of an 8 MB diff.
        std::uint64_t first_wrong = kSize;
        for (std::uint64_t i = 0; i < kSize; ++i) {
            if (reply.body[i] != test::generated_byte(i)) {
                first_wrong = i;
                break;
            }
        }
        EXPECT_EQ(first_wrong, kSize) << path;
        // Known length: copied; unknown: chunked, and the connection stays usable either way.
        if (std::string(path) == "/large.webp") {
            EXPECT_EQ(reply.header("Content-Length"), std::to_string(kSize));
        } else {
            EXPECT_EQ(reply.header("Content-Length"), "");
            EXPECT_EQ(reply.header("Transfer-Encoding"), "chunked");
        }
        // A second request on the same client connection proves the large answer was framed
        // exactly, with nothing left over or missing.
        EXPECT_EQ(client.request("GET", image_path(on_public("/small.png"))).body, "small") << path;
    }
}

TEST_F(ImageRelay, EndsTheAnswerEarlyWhenTheRemoteBodyBreaksOff) {
    for (const bool sized : {true, false}) {
        CannedAnswer broken = reply(200, {{"Content-Type", "image/png"}}, std::string(4000, 'x'));
        // The origin sends 1000 of the 4000 body bytes and then stops.
        broken.cut_after = 1000;
        // Without a length, only the missing end of the chunks tells.
        broken.framing = sized ? Framing::Length : Framing::Chunked;
        s_public->route("/broken.png", broken);
        RelayClient client(s_port);
        const FullReply reply = client.request("GET", image_path(on_public("/broken.png")));
        EXPECT_EQ(reply.status, 200U);
        // The relay cannot take back its 200 once the head is out, so the only sign of the failure
        // is an answer that the client cannot read to its end.
        EXPECT_FALSE(reply.complete) << "sized=" << sized;
        // At most the bytes the origin actually sent can have been relayed.
        EXPECT_LE(reply.body.size(), 1000U);
    }
}

// An origin that frames one answer two ways: a short Content-Length and a chunked body that
// hides a whole second answer. A relay that copied the length and then sent the decoded body
// would hand the hidden answer to the page's next request on the same connection.
TEST_F(ImageRelay, FramesItsAnswersItselfSoARemoteCannotAnswerTheNextRequest) {
    const std::string hidden =
        "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: 10\r\n\r\nSMUGGLED()";
    const std::string body = "hello" + hidden;
    // Encodes one HTTP/1.1 chunk: the size in hex, CRLF, the bytes, CRLF. "hello" of 5 bytes
    // becomes "5\r\nhello\r\n".
    const auto chunk = [](const std::string& bytes) {
        std::ostringstream out;
        out << std::hex << bytes.size() << "\r\n" << bytes << "\r\n";
        return out.str();
    };
    struct Case {
        std::string name;
        std::string raw;
        // The body a complete image answer carries; unset: whatever prefix of the origin's
        // bytes libcurl took for the body.
        std::optional<std::string> relayed;
        // Most cases end in a 200; only the oversized head expects 502.
        unsigned status = 200;
    };
    // Where a case sets `relayed` to the whole of `body`, the relay must have taken the chunked
    // framing over the length and sent all the decoded bytes under a framing of its own, hidden
    // answer included, as part of the image.
    const Case cases[] = {
        {"length and chunked",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             chunk(body) + "0\r\n\r\n",
         body},
        {"chunked then length",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n"
         "Content-Length: 5\r\n\r\n" +
             chunk(body) + "0\r\n\r\n",
         body},
        {"two lengths",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5\r\n"
         "Content-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         std::nullopt},
        // A head no image host sends: libcurl gives up on it before it is read whole.
        {"oversized head",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" +
             [] {
                 std::string fields;
                 for (int i = 0; i < 20000; ++i) {
                     fields += "X-Filler-" + std::to_string(i) + ": padding\r\n";
                 }
                 return fields;
             }() +
             "Content-Length: 5\r\n\r\nhello",
         "", 502},
        {"length longer than the body",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 500\r\n\r\n" + body,
         std::nullopt},
    };
    // The body of the bundle's "/_next/static/chunks/x.js", which the next request on the
    // connection must get instead of "SMUGGLED()".
    const std::string script = "console.log(\"x\");";
    for (const auto& c : cases) {
        CannedAnswer two_framings;
        two_framings.raw = c.raw;
        // Each case replaces the same route with raw bytes that the origin sends exactly as given.
        s_public->route("/framed.png", two_framings);
        RelayClient client(s_port);
        const FullReply image = client.request("GET", image_path(on_public("/framed.png")));
        if (!image.complete) {
            // A body that ended early, or a head the relay refused: the connection is closed, so
            // nothing of it can be read as a later answer.
            EXPECT_TRUE(client.closed_by_server()) << c.name;
            continue;
        }
        EXPECT_EQ(image.status, c.status) << c.name;
        if (c.relayed) {
            EXPECT_EQ(image.body, *c.relayed) << c.name;
        } else {
            EXPECT_TRUE(body.starts_with(image.body)) << c.name;
        }
        // Asked on the same connection right after the image; if any of the origin's extra bytes
        // had leaked into the relay's answer stream, this request would read them instead of the
        // script.
        const FullReply next = client.request("GET", "/_next/static/chunks/x.js");
        EXPECT_EQ(next.status, 200U) << c.name;
        EXPECT_EQ(next.body, script) << c.name;
        EXPECT_TRUE(next.complete) << c.name;
    }
}

TEST_F(ImageRelay, EveryAnswerIsSandboxedAndOnlyImagesKeepTheirType) {
    struct Case {
        std::string remote_type;
        std::string label;
    };
    // Only a well-formed single image type keeps its label, lower-cased and without parameters;
    // anything else, lists included, is labelled "image/jpeg".
    const Case cases[] = {
        {"image/png", "image/png"},
        {"image/svg+xml", "image/svg+xml"},  // renders in <img>; opened alone, sandboxed
        {"image/webp; q=1", "image/webp"},
        {"IMAGE/GIF", "image/gif"},
        {"text/html", "image/jpeg"},
        {"text/html; charset=utf-8", "image/jpeg"},
        {"application/xhtml+xml", "image/jpeg"},
        {"text/xml", "image/jpeg"},
        {"application/xml", "image/jpeg"},
        {"text/javascript", "image/jpeg"},
        {"application/octet-stream", "image/jpeg"},
        {"image/png, text/html", "image/jpeg"},  // browsers take the last type of a list
        {"image/", "image/jpeg"},
        {"image", "image/jpeg"},
        {"images/png", "image/jpeg"},
        {"", "image/jpeg"},
    };
    // Every answer must forbid sniffing and carry a sandboxing Content-Security-Policy that allows
    // no sources and no scripts.
    const auto expect_protected = [](const FullReply& reply, const std::string& what) {
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << what;
        const std::string policy = reply.header("Content-Security-Policy");
        EXPECT_NE(policy.find("sandbox"), std::string::npos) << what << ": " << policy;
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << what << ": " << policy;
        EXPECT_EQ(policy.find("allow-scripts"), std::string::npos) << what << ": " << policy;
    };
    for (const auto& c : cases) {
        // The body is a script on purpose: whatever type the origin claims, the answer must not
        // run it when opened on its own.
        s_public->route("/typed", reply(200, {{"Content-Type", c.remote_type}},
                                        "<script>parent.postMessage(1)</script>"));
        const FullReply answer = get(image_path(on_public("/typed")));
        EXPECT_EQ(answer.status, 200U) << c.remote_type;
        EXPECT_EQ(answer.header("Content-Type"), c.label) << c.remote_type;
        expect_protected(answer, c.remote_type);
    }
    // Refusals, remote errors and previews carry the same protection.
    s_public->route("/unfurl/page",
                    reply(200, {{"Content-Type", "text/html"}}, "<script></script>"));
    // Covers a remote 404, a refused private address, a key the relay cannot decode, a preview,
    // and a preview the origin has no route for.
    for (const std::string& target :
         {image_path(on_public("/missing")), image_path(on_private("/x")),
          std::string("/_image/not%20base64"), std::string("/unfurl/page"),
          std::string("/unfurl/missing")}) {
        expect_protected(get(target), target);
    }
}

TEST_F(ImageRelay, StopsWaitingForASilentRemoteServerOnceTheClientHasGone) {
    CannedAnswer silent;
    // The origin reads the request and then never sends a head.
    silent.stall = Stall::BeforeHead;
    s_public->route("/silent.png", silent);
    s_public->route("/unfurl/silent", silent);
    for (const std::string& target :
         {image_path(on_public("/silent.png")), std::string("/unfurl/silent")}) {
        // Snapshots taken before the request, because the origin's counters also include earlier
        // tests.
        const std::size_t released = s_public->client_closes();
        const std::size_t asked = public_hits("/silent") + public_hits("/unfurl/silent");
        {
            RelayClient client(s_port);
            client.send("GET", target);
            // The remote server has the relay's request, and says nothing.
            while (public_hits("/silent") + public_hits("/unfurl/silent") == asked) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }  // the page gives up: its connection closes
        // The relay's transfer must end and close its connection to the silent server. The limit
        // only keeps a broken relay from hanging the test run.
        EXPECT_TRUE(s_public->wait_for_client_closes(released + 1, std::chrono::seconds(30)))
            << target;
    }
}

// Relayed transfers have no time-out, so a page full of images from a host that never answers
// must not take the threads that bounded work such as `api_request` runs on.
TEST_F(ImageRelay, SilentRemoteServersLeaveTheBlockingPoolFree) {
    CannedAnswer silent;
    silent.stall = Stall::BeforeHead;
    s_public->route("/tarpit.png", silent);
    const std::size_t asked = public_hits("/tarpit.png");
    const std::size_t released = s_public->client_closes();
    // As many waiting transfers as the blocking pool has threads: if each held one, the pool would
    // have no thread left for the posted task below.
    constexpr std::size_t kWaiting = Runtime::kBlockingThreads;
    std::vector<std::unique_ptr<RelayClient>> pages;
    for (std::size_t i = 0; i < kWaiting; ++i) {
        pages.push_back(std::make_unique<RelayClient>(s_port));
        // A distinct query per page makes each one a separate request to the origin.
        pages.back()->send("GET", image_path(on_public("/tarpit.png?n=" + std::to_string(i))));
    }
    // Every one of them is waiting on the remote server. The limit only keeps a broken relay
    // from hanging the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (public_hits("/tarpit.png") < asked + kWaiting &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(public_hits("/tarpit.png"), asked + kWaiting);

    // The promise lives in a shared_ptr so the posted task still owns it if the wait below times
    // out and the test moves on.
    auto ran = std::make_shared<std::promise<void>>();
    // Bounded work goes through the runtime's blocking executor; it must run within ten seconds
    // while all the transfers wait.
    net::post(s_runtime->blocking(), [ran] { ran->set_value(); });
    EXPECT_EQ(ran->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "bounded work waits behind relayed transfers";

    // Destroying the clients closes the page connections, and each relayed transfer must then end
    // and close its connection to the origin.
    pages.clear();  // the pages give up; their transfers end
    EXPECT_TRUE(s_public->wait_for_client_closes(released + kWaiting, std::chrono::seconds(30)));
}

TEST_F(ImageRelay, HeadGivesTheHeadersOfGetWithoutTheBody) {
    s_public->route("/head.png", reply(200, {{"Content-Type", "image/png"}}, "twelve bytes"));
    RelayClient client(s_port);
    // HEAD and GET are sent on one connection, so a HEAD answer with a body would also corrupt the
    // GET that follows.
    const FullReply head = client.request("HEAD", image_path(on_public("/head.png")));
    const FullReply get_reply = client.request("GET", image_path(on_public("/head.png")));
    EXPECT_EQ(head.status, 200U);
    EXPECT_EQ(head.body, "");
    // HEAD must carry the same header names as GET, in the same order.
    EXPECT_EQ(head.header_names(), get_reply.header_names());
    // 12 is the length of "twelve bytes", the body that GET would carry.
    EXPECT_EQ(head.header("Content-Length"), "12");
    EXPECT_EQ(head.header("Content-Type"), "image/png");
    EXPECT_EQ(get_reply.body, "twelve bytes");
}

TEST_F(ImageRelay, AnswersHttp10ClientsByClosingAfterAnUnsizedBody) {
    CannedAnswer unsized = reply(200, {{"Content-Type", "image/png"}}, "close-framed");
    unsized.framing = Framing::UntilClose;
    s_public->route("/old.png", unsized);
    RelayClient client(s_port);
    // The trailing 10 makes the client speak HTTP/1.0, which cannot receive chunked encoding, so
    // the relay can end an unsized body only by closing.
    const FullReply reply = client.request("GET", image_path(on_public("/old.png")), {}, 10);
    EXPECT_EQ(reply.status, 200U);
    EXPECT_EQ(reply.body, "close-framed");
    EXPECT_EQ(reply.header("Transfer-Encoding"), "");
    EXPECT_TRUE(client.closed_by_server());
}

TEST_F(ImageRelay, ForwardsPreviewRequestsToTheWebOrigin) {
    // Of the origin's headers, only Content-Type and Cache-Control are expected back; "X-Other"
    // must be dropped.
    s_public->route("/unfurl/abc-_9", reply(200,
                                            {{"Content-Type", "application/json"},
                                             {"Cache-Control", "max-age=600"},
                                             {"X-Other", "dropped"}},
                                            R"({"title":"A video"})"));
    s_public->route("/unfurl/gone", reply(404, {{"Content-Type", "text/plain"}}, "no preview"));
    struct Case {
        std::string target;
        std::string forwarded;
        unsigned status;
        std::string content_type;
        std::string cache_control;
        std::string body;
    };
    const Case cases[] = {
        {"/unfurl/abc-_9", "/unfurl/abc-_9", 200, "application/json", "max-age=600",
         R"({"title":"A video"})"},
        {"/unfurl/gone", "/unfurl/gone", 404, "text/plain", "", "no preview"},
        {"/unfurl/unknown", "/unfurl/unknown", 404, "text/plain", "", "no such route"},
        // The key goes on as the page sent it: escapes stay escapes, so "/", "..", "?" and "#"
        // inside the key cannot change the path asked for on the service.
        {"/unfurl/a%2Bb", "/unfurl/a%2Bb", 404, "text/plain", "", "no such route"},
        {"/unfurl/%2F..%2F..%2Fadmin%3Fx=1", "/unfurl/%2F..%2F..%2Fadmin%3Fx=1", 404, "text/plain",
         "", "no such route"},
        {"/unfurl/a%23b", "/unfurl/a%23b", 404, "text/plain", "", "no such route"},
        {"/unfurl/a\\..\\..\\admin", "/unfurl/a%5C..%5C..%5Cadmin", 404, "text/plain", "",
         "no such route"},
    };
    // A preview key that escaped into another path would reach this route and come back 200 with
    // "admin" instead of the expected 404.
    s_public->route("/admin", reply(200, {{"Content-Type", "text/plain"}}, "admin"));
    for (const auto& c : cases) {
        const FullReply reply = get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.header("Content-Type"), c.content_type) << c.target;
        EXPECT_EQ(reply.header("Cache-Control"), c.cache_control) << c.target;
        EXPECT_EQ(reply.header("X-Other"), "") << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
        const auto requests = s_public->requests();
        ASSERT_FALSE(requests.empty());
        // The target the origin recorded must be the page's key, escapes kept; backslashes are the
        // one change, and they are percent-encoded.
        EXPECT_EQ(requests.back().target, c.forwarded);
        EXPECT_EQ(requests.back().header("user-agent"), "Tarvine/0.17.1");
    }
}

TEST_F(ImageRelay, FollowsPreviewRedirectsOnlyOnTheWebOrigin) {
    s_public->route("/unfurl/fresh", reply(200, {{"Content-Type", "application/json"}}, "{}"));
    s_public->route("/unfurl/moved", reply(301, {{"Location", "/unfurl/fresh"}}, ""));
    s_public->route("/unfurl/moved-absolute",
                    reply(308, {{"Location", on_public("/unfurl/fresh")}}, ""));
    s_public->route("/unfurl/away", reply(302, {{"Location", on_private("/unfurl/fresh")}}, ""));
    s_public->route("/unfurl/by-name",
                    reply(302, {{"Location", named("images.test", "/unfurl/fresh")}}, ""));
    s_public->route("/unfurl/loop", reply(302, {{"Location", "/unfurl/loop"}}, ""));
    s_private->route("/unfurl/fresh", reply(200, {{"Content-Type", "application/json"}}, "{}"));
    struct Case {
        std::string key;
        unsigned status;
        std::string body;
    };
    // Redirects are followed only to the same scheme, host and port as the web origin; "by-name"
    // points at the same address under another host name and is still refused.
    const Case cases[] = {
        {"moved", 200, "{}"},
        {"moved-absolute", 200, "{}"},
        {"away", 502, ""},     // another host
        {"by-name", 502, ""},  // the same address under another name is another origin
        {"loop", 502, ""},
        {"..", 400, ""},  // a dot segment would leave "/unfurl/" on the service
        {"%2E%2e", 400, ""},
        {".", 400, ""},
    };
    for (const auto& c : cases) {
        const FullReply answer = get("/unfurl/" + c.key);
        EXPECT_EQ(answer.status, c.status) << c.key;
        EXPECT_EQ(answer.body, c.body) << c.key;
        EXPECT_TRUE(answer.complete) << c.key;
    }
    EXPECT_TRUE(s_private->requests().empty());
}

TEST_F(ImageRelay, AnswersPreviewTransportFailuresWith502) {
    // A web origin where nothing listens: the port of a server that has stopped.
    unsigned short closed_port = 0;
    {
        // The server is destroyed at the end of this scope, so nothing listens on its port
        // afterwards.
        TestServer gone(ip("127.0.0.1"));
        closed_port = gone.port();
    }
    // Only the web origin is set; resolution and the block decision keep their defaults, which the
    // preview relay does not need for this loopback origin.
    RelayOptions options;
    options.web_origin = "http://127.0.0.1:" + std::to_string(closed_port);
    const unsigned short port = serve(make_relay_handlers(*s_runtime, std::move(options)));
    RelayClient client(port);
    const FullReply reply = client.request("GET", "/unfurl/abc");
    EXPECT_EQ(reply.status, 502U);
    EXPECT_EQ(reply.body, "");
}

// The service makes previews for signed-in readers only: the preview relay sends the stored
// session token, read afresh for each request, to the web origin; the image relay never does.
TEST_F(ImageRelay, SendsTheSessionTokenWithPreviewsOnly) {
    s_public->route("/unfurl/signed", reply(200, {{"Content-Type", "application/json"}}, "{}"));
    s_public->route("/unfurl/signed-moved", reply(302, {{"Location", "/unfurl/signed"}}, ""));
    s_public->route("/signed.png", reply(200, {{"Content-Type", "image/png"}}, "png"));
    // The token source reads through this shared pointer each time, so changing `*stored` between
    // cases changes what the next request sends.
    auto stored = std::make_shared<std::optional<std::string>>();
    RelayOptions options;
    options.web_origin = s_public->origin();
    // The same exemption as the fixture, so the image case can reach the public origin through
    // this relay.
    options.is_blocked = [](const Address& address) {
        return address != ip("127.0.0.2") && is_blocked_address(address);
    };
    options.session_token = [stored] { return *stored; };
    const unsigned short port = serve(make_relay_handlers(*s_runtime, std::move(options)));

    struct Case {
        std::optional<std::string> token;
        std::string target;
        std::size_t hops;
        // An empty string stands for the header's absence; it must hold on every hop of a
        // redirected preview.
        std::string authorization;  // on every hop; "" for none
    };
    const Case cases[] = {
        {"token-1", "/unfurl/signed", 1, "Bearer token-1"},
        {"token-2", "/unfurl/signed-moved", 2, "Bearer token-2"},
        {"token-2", image_path(on_public("/signed.png")), 1, ""},
        {std::nullopt, "/unfurl/signed", 1, ""},
        {"", "/unfurl/signed", 1, ""},
        // A token that could add a header of its own is not sent at all.
        {"t\r\nX-Injected: 1", "/unfurl/signed", 1, ""},
    };
    for (const auto& c : cases) {
        *stored = c.token;
        const std::size_t before = s_public->requests().size();
        RelayClient client(port);
        // The page's own credential is never passed on.
        const FullReply answer =
            client.request("GET", c.target, {{"Authorization", "Bearer from-the-page"}});
        EXPECT_EQ(answer.status, 200U) << c.target;
        const auto requests = s_public->requests();
        // The exact hop count shows that the redirect was followed on the origin and that no extra
        // request was made.
        ASSERT_EQ(requests.size(), before + c.hops) << c.target;
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header("authorization"), c.authorization) << c.target;
            EXPECT_EQ(requests[i].header("x-injected"), "") << c.target;
        }
    }
}

// The relay as the programs install it: the system resolver and the production decision.
TEST_F(ImageRelay, ProductionPolicyRefusesThisMachine) {
    const unsigned short port = serve(make_relay_handlers(*s_runtime));
    const std::string p = ":" + std::to_string(s_public->port());
    // Several spellings of loopback and unspecified addresses, both as host names and as IPv4,
    // IPv6, mapped and numeric forms; each must be answered 403.
    const std::string addresses[] = {
        "http://127.0.0.1" + p + "/cat.png",          "http://127.0.0.2" + p + "/cat.png",
        "http://localhost" + p + "/cat.png",          "http://[::1]" + p + "/cat.png",
        "http://[::ffff:127.0.0.2]" + p + "/cat.png", "http://2130706434" + p + "/cat.png",
        "http://0x7f.0.0.2" + p + "/cat.png",         "http://0.0.0.0" + p + "/cat.png",
    };
    const std::size_t before = public_hits("/cat.png");
    for (const auto& address : addresses) {
        RelayClient client(port);
        EXPECT_EQ(client.request("GET", image_path(address)).status, 403U) << address;
    }
    // No request reached the public origin through any of these spellings.
    EXPECT_EQ(public_hits("/cat.png"), before);
    EXPECT_TRUE(s_private->requests().empty());
}

// Every address of this machine's own interfaces, whatever its range: a service listening on all
// addresses answers on each of them.
std::vector<Address> interface_addresses_of_this_machine() {
    std::vector<Address> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Some interfaces have no address at all and are skipped.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            // The kernel gives the address in network byte order; `address_v4` takes a host-order
            // integer, hence `ntohl`.
            found.emplace_back(net::ip::address_v4(ntohl(in->sin_addr.s_addr)));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            net::ip::address_v6::bytes_type bytes{};
            // All 16 bytes are copied raw; the scope id is left out, which is why link-local
            // addresses are dropped below.
            std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
            const net::ip::address_v6 v6(bytes);
            if (!v6.is_link_local()) {  // those need a zone to be named in an address
                found.emplace_back(v6);
            }
        }
    }
    ::freeifaddrs(list);
    return found;
}

TEST_F(ImageRelay, ProductionPolicyRefusesEveryAddressOfThisMachinesInterfaces) {
    // Listening on "::" reaches the server on every interface address, IPv4 and IPv6 alike.
    TestServer everywhere(ip("::"));  // IPv4 too: the socket is dual-stack
    everywhere.route("/secret.png", reply(200, {{"Content-Type", "image/png"}}, "secret"));
    const unsigned short port = serve(make_relay_handlers(*s_runtime));
    const std::vector<Address> addresses = interface_addresses_of_this_machine();
    ASSERT_FALSE(addresses.empty());
    for (const Address& address : addresses) {
        const std::string host =
            address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        const std::string url =
            "http://" + host + ":" + std::to_string(everywhere.port()) + "/secret.png";
        RelayClient client(port);
        EXPECT_EQ(client.request("GET", image_path(url)).status, 403U) << url;
    }
    // The server listening on all interfaces saw no request for any of them.
    EXPECT_TRUE(everywhere.requests().empty());

    // Injected interface addresses are refused even where the range check would pass them.
    RelayOptions options;
    // The range check passes everything here, so only the injected interface list can refuse.
    options.is_blocked = [](const Address&) { return false; };
    options.local_addresses = [] { return std::vector<Address>{ip("127.0.0.2")}; };
    const unsigned short injected = serve(make_relay_handlers(*s_runtime, std::move(options)));
    s_public->route("/mine.png", reply(200, {{"Content-Type", "image/png"}}, "mine"));
    RelayClient client(injected);
    EXPECT_EQ(client.request("GET", image_path(on_public("/mine.png"))).status, 403U);
    EXPECT_EQ(public_hits("/mine.png"), 0U);
}

// The development build's service runs on this machine, and the demo library's images with it:
// that one origin, exactly, is reachable through the image relay; nothing else on loopback is.
// A release build has no such origin.
TEST_F(ImageRelay, ReachesTheDevelopmentServiceOriginAndNothingBesideIt) {
    s_private->route("/demo/cover.png", reply(200, {{"Content-Type", "image/png"}}, "cover"));
    s_private->route("/demo/elsewhere.png",
                     reply(302, {{"Location", on_public("/beside.png")}}, ""));  // another host
    s_public->route("/beside.png", reply(200, {{"Content-Type", "image/png"}}, "cat"));
    // The same address as the private origin but another port; the reachable origin must match in
    // port too.
    TestServer other_port(ip("127.0.0.1"));
    other_port.route("/demo/cover.png", reply(200, {{"Content-Type", "image/png"}}, "other"));
    const std::string port = std::to_string(s_private->port());

    struct Case {
        std::string address;
        unsigned development;
        unsigned release;
    };
    // In development only the exact service origin is reachable, with any path and query; another
    // port, another host name for the same address, a mapped IPv6 form, or a redirect to another
    // host are still refused. In release all of them are refused.
    const Case cases[] = {
        {on_private("/demo/cover.png"), 200, 403},
        {"http://127.0.0.1:" + port + "/demo/cover.png?size=2", 200, 403},
        {other_port.origin() + "/demo/cover.png", 403, 403},
        {"http://127.0.0.2:" + port + "/beside.png", 403, 403},
        {"http://localhost:" + port + "/demo/cover.png", 403, 403},  // same address, other host
        {"http://[::ffff:127.0.0.1]:" + port + "/demo/cover.png", 403, 403},
        {on_private("/demo/elsewhere.png"), 403, 403},
    };
    for (const bool development : {true, false}) {
        RelayOptions options;  // the production resolver and policy
        // An empty origin stands for a release build, in which no service origin is reachable.
        options.reachable_service_origin = development ? s_private->origin() : "";
        const unsigned short relay = serve(make_relay_handlers(*s_runtime, std::move(options)));
        for (const auto& c : cases) {
            RelayClient client(relay);
            const FullReply answer = client.request("GET", image_path(c.address));
            EXPECT_EQ(answer.status, development ? c.development : c.release)
                << c.address << (development ? " (development)" : " (release)");
        }
    }
    // The other port and the redirect target are never reached in either mode.
    EXPECT_TRUE(other_port.requests().empty());
    EXPECT_EQ(public_hits("/beside.png"), 0U);
}

TEST(RelayRouting, RefusesSegmentsThatAreNotUtf8BeforeAnyHandler) {
    Runtime runtime(1);
    // Shared with the handler copies in the server, so the test sees every call across all three
    // relay slots.
    auto calls = std::make_shared<std::atomic<int>>(0);
    RelayHandler counting = [calls](RelayExchange& exchange) -> net::awaitable<bool> {
        ++*calls;
        // Delegate the answer to the relay-less handlers: only the call count matters here.
        const RelayHandlers fallback = unavailable_relays();
        co_return co_await fallback.image(exchange);
    };
    LocalServerOptions options;
    options.store = &bundles::test_bundle();
    options.sources = test::fixture_sources();
    // One counting handler fills all three relay slots, so any call, from any route, bumps the
    // same counter.
    options.relays = {counting, counting, counting};
    testing::internal::CaptureStderr();
    auto bound = start_local_server(runtime, 0, std::move(options));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bound.ok());
    struct Case {
        std::string target;
        unsigned status;
        int calls_after;
    };
    // `calls_after` is cumulative: a 400 from the router leaves the count unchanged, and each
    // segment that passes the check adds one.
    const Case cases[] = {
        {"/_image/%FF", 400, 0},
        {"/unfurl/a%C3", 400, 0},
        {"/_image/%C3%A9", 502, 1},
        {"/unfurl/%E2%82%AC", 502, 2},
        {"/_image/a%zz", 502, 3},  // an escape that is not one stays
                                   // literal, as for files
        {"/_audio/%FF", 400, 3},
        {"/_audio/%C3%A9", 502, 4},
    };
    for (const auto& c : cases) {
        RelayClient client(bound.value());
        const FullReply answer = client.request("GET", c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        // Refusals by the router itself also carry "nosniff", not only answers from the handlers.
        EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << c.target;
        EXPECT_EQ(calls->load(), c.calls_after) << c.target;
    }
}

}  // namespace
}  // namespace tarvine
