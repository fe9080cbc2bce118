#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "tarvine/server/local_server.hpp"
#include "tarvine/server/port_reclaim.hpp"
#include "support/fixture_bundle.hpp"
#include "support/http_client.hpp"

namespace tarvine {
namespace {

using test::fetch;
using test::HttpClient;

LocalServerOptions fixture_options() {
    LocalServerOptions options;
    options.store = &bundles::test_bundle();
    options.sources = test::fixture_sources();
    options.reclaim_delay = std::chrono::milliseconds(250);
    return options;
}

// One server on an ephemeral port for the request tests; its log lines are not checked here.
class ServedBundle : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_runtime = new Runtime(2);
        testing::internal::CaptureStderr();
        auto bound = start_local_server(*s_runtime, 0, fixture_options());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(bound.ok()) << bound.error();
        s_port = bound.value();
    }
    static void TearDownTestSuite() {
        delete s_runtime;
        s_runtime = nullptr;
    }
    static Runtime* s_runtime;
    static unsigned short s_port;
};
Runtime* ServedBundle::s_runtime = nullptr;
unsigned short ServedBundle::s_port = 0;

TEST_F(ServedBundle, AnswersTheResolutionExamplesOverHttp) {
    struct Case {
        std::string method;
        std::string target;
        bool flight;
        unsigned status;
        std::string body;
        std::string content_type;
        std::string location;
    };
    const std::string html = "text/html; charset=utf-8";
    const std::string flight = "text/x-component; charset=utf-8";
    const Case cases[] = {
        {"GET", "/", false, 200, "<!doctype html><title>start</title>", html, ""},
        {"GET", "/feeds/42?tab=all", false, 200, "feed-shell-document", html, ""},
        {"GET", "/feeds/42.txt", true, 200, "feed-shell-payload", flight, ""},
        {"GET", "/feeds/42/read.txt", true, 200, "feed-read-payload", flight, ""},
        {"GET", "/feeds.txt?x=1", false, 301, "", "", "/feeds"},
        {"GET", "/_next/static/chunks/x.js", false, 200, "console.log(\"x\");",
         "text/javascript; charset=utf-8", ""},
        {"POST", "/index.html", false, 200, "<!doctype html><title>start</title>", html, ""},
        {"DELETE", "/inbox", false, 200, "<!doctype html><title>inbox</title>", html, ""},
        {"GET", "/_image/", false, 200, "<!doctype html><title>start</title>", html, ""},
        {"GET", "/unfurl/a/b", false, 200, "<!doctype html><title>start</title>", html, ""},
        {"POST", "/_image/abc", false, 405, "", "", ""},
        {"PUT", "/unfurl/abc", false, 405, "", "", ""},
        {"GET", "/_image/abc", false, 502, "", "", ""},  // no relay installed in this server
        {"GET", "/favicon.ico", false, 200, "<!doctype html><title>start</title>", "image/x-icon",
         ""},
    };
    for (const auto& c : cases) {
        test::Headers headers;
        if (c.flight) {
            headers.emplace_back("rsc", "1");  // header names compare without case
        }
        testing::internal::CaptureStderr();
        const test::HttpReply reply = fetch(s_port, c.method, c.target, headers);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target;
        EXPECT_EQ(reply.content_type, c.content_type) << c.method << " " << c.target;
        EXPECT_EQ(reply.location, c.location) << c.method << " " << c.target;
    }
}

TEST_F(ServedBundle, HeadAnswersLikeGetWithoutABody) {
    testing::internal::CaptureStderr();
    HttpClient client(s_port);
    const test::HttpReply head = client.request("HEAD", "/inbox");
    const test::HttpReply get = client.request("GET", "/inbox");  // same connection: framing held
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(head.status, 200U);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(head.content_length, std::to_string(get.body.size()));
    EXPECT_EQ(get.body, "<!doctype html><title>inbox</title>");
}

