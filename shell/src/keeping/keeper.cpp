/*
 * Runs the background keeping passes. A pass checks the session, store and choice, then gets its
 * targets from select_to_keep through a read wrapper that waits while the user is busy and halts
 * on stop, session change or lost service. For each target it fetches the item record unless it is
 * fresh, then its pictures, its narration and its audio. KeepRunReport::stopped is both the result
 * and the flag every helper checks to end the pass. The thread started by start() sleeps on a
 * condition variable until the next due time, a kick or stop, then runs run_once at idle priority.
 */
#include "tarvine/keeping/keeper.hpp"

#include <unordered_set>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tarvine/api/offline_relay.hpp"
#include "tarvine/image_relays/page_address.hpp"
#include "tarvine/keeping/keep_selection.hpp"
#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

namespace {

using Json = nlohmann::json;

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The audio of a narration record that is ready to play, in the page's form; empty otherwise.
std::string narration_audio(std::string_view body) {
    const Json record = Json::parse(body, nullptr, false);
    // Only a "ready" narration yields audio; one still being prepared yields none, and since audio
    // is not tied to freshness a later pass tries again.
    if (!record.is_object() || record.value("status", Json()) != "ready") {
        return {};
    }
    const Json url = record.value("url", Json());
    return url.is_string() ? page_form_of_address(url.get<std::string>()).value_or(std::string())
                           : std::string();
}

// The kernel's I/O priority classes (linux/ioprio.h, which not every system installs).
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
// The priority value is the class shifted up by 13 with no data bits: 3 << 13 = 24576.
constexpr int kIoprioClassShift = 13;

}  // namespace

bool lower_thread_priority() {
    // A thread id rather than the process id, so on Linux both calls lower only the calling
    // thread.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // 19 is the weakest nice value. Both changes are attempted even if this one fails.
    const bool niced = ::setpriority(PRIO_PROCESS, tid, 19) == 0;
    const bool idle_io = ::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(tid),
                                   kIoprioClassIdle << kIoprioClassShift) == 0;
    return niced && idle_io;
}

Keeper::Keeper(KeeperHooks hooks) : m_hooks(std::move(hooks)) {}

// Stops and joins first, so the loop never touches a destroyed Keeper.
Keeper::~Keeper() {
    stop();
}

