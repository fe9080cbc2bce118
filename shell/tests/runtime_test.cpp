#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "tarvine/server/on_pool.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {
namespace {

namespace net = boost::asio;

// Where each step of an awaited piece of blocking work ran.
struct Threads {
    std::thread::id lane_before;
    std::thread::id work;
    std::thread::id lane_after;
    bool work_on_a_lane = true;
    std::string result;
};

// The work runs on the pool, off every lane, and the coroutine resumes on the lane it was on, with
// the work's result moved to it (a move-only one too).
TEST(OnPool, RunsTheWorkOnThePoolAndResumesOnTheCallersLane) {
    Runtime runtime(2);
    std::promise<Threads> done;
    auto task = [&]() -> net::awaitable<void> {
        Threads seen;
        seen.lane_before = std::this_thread::get_id();
        auto value = co_await on_pool<std::unique_ptr<std::string>>(runtime.blocking(), [&] {
            seen.work = std::this_thread::get_id();
            seen.work_on_a_lane = runtime.on_worker_thread();
            return std::make_unique<std::string>("looked up");
        });
        seen.lane_after = std::this_thread::get_id();
        seen.result = *value;
        done.set_value(seen);
    };
    net::co_spawn(runtime.next_lane(), task, net::detached);

    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Threads seen = future.get();
    EXPECT_EQ(seen.result, "looked up");
    EXPECT_FALSE(seen.work_on_a_lane);
    EXPECT_NE(seen.work, seen.lane_before);
    EXPECT_EQ(seen.lane_after, seen.lane_before);
}

}  // namespace
}  // namespace tarvine