TEST_F(ServedBundle, KeepsConnectionsAliveAndServesThemConcurrently) {
    testing::internal::CaptureStderr();
    std::vector<std::future<int>> clients;
    for (int c = 0; c < 8; ++c) {
        clients.push_back(std::async(std::launch::async, [] {
            HttpClient client(s_port);
            int ok = 0;
            for (int i = 0; i < 25; ++i) {
                const auto reply = client.request("GET", i % 2 ? "/feeds/7/read" : "/inbox");
                ok += reply.status == 200 ? 1 : 0;
            }
            return ok;
        }));
    }
    int total = 0;
    for (auto& c : clients) {
        total += c.get();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(total, 8 * 25);
}

// A reader with a tiny receive buffer that asks for three answers at once, the first one far
// larger than the socket buffers, still gets every byte in order, the HEAD answer's framing, and
// the answer after them on the same connection.
TEST_F(ServedBundle, SendsLargeFilesWholeToASlowPipeliningReader) {
    namespace net = boost::asio;
    namespace http = boost::beast::http;
    const std::string target = "/_next/static/chunks/large.js";
    const std::string expected = test::fixture_cache().at(target.substr(1));
    ASSERT_GT(expected.size(), 200U * 1024U);

    net::io_context context;
    net::ip::tcp::socket socket(context);
    socket.open(net::ip::tcp::v4());
    socket.set_option(net::socket_base::receive_buffer_size(4096));
    socket.connect({net::ip::address_v4::loopback(), s_port});
    testing::internal::CaptureStderr();
    net::write(socket, net::buffer("GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n" + "HEAD " +
                                   target + " HTTP/1.1\r\nHost: t\r\n\r\n" +
                                   "GET /inbox HTTP/1.1\r\nHost: t\r\n\r\n"));
    // Let the server fill both socket buffers and wait for room before anything is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    boost::beast::flat_buffer buffer;
    const auto read_reply = [&](bool head) {
        http::response_parser<http::string_body> parser;
        parser.skip(head);
        parser.body_limit(1024 * 1024);
        http::read(socket, buffer, parser);
        return parser.release();
    };
    const auto large = read_reply(false);
    const auto head = read_reply(true);
    const auto after = read_reply(false);
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(large.result_int(), 200U);
    EXPECT_EQ(large[http::field::content_type], "text/javascript; charset=utf-8");
    EXPECT_EQ(large.body().size(), expected.size());
    EXPECT_TRUE(large.body() == expected) << "the body differs from the cached file";
    EXPECT_EQ(head[http::field::content_length], std::to_string(expected.size()));
    EXPECT_EQ(head.body(), "");
    EXPECT_EQ(after.body(), "<!doctype html><title>inbox</title>");
}

// Clients that leave in the middle of large answers cost their connections only: the server
// (and this test program with it) lives on and answers the next client. Writing to a connection
// the peer has reset raises SIGPIPE unless every write is told not to.
TEST_F(ServedBundle, SurvivesClientsLeavingInTheMiddleOfLargeFiles) {
    namespace net = boost::asio;
    const std::string request = "GET /_next/static/chunks/large.js HTTP/1.1\r\nHost: t\r\n\r\n";
    testing::internal::CaptureStderr();
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&request] {
            net::io_context context;
            for (int round = 0; round < 25; ++round) {
                net::ip::tcp::socket socket(context);
                socket.connect({net::ip::address_v4::loopback(), s_port});
                net::write(socket, net::buffer(request + request + request));
                std::vector<char> some(static_cast<std::size_t>(1 + round * 20000));
                boost::system::error_code ec;
                net::read(socket, net::buffer(some), ec);
                // Closing with unread data resets the connection under the server's feet.
                socket.set_option(net::socket_base::linger(true, 0), ec);
                socket.close(ec);
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    const test::HttpReply after = fetch(s_port, "GET", "/inbox");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(after.body, "<!doctype html><title>inbox</title>");
}

TEST_F(ServedBundle, ListensOnIpv4LoopbackOnly) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::address_v6::loopback(), s_port}, ec);
    EXPECT_TRUE(ec) << "connected over ::1";
}

