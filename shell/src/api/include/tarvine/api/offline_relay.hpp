#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/api/api_relay.hpp"
#include "tarvine/api/api_types.hpp"
#include "tarvine/offline/offline_store.hpp"
#include "tarvine/offline/replay.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// The header that tells the page an answer came from this computer, not the service: "kept" (a
// kept answer; `x-tarvine-kept-at` says when it was kept, RFC 3339 UTC), "missing" (nothing was
// kept for it: 503 with the service's error body, message "Not available offline") or "queued"
// (a change kept to be sent when the service is back).
inline constexpr std::string_view kOfflineHeader = "x-tarvine-offline";
inline constexpr std::string_view kKeptAtHeader = "x-tarvine-kept-at";
inline constexpr std::string_view kNotAvailableOffline = "Not available offline";

// What the relay does with a request when the service cannot be reached.
enum class OfflineRole {
    // A read whose answer is kept while online and shown again offline.
    Keep,
    // A change of the kinds kept offline (read and unread, saved, tags, notes), queued offline.
    Queue,
    // Neither: offline it fails as it always has.
    None,
};

OfflineRole offline_role(const ApiRequest& request);

// The store's name for the account a session token belongs to: a keyed digest of the token, so
// the token itself is never written there. A new session is a new account to the store.
std::string offline_account_of(std::string_view token);

// The time an answer was kept, as RFC 3339 in UTC ("2026-12-14T06:00:00Z").
std::string format_kept_at(std::int64_t unix_ms);

// How soon a replay stopped by the service's trouble (a 5xx, a rate limit, no answer) is tried
// again by itself: after `first`, then twice as long each time, never longer than `longest`.
struct ReplayRetry {
    std::chrono::milliseconds first{5'000};
    std::chrono::milliseconds longest{300'000};
};

// The offline side of the API relay, one per process (tests make their own).
class OfflineRelay {
  public:
    OfflineRelay() = default;
    // `store` opens the store on first use, or answers nothing when there is none; it is called
    // off the GTK thread only.
    explicit OfflineRelay(std::function<OfflineStore*()> store) : m_store(std::move(store)) {}
    // The same, set once before the first request (the program's set-up).
    void use_store(std::function<OfflineStore*()> store) { m_store = std::move(store); }
    bool has_store() const { return static_cast<bool>(m_store); }

    // Relays `request` with the token of `tokens`, keeping what is read and answering kept reads
    // and queued changes when the service cannot be reached (then at once, without trying the
    // network, until service_back()). Rejects as relay_api_request does otherwise.
    Result<ApiResponse> relay(const ApiRequest& request, std::string_view api_base,
                              SessionTokenStore& tokens, const RelaySettings& settings);

    // The health monitor saw the service again: sends the queued changes of the signed-in
    // account in order, once each. Answers the report, whose refused changes the page is told.
    Result<ReplayReport> service_back(std::string_view api_base, SessionTokenStore& tokens,
                                      const RelaySettings& settings);

    // service_back, its report handed to `report`; when changes are left queued while the
    // service answers, tried again by itself after the back-off of `retry` until none is left,
    // the relay finds the service unreachable again (the health monitor's recovery replays next)
    // or the relay ends. `report` runs on the caller's thread the first time, then on the relay's
    // own thread.
    void replay_and_retry(std::string api_base, SessionTokenStore& tokens, RelaySettings settings,
                          std::function<void(const Result<ReplayReport>&)> report);
    void set_replay_retry(ReplayRetry retry) { m_retry = retry; }

    // The session changed from `before` to `after` (nothing: signed out): everything kept for any
    // other session goes. Blocking; the caller runs it off the GTK thread.
    void session_changed(const std::optional<std::string>& before,
                         const std::optional<std::string>& after);

    // session_changed on a thread of its own, for the GTK thread, which must not wait on files.
    void session_changed_in_background(std::optional<std::string> before,
                                       std::optional<std::string> after);
    // Waits for the background work started so far (the destructor does too).
    void wait_for_background();

    ~OfflineRelay();
    OfflineRelay(const OfflineRelay&) = delete;
    OfflineRelay& operator=(const OfflineRelay&) = delete;

    bool service_unreachable() const { return m_unreachable.load(); }

  private:
    OfflineStore* store() { return m_store ? m_store() : nullptr; }
    ApiResponse answer_offline(OfflineStore& store, const std::string& account,
                               const ApiRequest& request, OfflineRole role);

    std::function<OfflineStore*()> m_store;
    // Set when a request found no way to the service; cleared when the health monitor sees it.
    std::atomic<bool> m_unreachable{false};
    // Guards only the list: the threads are started and joined outside it.
    std::mutex m_background_lock;
    std::vector<std::thread> m_background;

    ReplayRetry m_retry;
    // The retry thread: at most one, woken early only to end.
    std::mutex m_retry_lock;
    std::condition_variable m_retry_wake;
    bool m_retrying = false;
    bool m_ending = false;
    std::thread m_retry_thread;
};

// The report of a replay as the payload of the page event "offline-changes":
// {"applied": n, "left": n, "refused": [{"method", "path", "message"}…]}.
nlohmann::json replay_report_to_json(const ReplayReport& report);

// The process-wide store in the user's cache directory, opened on first call; nothing when it
// cannot be opened (logged once), and the program then works as it did without one.
OfflineStore* process_offline_store();

}  // namespace tarvine