std::int64_t Keeper::now_ms() const {
    if (m_hooks.now_ms) {
        return m_hooks.now_ms();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Keeper::progress(int done, int total, bool running) {
    // A pass with no targets emits nothing at all.
    if (m_hooks.events == nullptr || total == 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Throttled: the first event (done 0) and the last (running false) always go out. With
    // progress_every at 250 ms, an item finished 100 ms after the previous event is not reported
    // on its own.
    if (running && done > 0 && now - m_last_progress < m_hooks.progress_every) {
        return;
    }
    m_last_progress = now;
    m_hooks.events->emit(kKeepingEvent,
                         Json{{"done", done}, {"total", total}, {"running", running}});
}

KeepRunReport Keeper::run_once() {
    KeepRunReport report;
    // An unset token hook is treated as signed out.
    const std::optional<std::string> token = m_hooks.token ? m_hooks.token() : std::nullopt;
    if (!token) {
        report.stopped = "signed out";
        return report;
    }
    OfflineStore* store = m_hooks.store ? m_hooks.store() : nullptr;
    const KeepChoice choice = m_hooks.choice ? m_hooks.choice() : KeepChoice::None;
    // With no store or nothing chosen, the report is empty with no reason, the same as having
    // nothing to do.
    if (store == nullptr || choice == KeepChoice::None) {
        return report;
    }
    if (m_hooks.service_unreachable()) {
        report.stopped = "offline";
        return report;
    }
    const std::string account = offline_account_of(*token);
    // A sign-out (no token) and a sign-in under another token both count as a change.
    const auto same_session = [&] { return m_hooks.token() == token; };

    // Each request waits for the user's own to finish, and none starts once the run must stop.
    const auto may_go_on = [&] {
        // Polls until the user is idle; stop is checked on each round so it is never held up here.
        while (m_hooks.user_busy() && !stopping()) {
            std::this_thread::sleep_for(m_hooks.busy_poll);
        }
        // Once any reason is in report.stopped, every later call answers false, so the first
        // reason set halts all further requests.
        if (stopping()) {
            report.stopped = "stopping";
        } else if (!same_session()) {
            report.stopped = "session changed";
        }
        return report.stopped.empty();
    };
    const ApiRead read = [&](const std::string& path) -> Result<ApiResponse> {
        if (!may_go_on()) {
            return Error{report.stopped};
        }
        bool unreachable = false;
        auto answer = m_hooks.read(path, *token, &unreachable);
        // Only a read with no answer marks the run offline; an error status is an answer and is
        // left to the caller.
        if (!answer && unreachable) {
            report.stopped = "offline";
        }
        return answer;
    };
    // Writes under the run's session; if the session ended meanwhile, the sign-out's clean-up may
    // have run before this row landed, so it is done again for the session there is now.
    const auto keep = [&](const std::string& key, const ApiResponse& answer) {
        auto stored = store->keep(account, key,
                                  KeptAnswer{answer.status, answer.content_type, answer.body, 0});
        // A failed write is logged and the run goes on.
        if (!stored) {
            log_error(LogModule::api, "offline keeping: keep: " + stored.error());
        }
        if (!same_session()) {
            const std::optional<std::string> now = m_hooks.token();
            if (auto forgotten = store->forget_all_but(now ? offline_account_of(*now) : "");
                !forgotten) {
                log_error(LogModule::api, "offline keeping: forget: " + forgotten.error());
            }
            report.stopped = "session changed";
            return false;
        }
        return true;
    };
    const auto fresh = [&](const std::string& key) {
        // A failed lookup or a row with no time counts as stale. Kept 5 h ago: 18,000,000 <
        // 21,600,000 ms, so it is fresh; kept 7 h ago it is not.
        auto at = store->kept_at(account, key);
        return at && at.value() &&
               now_ms() - *at.value() <
                   std::chrono::duration_cast<std::chrono::milliseconds>(kKeptFreshFor).count();
    };
    const auto room_left = [&] {
        auto kept = store->kept_bytes();
        // A failed size lookup counts as no room. With a 1 GiB limit, the keeper stops at 0.9 GiB.
        return kept && static_cast<double>(kept.value()) <
                           kKeeperShareOfLimit * static_cast<double>(store->max_bytes());
    };

    // Audio gets what is left of the keeper's share of the limit (and less, see keep_audio).
    const auto keep_audio_of = [&](const std::string& address) {
        if (!m_hooks.fetch_audio || address.empty()) {
            return;
        }
        const auto kept = store->kept_bytes();
        // Truncated share: a 1 GiB limit gives 966,367,641 bytes, and with 943,718,400 kept (900
        // MiB), 22,649,241 bytes are offered for this file.
        const auto share = static_cast<std::uint64_t>(kKeeperShareOfLimit *
                                                      static_cast<double>(store->max_bytes()));
        if (!kept || kept.value() >= share) {
            return;
        }
        const GoOn go_on = [&] { return may_go_on(); };
        const AudioKeeping outcome =
            keep_audio(*store, account, address, share - kept.value(), m_hooks.fetch_audio, go_on);
        if (outcome == AudioKeeping::kept) {
            ++report.audio;
        }
        // A write under a session that ended meanwhile is undone as for any other row.
        if (outcome == AudioKeeping::kept && !same_session()) {
            const std::optional<std::string> now = m_hooks.token();
            (void)store->forget_all_but(now ? offline_account_of(*now) : "");
            report.stopped = "session changed";
        }
    };

    auto selected = select_to_keep(choice, read);
    if (!selected) {
        // A read that had already set the reason keeps it; otherwise the selection's own error is
        // reported.
        if (report.stopped.empty()) {
            report.stopped = "selection: " + selected.error();
        }
        return report;
    }
    const std::vector<KeepTarget>& targets = selected.value();
    report.total = static_cast<int>(targets.size());
    progress(0, report.total, true);
    // Shared by the whole pass, so a feed icon used by many items is fetched once per pass.
    std::unordered_set<std::string> pictures_fetched;
    for (const KeepTarget& target : targets) {
        // Room is checked before each target, so the last item kept can take the store past the
        // share.
        if (!room_left()) {
            report.stopped = "store nearly full";
            break;
        }
        const std::string key = kept_item_key(target.item_id);
        // Fresh only if the record and, when wanted, the narration both are; otherwise both are
        // read again.
        if (fresh(key) && (!target.narration || fresh(kept_narration_key(target.item_id)))) {
            ++report.fresh;
        } else {
            auto answer = read(item_read_path(target.item_id));
            // A stop, session change or lost service ends the pass; any other failure or non-2xx
            // answer only skips keeping this record.
            if (!report.stopped.empty()) {
                break;
            }
            if (answer && is_success(answer.value().status)) {
                if (!keep(key, answer.value())) {
                    break;
                }
                ++report.fetched;
                // A body that does not parse gives no pictures.
                for (const std::string& picture :
                     pictures_of(Json::parse(answer.value().body, nullptr, false))) {
                    // A picture is marked before may_go_on, but a false answer ends the pass
                    // anyway.
                    if (!pictures_fetched.insert(picture).second) {
                        continue;
                    }
                    if (!may_go_on()) {
                        break;
                    }
                    m_hooks.fetch_picture(picture);
                    ++report.pictures;
                }
                if (!report.stopped.empty()) {
                    break;
                }
            }
            // The narration is read even when the record's read was refused.
            if (target.narration) {
                auto narration = read(narration_read_path(target.item_id));
                if (!report.stopped.empty()) {
                    break;
                }
                if (narration && is_success(narration.value().status) &&
                    !keep(kept_narration_key(target.item_id), narration.value())) {
                    break;
                }
            }
        }
        // The audio is kept apart from the records' freshness: once kept it stays, and one that
        // did not fit or failed before is tried again.
        std::string audio = target.audio_url;
        // Audio comes from the kept narration record, whether it was kept in this pass or earlier;
        // without one, an article has no audio.
        if (target.narration) {
            if (auto kept = store->find(account, kept_narration_key(target.item_id));
                kept && kept.value()) {
                audio = narration_audio(kept.value()->body);
            }
        }
        keep_audio_of(audio);
        if (!report.stopped.empty()) {
            break;
        }
        // Counts targets found fresh, fetched, or whose reads were refused.
        ++report.done;
        progress(report.done, report.total, true);
    }
    progress(report.done, report.total, false);
    return report;
}

void Keeper::start(std::chrono::milliseconds first_after, std::chrono::milliseconds every) {
    // Assigning to a joinable std::thread calls std::terminate, so start must not be called while
    // a thread is running.
    m_thread = std::thread([this, first_after, every] { loop(first_after, every); });
}

void Keeper::kick() {
    {
        // Set under the lock so the waiting predicate cannot check it and then miss the
        // notification.
        std::lock_guard lock(m_lock);
        m_kicked = true;
    }
    m_wake.notify_all();
}

void Keeper::stop() {
    {
        std::lock_guard lock(m_lock);
        m_stopping.store(true);
    }
    m_wake.notify_all();
    // Skips the join when called from the keeper's own thread, since a thread cannot join itself.
    // A pass under way ends only at its next stopping() check.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void Keeper::loop(std::chrono::milliseconds first_after, std::chrono::milliseconds every) {
    if (!lower_thread_priority()) {
        log_info(LogModule::api, "offline keeping: the system refused a lower priority");
    }
    auto next = std::chrono::steady_clock::now() + first_after;
    while (true) {
        {
            std::unique_lock lock(m_lock);
            // Wakes at `next`, on a kick or on stop; the predicate filters out spurious wakeups.
            m_wake.wait_until(lock, next, [this] { return m_kicked || m_stopping.load(); });
            if (m_stopping.load()) {
                return;
            }
            // Cleared before the pass, so a kick during the pass causes another pass right after
            // it.
            m_kicked = false;
        }
        const KeepRunReport report = run_once();
        // Being signed out is the normal idle state, so it is not logged.
        if (!report.stopped.empty() && report.stopped != "signed out") {
            log_debug(LogModule::api, "offline keeping stopped: " + report.stopped);
        }
        // The interval counts from the end of a pass, so passes never overlap.
        next = std::chrono::steady_clock::now() + every;
    }
}

}  // namespace tarvine