// A listener on an ephemeral loopback port in a child process. `same_program` forks this test
// program (an earlier instance of the same executable); otherwise the child execs python3, a
// foreign program.
struct Listener {
    pid_t pid = -1;
    unsigned short port = 0;
};

Listener spawn_listener(bool same_program) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (!same_program) {
            ::dup2(pipe_fds[1], 1);
            ::execlp("python3", "python3", "-c",
                     "import socket,sys,time\n"
                     "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen()\n"
                     "sys.stdout.write(str(s.getsockname()[1])+'\\n'); sys.stdout.flush()\n"
                     "time.sleep(60)\n",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // Only async-signal-safe calls after fork(): format the port by hand, no allocation.
        char line[8];
        int length_out = 0;
        char digits[6];
        int count = 0;
        for (unsigned port = ntohs(address.sin_port); port > 0 || count == 0; port /= 10) {
            digits[count++] = static_cast<char>('0' + port % 10);
        }
        while (count > 0) {
            line[length_out++] = digits[--count];
        }
        line[length_out++] = '\n';
        static_cast<void>(::write(pipe_fds[1], line, static_cast<std::size_t>(length_out)));
        ::alarm(60);  // never outlive the test by long
        for (;;) {
            ::pause();
        }
    }
    ::close(pipe_fds[1]);
    char buffer[16] = {};
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer - 1);
    ::close(pipe_fds[0]);
    Listener listener;
    listener.pid = pid;
    listener.port = n > 0 ? static_cast<unsigned short>(std::atoi(buffer)) : 0;
    return listener;
}

TEST(StartLocalServer, WritesTheBoundAndCountLinesOnAFreePort) {
    Runtime runtime(2);
    testing::internal::CaptureStderr();
    auto bound = start_local_server(runtime, 0, fixture_options());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bound.ok()) << bound.error();
    EXPECT_EQ(log, "Boost.Beast server bound on 127.0.0.1:" + std::to_string(bound.value()) +
                       "\nembedded asset count: " +
                       std::to_string(bundles::test_bundle().entries().size()) + "\n");
}

TEST(StartLocalServer, ReclaimsThePortFromAnEarlierInstance) {
    const Listener stale = spawn_listener(true);
    ASSERT_GT(stale.port, 0);
    EXPECT_EQ(processes_holding_port(stale.port), std::vector<pid_t>{stale.pid});
    EXPECT_TRUE(is_earlier_instance(stale.pid));

    Runtime runtime(2);
    testing::internal::CaptureStderr();
    auto bound = start_local_server(runtime, stale.port, fixture_options());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bound.ok()) << bound.error() << "\n" << log;
    EXPECT_EQ(bound.value(), stale.port);
    EXPECT_EQ(
        log.rfind(
            "port " + std::to_string(stale.port) +
                " in use (Address already in use (os error 98)); reclaiming from stale instance\n",
            0),
        0U)
        << log;

    int status = 0;
    ASSERT_EQ(::waitpid(stale.pid, &status, 0), stale.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fetch(stale.port, "GET", "/inbox").status, 200U);
    testing::internal::GetCapturedStderr();
}

TEST(StartLocalServer, LeavesAForeignListenerAloneAndFails) {
    const Listener foreign = spawn_listener(false);
    ASSERT_GT(foreign.port, 0) << "python3 listener did not start";
    EXPECT_FALSE(is_earlier_instance(foreign.pid));

    Runtime runtime(2);
    testing::internal::CaptureStderr();
    auto bound = start_local_server(runtime, foreign.port, fixture_options());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bound.ok());
    if (!bound.ok()) {
        EXPECT_EQ(bound.error(), "Address already in use (os error 98)");
    }
    EXPECT_NE(log.find("reclaiming from stale instance"), std::string::npos);
    EXPECT_EQ(::kill(foreign.pid, 0), 0) << "the foreign listener was killed";

    ::kill(foreign.pid, SIGTERM);
    ::waitpid(foreign.pid, nullptr, 0);
}

}  // namespace
}  // namespace tarvine
