#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "tarvine/util/build_config.hpp"
#include "tarvine/command_table/command_table.hpp"
#include "tarvine/api/api_types.hpp"
#include "tarvine/api/api_relay.hpp"
#include "tarvine/api/download.hpp"
#include "tarvine/api/health_monitor.hpp"
#include "tarvine/api/offline_relay.hpp"
#include "tarvine/api/token_store.hpp"
#include "tarvine/util/event_sink.hpp"

namespace tarvine {

// What the API layer's commands work with. The program's own is process_api_context(); tests
// build theirs with shorter time-outs and pauses, and addresses and directories of their own.
struct ApiContext {
    SessionTokenStore& tokens;
    EventSink& events;
    std::string api_base = std::string(build_config::kApiBase);
    // PreEncodedText when every answer reaches its caller through answer_text.
    ApiResultForm api_result_form = ApiResultForm::JsonValue;
    RelaySettings relay{};
    HealthSettings health{};
    DownloadSettings downloads{};
    // One monitor per context, so one per process.
    HealthMonitor health_monitor{};
    // Keeps what is read and answers it when the service cannot be reached. Without a store (the
    // default; the program gives it process_offline_store) the relay works as it always has.
    OfflineRelay offline{};
    // The page's api_request calls under way: background work waits while there are any.
    std::atomic<int> requests_in_flight{0};
    // Told (on the GTK thread, so they must be quick) after the session changed and after the
    // health monitor saw the service again and the offline changes were sent.
    std::function<void()> after_session_change{};
    std::function<void()> after_service_back{};
};

// Adds api_request, set_session_token, get_session_token (main thread), start_health_monitor and
// download_and_save_file (runtime) with their declared arguments. `context` must outlive `table`.
// With an offline store, a recovery seen by the health monitor first sends the changes made
// offline and tells the page with "offline-changes" (replay_report_to_json) when there were any; a
// new session (or none) forgets what was kept for the previous one.
void register_api_commands(CommandTable& table, ApiContext& context);

// The program's context, created on the first call and kept until exit: session_token_store(),
// `events` (the page's), the offline store opened on first use (off the GTK thread), and
// pre-encoded answers, which the page bridge writes with answer_text.
ApiContext& process_api_context(EventSink& events);

}  // namespace tarvine
