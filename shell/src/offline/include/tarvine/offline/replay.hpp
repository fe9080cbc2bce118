#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tarvine/offline/offline_store.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// How the service took one replayed change.
enum class ReplayOutcome {
    // Applied: settled.
    Applied,
    // Answered but not applied (the item is gone, the change no longer fits the service's newer
    // state): settled too, since sending it again would give the same answer, and reported.
    Refused,
    // No answer, or the service is in trouble: this change and every later one stay queued, in
    // order, for the next replay.
    Unreachable,
};

struct ReplayAnswer {
    ReplayOutcome outcome = ReplayOutcome::Applied;
    // What the service said about a refused change, for the user; for an applied one, what part
    // of it was not applied (nothing: all of it was).
    std::string message;
};

struct RefusedChange {
    QueuedChange change;
    std::string message;
};

struct ReplayReport {
    int applied = 0;
    // Changes, or parts of changes, that were not applied, with the reason for the user.
    std::vector<RefusedChange> refused;
    // Changes still queued because the service stopped answering.
    int left = 0;
    // True when another replay was already running and this one did nothing.
    bool skipped = false;
};

// Sends the account's queued changes through `send`, oldest first, one at a time, each settled as
// soon as its answer is known so that it is sent once. Stops at the first Unreachable, leaving it
// and the rest queued in order. At most one replay runs per store at a time.
Result<ReplayReport> replay_changes(OfflineStore& store, const std::string& account,
                                    const std::function<ReplayAnswer(const QueuedChange&)>& send);

}  // namespace tarvine
