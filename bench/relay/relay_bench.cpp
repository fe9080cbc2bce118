// Helper of bench/relay/run.sh. Three roles, each a separate process so that the relay's memory
// can be read on its own:
//
//   tarvine-bench-relay source   an image host on 127.0.0.2 that answers GET /image?bytes=N with
//                                N bytes (Content-Length set), written from one 1 MiB block
//   tarvine-bench-relay relay    the loopback server with the real relays; 127.0.0.2 is declared
//                                reachable through the test seam, everything else stays blocked
//   tarvine-bench-relay fetch URL
//                                downloads URL with libcurl, discards the body and prints
//                                "<bytes> <seconds>"
//
// The servers print their port on the first line of standard output and run until SIGTERM or
// SIGINT.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <curl/curl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "tarvine/server/local_server.hpp"
#include "tarvine/image_relays/relays.hpp"

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

// Awaited operations answer (error_code, result) instead of throwing, so each coroutine checks its
// error itself.
constexpr auto kTuple = net::as_tuple(net::use_awaitable);

// Must run before any thread starts: threads created later inherit the mask, so SIGINT and SIGTERM
// stay pending for sigwait instead of ending the process.
sigset_t block_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Flushes at once, so a script reading stdout through a pipe gets the port now and not when the
// buffer fills.
void announce_port(unsigned short port) {
    std::printf("%u\n", port);
    std::fflush(stdout);
}

// Serves requests on one connection until a read or write fails, including when the client closes;
// `block` must outlive the coroutine.
net::awaitable<void> serve_image(tcp::socket socket, const std::string& block) {
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request<http::empty_body> request;
        auto [ec, n] = co_await http::async_read(socket, buffer, request, kTuple);
        if (ec) {
            co_return;
        }
        const std::string_view target = request.target();
        const std::size_t at = target.find("bytes=");
        // "/image?bytes=3000000" gives 3000000; without "bytes=" the size is 0 and only the head
        // is sent.
        const std::uint64_t size =
            at == std::string_view::npos ? 0 : std::strtoull(target.data() + at + 6, nullptr, 10);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                 std::to_string(size) + "\r\n\r\n";
        auto [head_ec, h] = co_await net::async_write(socket, net::buffer(head), kTuple);
        if (head_ec) {
            co_return;
        }
        // Sends the body in block-sized pieces: 3000000 bytes go as 1048576, 1048576 and 902848.
        for (std::uint64_t sent = 0; sent < size;) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - sent));
            auto [body_ec, b] =
                co_await net::async_write(socket, net::buffer(block.data(), piece), kTuple);
            if (body_ec) {
                co_return;
            }
            sent += piece;
        }
    }
}

int run_source() {
    const sigset_t signals = block_stop_signals();
    // Static, so the block referenced by every serve_image coroutine lives until the process ends.
    static const std::string block(1 << 20, '\x5a');
    net::io_context context(1);
    tcp::acceptor acceptor(context, {net::ip::make_address("127.0.0.2"), 0});
    announce_port(acceptor.local_endpoint().port());
    // Accepts connections in a loop and gives each its own detached coroutine.
    net::co_spawn(
        context,
        [&]() -> net::awaitable<void> {
            for (;;) {
                auto [ec, socket] = co_await acceptor.async_accept(kTuple);
                if (ec) {
                    co_return;
                }
                net::co_spawn(context, serve_image(std::move(socket), block), net::detached);
            }
        },
        net::detached);
    // The context runs on a worker thread, which inherits the blocked signals, while this thread
    // waits in sigwait.
    std::thread worker([&] { context.run(); });
    int signal = 0;
    sigwait(&signals, &signal);
    // stop makes run return; coroutines still pending are abandoned.
    context.stop();
    worker.join();
    return 0;
}

int run_relay() {
    const sigset_t signals = block_stop_signals();
    tarvine::Runtime runtime;
    tarvine::RelayOptions relay_options;
    const auto source = net::ip::make_address("127.0.0.2");
    // Only the source address is let through; every other address gets the usual blocked-address
    // check.
    relay_options.is_blocked = [source](const net::ip::address& address) {
        return address != source && tarvine::is_blocked_address(address);
    };
    tarvine::LocalServerOptions options;
    options.relays = tarvine::make_relay_handlers(runtime, std::move(relay_options));
    auto bound = tarvine::start_local_server(runtime, 0, std::move(options));
    if (!bound) {
        std::fprintf(stderr, "relay: %s\n", bound.error().c_str());
        return 1;
    }
    announce_port(bound.value());
    int signal = 0;
    sigwait(&signals, &signal);
    std::_Exit(0);  // like the programs: no teardown of the process-wide runtime
}

// Counts the bytes into the total behind the user pointer and keeps none of them.
std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::uint64_t*>(total) += size * count;
    return size * count;
}

int run_fetch(const char* url) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    std::uint64_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    // Asks libcurl for a 256 KiB receive buffer.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    // An HTTP status of 400 or above makes the transfer fail, so the fetch exits with 1.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    const auto start = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(curl);
    // The time covers the whole transfer, connection setup included.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        std::fprintf(stderr, "fetch %s: %s\n", url, curl_easy_strerror(code));
        return 1;
    }
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(total), elapsed.count());
    return 0;
}

}  // namespace

// Picks the role by exact argument count and name; anything else prints usage and exits with 2.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "source") == 0) {
        return run_source();
    }
    if (argc == 2 && std::strcmp(argv[1], "relay") == 0) {
        return run_relay();
    }
    if (argc == 3 && std::strcmp(argv[1], "fetch") == 0) {
        return run_fetch(argv[2]);
    }
    std::fprintf(stderr, "usage: tarvine-bench-relay source | relay | fetch URL\n");
    return 2;
}
