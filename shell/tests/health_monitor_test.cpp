/*
 * Tests HealthMonitor::start against a local TestServer, with events collected through an
 * EventSink and the pause between probes replaced by a counting seam. Each test scripts the
 * server's answer per request, calls start, then checks the returned Result, the recorded events,
 * how many pauses were taken and which requests the server saw. A recovery appears as exactly one
 * network-status event with online true, and a successful start returns a null JSON value. When
 * the service is never reached, start ends only because the seam refuses to wait any longer, and
 * no event is emitted. A start made while another is still probing answers at once and adds no
 * event of its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarvine/api/health_monitor.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

using namespace std::chrono_literals;
using test::CannedAnswer;
using test::SeenRequest;
using test::TestServer;

// Collects events under a mutex because the monitor emits on the thread that runs start while the
// test reads from another. events() returns a copy, so callers never hold the lock while they
// compare.
class RecordedEvents : public EventSink {
  public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), payload);
    }
    std::vector<std::pair<std::string, nlohmann::json>> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, nlohmann::json>> m_events;
};

// The single event every recovery test expects, and only one of it however many probes failed
// first.
const std::vector<std::pair<std::string, nlohmann::json>> kOneRecovery = {
    {"network-status", {{"online", true}}}};

// The pause between probes is replaced by a record of it (and a short sleep, so a monitor that
// keeps failing does not spin).
struct CountedPauses {
    // Atomic because the seam runs on whichever thread called start, which may not be the test's
    // own.
    std::atomic<int> count{0};
    // Pause number on which the seam tells the monitor to stop, with -1 meaning never. With 3,
    // pauses 1 and 2 return true and the third returns false, so count ends at 3.
    std::atomic<int> give_up_after{-1};
    std::chrono::milliseconds last{0};

    HealthSettings settings() {
        HealthSettings s;
        // The lambda captures this, so these settings must not outlive the CountedPauses that made
        // them.
        s.wait = [this](std::chrono::milliseconds pause) {
            last = pause;
            const int n = ++count;
            std::this_thread::sleep_for(1ms);
            return give_up_after < 0 || n < give_up_after;
        };
        return s;
    }
};

TEST(HealthMonitor, AHealthyServiceIsReportedAfterOneProbe) {
    TestServer server([](const SeenRequest&) { return CannedAnswer{200, {}, "ok"}; });
    RecordedEvents events;
    HealthMonitor monitor;
    CountedPauses pauses;
    // The trailing slashes on the origin are not doubled into the path: the server still sees a
    // target of exactly /health.
    auto result = monitor.start(server.origin() + "//", pauses.settings(), events);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result.value().is_null());
    EXPECT_EQ(events.events(), kOneRecovery);
    // A first probe that succeeds takes no pause at all.
    EXPECT_EQ(pauses.count, 0);
    EXPECT_FALSE(monitor.running());

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/health");
    // The probe carries no credentials.
    EXPECT_TRUE(seen[0].values("Authorization").empty());
    EXPECT_EQ(seen[0].values("User-Agent"), std::vector<std::string>{"Tarvine/0.17.1"});
}

TEST(HealthMonitor, ProbesAgainAfterEachFailureAndReportsTheRecoveryOnce) {
    std::atomic<int> probes{0};
    // Probes 1 and 2 get 503, probe 3 gets 404, probe 4 stalls until it times out and probe 5 gets
    // 204. That makes four failures, each followed by one pause, and a 204 counts as healthy.
    TestServer server([&](const SeenRequest&) {
        const int n = ++probes;
        if (n <= 2) {
            return CannedAnswer{503, {}, "down"};
        }
        if (n == 3) {
            return CannedAnswer{404, {}, ""};
        }
        if (n == 4) {
            return CannedAnswer{200, {}, "", test::Stall::BeforeHead};  // time-out
        }
        return CannedAnswer{204, {}, ""};
    });
    RecordedEvents events;
    HealthMonitor monitor;
    CountedPauses pauses;
    HealthSettings settings = pauses.settings();
    // A short time-out makes the stalled fourth probe fail in about 200 ms.
    settings.probe_timeout = 200ms;
    auto result = monitor.start(server.origin(), settings, events);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(probes, 5);
    EXPECT_EQ(pauses.count, 4);
    EXPECT_EQ(pauses.last, 5000ms);  // the program's pause, handed to the seam
    EXPECT_EQ(events.events(), kOneRecovery);
}

TEST(HealthMonitor, ARedirectToA2xxAnswerIsARecovery) {
    TestServer server([](const SeenRequest& request) {
        if (request.target == "/health") {
            return CannedAnswer{307, {{"Location", "/status/ok"}}, ""};
        }
        return CannedAnswer{200, {}, "fine"};
    });
    RecordedEvents events;
    HealthMonitor monitor;
    CountedPauses pauses;
    ASSERT_TRUE(monitor.start(server.origin(), pauses.settings(), events).ok());
    EXPECT_EQ(events.events(), kOneRecovery);
    // The 307 is followed to /status/ok within the same probe, so one probe makes two requests and
    // takes no pause.
    EXPECT_EQ(server.request_count(), 2U);
    EXPECT_EQ(pauses.count, 0);
}

TEST(HealthMonitor, AStalledBodyAfterA2xxHeadIsARecovery) {
    TestServer server([](const SeenRequest&) {
        // A 2xx head counts as healthy on arrival; the body that never finishes is not awaited.
        return CannedAnswer{200, {}, "part", test::Stall::AfterHead};
    });
    RecordedEvents events;
    HealthMonitor monitor;
    CountedPauses pauses;
    HealthSettings settings = pauses.settings();
    settings.probe_timeout = 60s;  // would be noticed if the body were waited for
    ASSERT_TRUE(monitor.start(server.origin(), settings, events).ok());
    EXPECT_EQ(events.events(), kOneRecovery);
    EXPECT_EQ(pauses.count, 0);
}

TEST(HealthMonitor, AnUnreachableServiceIsProbedWithoutEventOrAnswer) {
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    RecordedEvents events;
    HealthMonitor monitor;
    CountedPauses pauses;
    pauses.give_up_after = 3;
    auto result = monitor.start(unreachable, pauses.settings(), events);
    EXPECT_FALSE(result.ok());  // only because the seam gave it up
    EXPECT_EQ(pauses.count, 3);
    EXPECT_TRUE(events.events().empty());
    EXPECT_FALSE(monitor.running());
}

TEST(HealthMonitor, ConcurrentCallsAnswerAtOnceAndShareOneEvent) {
    std::atomic<bool> healthy{false};
    TestServer server([&](const SeenRequest&) {
        return healthy ? CannedAnswer{200, {}, ""} : CannedAnswer{503, {}, ""};
    });
    RecordedEvents events;
    HealthMonitor monitor;
    CountedPauses pauses;
    const HealthSettings settings = pauses.settings();

    // Starts as an error so a thread that never assigns it shows up as a failure.
    Result<nlohmann::json> first = Error{"not answered"};
    std::thread first_call([&] { first = monitor.start(server.origin(), settings, events); });
    // Waiting for the first request makes sure the monitor is running before the extra calls are
    // made.
    server.wait_for_requests(1);
    EXPECT_TRUE(monitor.running());

    // The service is still down, so an answer here can only be the "already running" one.
    for (int i = 0; i < 3; ++i) {
        auto again = monitor.start(server.origin(), settings, events);
        ASSERT_TRUE(again.ok());
        EXPECT_TRUE(again.value().is_null());
    }
    EXPECT_TRUE(events.events().empty());

    // The next probe of the first call now succeeds, which ends its loop and lets join return.
    healthy = true;
    first_call.join();
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(events.events(), kOneRecovery);
    EXPECT_FALSE(monitor.running());

    // A later call starts a new monitor, which reports the next recovery.
    ASSERT_TRUE(monitor.start(server.origin(), settings, events).ok());
    // Two events in total: one from the first monitor and one from this one.
    EXPECT_EQ(events.events().size(), 2U);
}

}  // namespace
}  // namespace tarvine
