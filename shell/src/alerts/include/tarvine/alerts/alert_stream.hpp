#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvine/alerts/alert_queue.hpp"
#include "tarvine/alerts/notification.hpp"
#include "tarvine/alerts/sse_parser.hpp"

namespace tarvine {

// Reads the current session token, or nothing when no one is signed in. Called once per
// connection attempt, from the stream task.
using TokenSource = std::function<std::optional<std::string>()>;

// Runs the stream task somewhere it may block for as long as the stream lasts (the runtime's
// blocking pool in the program, a thread of its own in tests).
using TaskSpawner = std::function<void(std::function<void()>)>;

// The waits between connection attempts.
enum class AlertWait {
    NoToken,    // nobody is signed in
    Retry,      // after a stream that ended, or early failures
    LongRetry,  // after failures once the failure count has reached kLongRetryAfter
};

struct AlertDelays {
    std::chrono::milliseconds no_token{5000};
    std::chrono::milliseconds retry{1000};
    std::chrono::milliseconds long_retry{15000};
};

struct AlertOptions {
    std::string stream_url;  // see alert_stream_url
    TokenSource token;
    NotifyFn notify;  // shows "push_notification" events on the desktop
    TaskSpawner spawn;
    AlertDelays delays{};
    // Observes every wait the task starts; lets tests see which delay was chosen without
    // measuring time.
    std::function<void(AlertWait)> on_wait;
};

// The alert origin with every trailing "/" removed, followed by "/notifications".
std::string alert_stream_url(std::string_view origin);

// The program's options: the compiled-in alert origin and the real delays.
AlertOptions program_alert_options(TokenSource token, NotifyFn notify, TaskSpawner spawn);

// The alert stream: the running flag and stop request, the stream task that holds the service's
// event stream open, and the queue the page polls. Process-wide in the program.
//
// At most one task is ever active. A stop wakes the task out of its wait or its open stream at
// once rather than at its next check, and every start moves a generation number on, so a task
// left over from before a stop notices it has been replaced even when the stop request was
// lowered again by the start. A new task also waits for its predecessor to have closed its
// connection before making its own.
class AlertContext {
  public:
    static constexpr unsigned kRefusalsBeforeStop = 3;
    static constexpr unsigned kLongRetryAfter = 11;

    explicit AlertContext(AlertOptions options);
    // Stops the task and waits until it has ended. The program never destroys its context;
    // tests do.
    ~AlertContext();
    AlertContext(const AlertContext&) = delete;
    AlertContext& operator=(const AlertContext&) = delete;

    // start_notifications: starts the stream task unless one is marked running.
    void start();
    // stop_notifications: raises the stop request and clears the running flag, without waiting.
    void stop();
    // poll_sse_events: every queued record, oldest first.
    std::vector<AlertEvent> poll();

    bool running() const { return m_running.load(); }

  private:
    enum class Outcome { Ended, Error, Unauthorized, Abandoned };
    struct Client;
    struct Transfer;

    void run_task(std::uint64_t generation);
    Outcome connect(Client& client, const std::string& token, std::uint64_t generation);
    void wait(AlertWait kind, std::uint64_t generation);
    void finish(std::uint64_t generation);
    bool superseded(std::uint64_t generation) const;
    void wake();
    void dispatch(const SseEvent& event);

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

    AlertOptions m_options;
    AlertQueue m_queue;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_generation{0};
    std::mutex m_control_mutex;  // orders start and the task's own end around the generation

    std::mutex m_task_mutex;  // held by the active task for its whole life

    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
    std::mutex m_multi_mutex;
    void* m_active_multi = nullptr;  // the active task's libcurl multi handle, to wake its poll

    std::mutex m_live_mutex;
    std::condition_variable m_live_changed;
    unsigned m_live_tasks = 0;  // spawned and not yet returned
};

}  // namespace tarvine
