#pragma once

#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarvine {

// Runs `work` (blocking work returning a `T`) on one of the runtime's pools and resumes the
// calling coroutine on its own executor with the result, so that a coroutine on a lane can wait
// for a look-up or a file write without holding the lane's thread.
template <class T, class Work>
boost::asio::awaitable<T> on_pool(boost::asio::thread_pool& pool, Work work) {
    namespace net = boost::asio;
    const auto executor = co_await net::this_coro::executor;
    co_return co_await net::async_initiate<decltype(net::use_awaitable), void(T)>(
        [&pool, executor](auto handler, Work job) {
            net::post(
                pool, [handler = std::move(handler), executor, job = std::move(job)]() mutable {
                    T value = job();
                    net::post(executor,
                              [handler = std::move(handler), value = std::move(value)]() mutable {
                                  std::move(handler)(std::move(value));
                              });
                });
        },
        net::use_awaitable, std::move(work));
}

}  // namespace tarvine
