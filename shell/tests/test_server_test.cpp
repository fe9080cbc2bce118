/*
 * Drives the loopback HTTP test server through a RelayClient and checks each scripted behaviour
 * against what actually crosses the wire. Covered are route choice and fallback, the default 404,
 * body framing and cut-off answers, header order and raw answers, keep-alive against close, the
 * request log, stalls, concurrency counts, shutdown and origin formatting. Most tests build a
 * fresh TestServer, script it with route calls or a fallback lambda, and open one client per
 * request, since an answer closes its connection unless keep_alive is set. Table rows stream their
 * name or request into each expectation, so a failure points at its row.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/relay_client.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

using namespace std::chrono_literals;
using test::CannedAnswer;
using test::Framing;
using test::RelayClient;
using test::SeenRequest;
using test::Stall;
using test::TestServer;

// A 200 with a text/plain Content-Type; every other field keeps its default, so the server adds
// Content-Length and "Connection: close".
CannedAnswer text(std::string body) {
    return CannedAnswer{200, {{"Content-Type", "text/plain"}}, std::move(body)};
}

// The POST route outranks the any-method route for "/thing" only on POST; routes match the whole
// path, so "/thing/deeper" reaches the fallback.
TEST(TestServer, AnswersFromTheMostSpecificRouteThenTheFallback) {
    TestServer server(
        [](const SeenRequest& request) { return text("fallback " + request.method); });
    server.route("/thing", text("any method"));
    server.route("POST", "/thing", [](const SeenRequest& request) { return text(request.body); });
    server.route("/replaced", text("first"));
    server.route("/replaced", text("second"));

    struct Case {
        std::string method;
        std::string target;
        unsigned status;
        std::string body;
    };
    // The query is stripped before matching, so "/thing?query=ignored" still takes the route;
    // "/replaced" answers "second" because the later route replaced the first.
    const std::vector<Case> cases = {
        {"GET", "/thing", 200, "any method"},
        {"GET", "/thing?query=ignored", 200, "any method"},
        {"DELETE", "/thing", 200, "any method"},
        {"GET", "/thing/deeper", 200, "fallback GET"},
        {"PUT", "/elsewhere", 200, "fallback PUT"},
        {"GET", "/replaced", 200, "second"},
    };
    for (const auto& c : cases) {
        // A new client for each case, because these answers are not keep-alive and the server
        // closes after each one.
        RelayClient client(server.port());
        const auto reply = client.request(c.method, c.target);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target;
    }

    // The method-specific route sees the request's body.
    RelayClient client(server.port());
    client.send("POST", "/thing", "posted bytes");
    EXPECT_EQ(client.read_reply().body, "posted bytes");
}

TEST(TestServer, AnswersUnscriptedRequestsWithNotFound) {
    // Built with only an address, so no fallback is scripted and no_such_route answers everything
    // no route takes.
    TestServer server(boost::asio::ip::make_address("127.0.0.1"));
    server.route("/known", text("here"));
    RelayClient client(server.port());
    const auto reply = client.request("GET", "/unknown");
    EXPECT_EQ(reply.status, 404U);
    EXPECT_EQ(reply.body, "no such route");
}

TEST(TestServer, FramesBodiesAsScripted) {
    struct Case {
        const char* name;
        CannedAnswer answer;
        std::string content_length;
        std::string transfer_encoding;
        std::string body;
        bool complete;
    };
    // Every case built this way starts from the body "head-", so only the fields the lambda
    // changes differ between rows.
    auto with = [](auto change) {
        CannedAnswer answer = text("head-");
        change(answer);
        return answer;
    };
    const std::vector<Case> cases = {
        {"length", text("twelve bytes"), "12", "", "twelve bytes", true},
        {"given length kept", CannedAnswer{200, {{"Content-Length", "3"}}, "abc"}, "3", "", "abc",
         true},
        {"no body for 204", CannedAnswer{204, {}, ""}, "", "", "", true},
        {"pieces after pauses, counted in the length", with([](CannedAnswer& a) {
             // The length counts the pieces too: "head-" 5 + "one-" 4 + "two" 3 = 12.
             a.pieces = {{5ms, "one-"}, {5ms, "two"}};
         }),
         "12", "", "head-one-two", true},
        {"pieces as chunks", with([](CannedAnswer& a) {
             a.framing = Framing::Chunked;
             // The empty middle piece must not end the chunked body early, as a zero-size chunk
             // would; the expected body still has "two" after it.
             a.pieces = {{5ms, "one-"}, {0ms, ""}, {5ms, "two"}};
         }),
         "", "chunked", "head-one-two", true},
        {"until close", with([](CannedAnswer& a) {
             // Neither header is sent; the body runs until the server closes, and that still
             // counts as complete.
             a.framing = Framing::UntilClose;
             a.pieces = {{5ms, "tail"}};
         }),
         "", "", "head-tail", true},
        {"cut in the body", with([](CannedAnswer& a) {
             a.body = "0123456789";
             // Content-Length announces all 10 bytes of the replaced body, but only "0123" arrives
             // before the close, so the reply is incomplete.
             a.cut_after = 4;
         }),
         "10", "", "0123", false},
        {"cut in a piece", with([](CannedAnswer& a) {
             a.pieces = {{0ms, "more"}};
             // The length announces "head-" plus "more", 9 bytes, but only 7 are sent: "head-mo".
             a.cut_after = 7;
         }),
         "9", "", "head-mo", false},
        {"cut chunks", with([](CannedAnswer& a) {
             a.framing = Framing::Chunked;
             a.pieces = {{0ms, "more"}};
             // The client keeps "head-" but never sees the end of the chunked body, so the reply
             // is incomplete.
             a.cut_after = 5;
         }),
         "", "chunked", "head-", false},
        {"generated", with([](CannedAnswer& a) { a.generated_size = 70000; }), "70000", "", "",
         true},
    };
    for (const auto& c : cases) {
        // Each case gets its own server whose fallback answers every request with that case's
        // answer; the server is destroyed within the iteration, while c is still alive.
        TestServer server([&](const SeenRequest&) { return c.answer; });
        RelayClient client(server.port());
        const auto reply = client.request("GET", "/");
        EXPECT_EQ(reply.header("Content-Length"), c.content_length) << c.name;
        EXPECT_EQ(reply.header("Transfer-Encoding"), c.transfer_encoding) << c.name;
        EXPECT_EQ(reply.complete, c.complete) << c.name;
        // A generated body is compared byte by byte with generated_byte, since c.body is empty for
        // that case.
        if (c.answer.generated_size == 0) {
            EXPECT_EQ(reply.body, c.body) << c.name;
            continue;
        }
        // ASSERT so that a short body stops the case before the loop indexes past it. 70000 bytes
        // cross 65536, where the pattern shifts: byte 65536 is (65536*131 + 1) & 0xFF = 1, not 0.
        ASSERT_EQ(reply.body.size(), c.answer.generated_size) << c.name;
        for (std::size_t i = 0; i < reply.body.size(); ++i) {
            ASSERT_EQ(reply.body[i], test::generated_byte(i)) << c.name << " at " << i;
        }
    }
}

TEST(TestServer, SendsHeadersAsGivenAndTheRawAnswerAsIs) {
    TestServer server;
    // The given headers go out in their given order, X-B before X-A; the server then appends
    // Content-Length and Connection.
    server.route("/ordered", CannedAnswer{201, {{"X-B", "2"}, {"X-A", "1"}, {"X-C", "3"}}, ""});
    CannedAnswer raw;
    // A raw answer is sent byte for byte, with its own odd status and framing, and the server
    // closes afterwards.
    raw.raw = "HTTP/1.1 299 Odd\r\nContent-Length: 4\r\nX-Raw: yes\r\n\r\nbody";
    server.route("/raw", raw);

    RelayClient ordered(server.port());
    const auto reply = ordered.request("GET", "/ordered");
    EXPECT_EQ(reply.status, 201U);
    EXPECT_EQ(reply.header_names(),
              (std::vector<std::string>{"X-B", "X-A", "X-C", "Content-Length", "Connection"}));
    EXPECT_EQ(reply.header("Connection"), "close");

    RelayClient client(server.port());
    const auto as_is = client.request("GET", "/raw");
    EXPECT_EQ(as_is.status, 299U);
    EXPECT_EQ(as_is.header("X-Raw"), "yes");
    EXPECT_EQ(as_is.body, "body");
    // Raw answers always end with the server closing the connection.
    EXPECT_TRUE(client.closed_by_server());
}

TEST(TestServer, ClosesAfterAnAnswerUnlessToldToKeepTheConnection) {
    TestServer server;
    CannedAnswer kept = text("kept");
    // keep_alive lets one client send all three requests over the same connection.
    kept.keep_alive = true;
    server.route("/kept", kept);
    server.route("/closed", text("closed"));

    RelayClient client(server.port());
    EXPECT_EQ(client.request("GET", "/kept").body, "kept");
    EXPECT_EQ(client.request("HEAD", "/kept").header("Content-Length"), "4");
    // "/closed" is not keep-alive, so the server closes after it; max_concurrent stays 1, since
    // only this connection was ever open.
    EXPECT_EQ(client.request("GET", "/closed").body, "closed");
    EXPECT_TRUE(client.closed_by_server());
    EXPECT_EQ(server.max_concurrent(), 1U);
}

TEST(TestServer, LogsEveryRequestInOrderWithItsHeadersAndBody) {
    TestServer server;
    {
        RelayClient client(server.port());
        // Two spellings of the same field: values() keeps both in arrival order, and lookups
        // ignore case.
        client.request("GET", "/first?x=1", {{"X-Twice", "a"}, {"x-twice", "b"}});
    }
    {
        RelayClient client(server.port());
        client.send("PUT", "/second", "payload");
        client.read_reply();
    }
    // The log is filled on the server's thread, so wait for it before reading it.
    ASSERT_TRUE(server.wait_for_requests(2));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].index, 0U);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/first?x=1");
    EXPECT_EQ(seen[0].path(), "/first");
    EXPECT_EQ(seen[0].values("X-TWICE"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(seen[0].header("x-twice"), "a");
    EXPECT_EQ(seen[0].header("Absent"), "");
    EXPECT_EQ(seen[1].index, 1U);
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].body, "payload");
    EXPECT_EQ(server.request_count(), 2U);
}

TEST(TestServer, HoldsStalledConnectionsUntilTheClientLeaves) {
    // Both kinds of stall hold the connection open after reading the request; the client close is
    // counted only once the client leaves.
    for (const Stall stall : {Stall::BeforeHead, Stall::AfterHead}) {
        SCOPED_TRACE(stall == Stall::BeforeHead ? "before the head" : "after the head");
        TestServer server([&](const SeenRequest&) {
            CannedAnswer answer = text("partial");
            answer.stall = stall;
            return answer;
        });
        {
            RelayClient client(server.port());
            client.send("GET", "/");
            // Waiting ensures the server has read the request and is holding the connection before
            // the count is checked.
            ASSERT_TRUE(server.wait_for_requests(1));
            EXPECT_EQ(server.client_closes(), 0U);
        }
        // Leaving the block destroys the client; the server should then count exactly one close.
        EXPECT_TRUE(server.wait_for_client_closes(1));
    }
}

// The first client is gone before the second connects, and by the time the second request arrives
// its close is already known, so the maximum is 1.
TEST(TestServer, CountsTheClientConnectionsOpenAtOnce) {
    TestServer server;
    server.route("/", text("ok"));
    {
        RelayClient first(server.port());
        first.request("GET", "/");
    }
    RelayClient second(server.port());
    second.request("GET", "/");
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(server.max_concurrent(), 1U);

    // An idle connection the client keeps open counts.
    RelayClient idle(server.port());
    // idle connects but sends nothing, so when asking's request arrives two connections are open.
    RelayClient asking(server.port());
    asking.request("GET", "/");
    // No wait is needed: the count is taken when the request arrives, which is before request()
    // returns its reply.
    EXPECT_EQ(server.max_concurrent(), 2U);
}

TEST(TestServer, StoppingEndsTheConnectionsItHolds) {
    // Every request stalls before the head, so the server holds the connection with nothing sent.
    auto server = std::make_unique<TestServer>([](const SeenRequest&) {
        CannedAnswer answer;
        answer.stall = Stall::BeforeHead;
        return answer;
    });
    RelayClient client(server->port());
    client.send("GET", "/");
    ASSERT_TRUE(server->wait_for_requests(1));
    // Destroying the server stops it, and the held connection with it; the client must see the
    // server close.
    server.reset();
    EXPECT_TRUE(client.closed_by_server());
}

TEST(TestServer, NamesItsOriginAndAPortNobodyListensOn) {
    TestServer v4;
    EXPECT_EQ(v4.origin(), "http://127.0.0.1:" + std::to_string(v4.port()));
    EXPECT_EQ(v4.url("/a?b"), v4.origin() + "/a?b");
    // "::" is IPv6, so the origin puts the address in brackets.
    TestServer v6(boost::asio::ip::make_address("::"));
    EXPECT_EQ(v6.origin(), "http://[::]:" + std::to_string(v6.port()));

    // The port was bound and then released, so a loopback connect to it is expected to be refused.
    const unsigned short unused = test::unused_loopback_port();
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::address_v4::loopback(), unused}, ec);
    EXPECT_EQ(ec, boost::asio::error::connection_refused);
}

}  // namespace
}  // namespace tarvine
