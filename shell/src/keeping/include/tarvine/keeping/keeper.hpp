#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tarvine/api/api_types.hpp"
#include "tarvine/keeping/audio_keeping.hpp"
#include "tarvine/keeping/keeping_settings.hpp"
#include "tarvine/offline/offline_store.hpp"
#include "tarvine/util/event_sink.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// The page event of a run's progress: {"done": n, "total": n, "running": bool}.
inline constexpr std::string_view kKeepingEvent = "offline-keeping";

// How long an article kept ahead of time (or read) counts as fresh: it is not fetched again.
inline constexpr std::chrono::hours kKeptFreshFor{6};
// The keeper stops once the store holds this share of its limit, so that what it fetches ahead
// never evicts what the user has read.
inline constexpr double kKeeperShareOfLimit = 0.9;

// What the keeper works with; the program wires the API layer's, tests their own.
struct KeeperHooks {
    // The session token now; nothing when signed out.
    std::function<std::optional<std::string>()> token;
    // The offline store, or nothing when there is none.
    std::function<OfflineStore*()> store;
    // One GET of an API path with `token` as the bearer credential; sets `*unreachable` when no
    // answer came at all.
    std::function<Result<ApiResponse>(const std::string& path, const std::string& token,
                                      bool* unreachable)>
        read;
    // Fetches a picture the way the page does (through the image relay), so that it is kept the
    // way the page's are. Failures are the relay's business.
    std::function<void(const std::string& address)> fetch_picture;
    // Downloads an audio file for the player (queued episodes, narrations); unset, no audio is
    // kept.
    AudioFetch fetch_audio;
    // True while the service is known to be unreachable: nothing is tried then.
    std::function<bool()> service_unreachable = [] { return false; };
    // True while the user's own requests are in flight: the keeper waits for them.
    std::function<bool()> user_busy = [] { return false; };
    std::function<KeepChoice()> choice;
    EventSink* events = nullptr;
    // Milliseconds since the Unix epoch; empty means the system clock.
    std::function<std::int64_t()> now_ms;
    // How often the keeper looks again whether the user is still busy.
    std::chrono::milliseconds busy_poll{200};
    // The shortest time between two progress events.
    std::chrono::milliseconds progress_every{250};
};

// How a run ended.
struct KeepRunReport {
    int total = 0;
    // Items handled: fetched and kept, or found fresh.
    int done = 0;
    int fetched = 0;
    int fresh = 0;
    int pictures = 0;
    // Audio files downloaded and kept in this run.
    int audio = 0;
    // Why the run stopped before the end ("signed out", "offline", "session changed", "store
    // nearly full", "stopping"); empty when it finished or had nothing to do.
    std::string stopped;
};

// Downloads what the user chose to read offline, in the background: one request at a time, at
// the lowest CPU and I/O priority, waiting while the user's own requests are in flight, and never
// writing a row of a session that has ended.
class Keeper {
  public:
    explicit Keeper(KeeperHooks hooks);
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // One pass on the calling thread.
    KeepRunReport run_once();

    // Starts the background thread: a pass `first_after` from now, after every kick() and every
    // `every` while nothing asks sooner.
    void start(std::chrono::milliseconds first_after, std::chrono::milliseconds every);
    // Asks for a pass soon (sign-in, the service back, the choice changed). Cheap: any thread.
    void kick();
    // Ends the background thread, interrupting a pass between two requests.
    void stop();

  private:
    void loop(std::chrono::milliseconds first_after, std::chrono::milliseconds every);
    std::int64_t now_ms() const;
    bool stopping() const { return m_stopping.load(); }
    void progress(int done, int total, bool running);

    KeeperHooks m_hooks;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_kicked = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_last_progress{};
};

// Lowers the calling thread to the idle CPU and I/O priority. Best effort: answers false when
// the system refused either.
bool lower_thread_priority();

}  // namespace tarvine
