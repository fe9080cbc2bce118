#include "tarvine/server/local_server.hpp"

#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include <fcntl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tarvine/server/port_reclaim.hpp"
#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr auto kTuple = net::as_tuple(net::use_awaitable);

std::string describe(const boost::system::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// Only the IPv4 loopback address: nothing listens on other interfaces or on IPv6.
Result<tcp::acceptor> bind_listener(const net::any_io_executor& executor, unsigned short port) {
    tcp::acceptor acceptor(executor);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        // Lets the port be bound again while connections of a killed instance sit in TIME_WAIT;
        // a live listener still makes the bind fail.
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (!ec) {
        // A restart after an update replaces this process image; the listener must not survive
        // into it, or the new image could not bind its own port.
        ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    }
    if (ec) {
        return Error{describe(ec)};
    }
    return acceptor;
}

net::awaitable<void> accept_loop(Runtime& runtime, tcp::acceptor acceptor,
                                 std::shared_ptr<const ServerState> state) {
    const auto executor = co_await net::this_coro::executor;
    for (;;) {
        // Connections are spread over the runtime's lanes; a lane runs on one thread, so a
        // connection's socket and deadline timer never run handlers concurrently.
        auto [ec, socket] = co_await acceptor.async_accept(runtime.next_lane(), kTuple);
        if (ec == net::error::operation_aborted) {
            co_return;
        }
        if (ec) {
            // Out of descriptors or a connection reset before accept: back off briefly.
            net::steady_timer pause(executor, std::chrono::milliseconds(10));
            co_await pause.async_wait(kTuple);
            continue;
        }
        auto session_executor = socket.get_executor();
        net::co_spawn(session_executor,
                      run_http_session(boost::beast::tcp_stream(std::move(socket)), state),
                      net::detached);
    }
}

net::awaitable<void> bind_and_serve(Runtime& runtime, unsigned short port,
                                    LocalServerOptions options,
                                    std::promise<Result<unsigned short>>& done) {
    const auto executor = co_await net::this_coro::executor;
    Result<tcp::acceptor> bound = bind_listener(executor, port);
    if (!bound) {
        log_error(LogModule::server, "port " + std::to_string(port) + " in use (" + bound.error() +
                                         "); reclaiming from stale instance");
        reclaim_port_from_stale_instances(port);
        net::steady_timer wait(executor, options.reclaim_delay);
        co_await wait.async_wait(kTuple);
        bound = bind_listener(executor, port);
        if (!bound) {
            done.set_value(Error{bound.error()});
            co_return;
        }
    }
    tcp::acceptor acceptor = std::move(bound).value();
    boost::system::error_code ec;
    const unsigned short bound_port = acceptor.local_endpoint(ec).port();

    log_info(LogModule::server,
             "Boost.Beast server bound on 127.0.0.1:" + std::to_string(bound_port));
    const std::size_t count = options.store != nullptr ? options.store->entries().size() : 0;
    log_info(LogModule::server, "embedded asset count: " + std::to_string(count));

    auto state = std::make_shared<const ServerState>(
        ServerState{std::move(options.sources), std::move(options.relays)});
    net::co_spawn(executor, accept_loop(runtime, std::move(acceptor), std::move(state)),
                  net::detached);
    done.set_value(bound_port);
}

}  // namespace

Result<unsigned short> start_local_server(Runtime& runtime, unsigned short port,
                                          LocalServerOptions options) {
    if (runtime.on_worker_thread()) {
        return Error{"start_local_server must not block a runtime worker"};
    }
    std::promise<Result<unsigned short>> done;
    auto result = done.get_future();
    net::co_spawn(runtime.context(), bind_and_serve(runtime, port, std::move(options), done),
                  net::detached);
    return result.get();
}

}  // namespace tarvine
