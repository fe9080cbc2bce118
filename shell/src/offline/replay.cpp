/*
 * Sends an account's queued offline changes in order through the caller's `send`. Each answered
 * change is settled in the store before the next one goes, and the applied and refused changes are
 * tallied in a report. An atomic flag in the store keeps a second concurrent replay from starting:
 * that call returns at once with `skipped` set. The first unreachable answer ends the run and
 * leaves the rest queued.
 */
#include "tarvine/offline/replay.hpp"

#include "tarvine/util/running_flag.hpp"

namespace tarvine {

Result<ReplayReport> replay_changes(OfflineStore& store, const std::string& account,
                                    const std::function<ReplayAnswer(const QueuedChange&)>& send) {
    ReplayReport report;
    // exchange returns the previous value, so true means a replay was already running.
    if (store.replay_running().exchange(true)) {
        report.skipped = true;
        return report;
    }
    RunningFlag running(store.replay_running());
    auto queued = store.queued_changes(account);
    TARVINE_TRY(queued);
    const std::vector<QueuedChange>& changes = queued.value();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const ReplayAnswer answer = send(changes[i]);
        if (answer.outcome == ReplayOutcome::Unreachable) {
            // Counts the change that found the service unreachable and every change after it.
            // Example: with 5 changes and the third unreachable (i = 2), left = 3.
            report.left = static_cast<int>(changes.size() - i);
            return report;
        }
        // Settled before the next one goes: a change the service has answered is never sent
        // again, whatever happens to the rest.
        auto settled = store.settle_change(changes[i].sequence);
        // A failed settle ends the replay with that error. Changes settled before it stay settled.
        TARVINE_TRY(settled);
        if (answer.outcome == ReplayOutcome::Applied) {
            ++report.applied;
        }
        // An answer that carries a message is reported even when it was applied. Such a change is
        // then counted in `applied` and also listed in `refused`.
        if (answer.outcome == ReplayOutcome::Refused || !answer.message.empty()) {
            report.refused.push_back(RefusedChange{changes[i], answer.message});
        }
    }
    return report;
}

}  // namespace tarvine
