#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tarvine/api/api_commands.hpp"
#include "tarvine/command_table/command_table.hpp"
#include "tarvine/keeping/keeper.hpp"
#include "tarvine/keeping/keeping_settings.hpp"
#include "tarvine/offline/offline_store.hpp"

namespace tarvine {

// This computer's settings for reading offline and the store they bound. Every member is called
// off the GTK thread (it reads and writes files).
class KeepingContext {
  public:
    KeepingContext(std::filesystem::path settings_file, std::function<OfflineStore*()> open_store)
        : m_file(std::move(settings_file)), m_open_store(std::move(open_store)) {}

    // The settings, read from the file the first time.
    KeepingSettings settings();
    // Stores new settings and applies the limit at once (evicting down to it); asks the keeper
    // for a pass, since the choice may now cover more.
    Result<KeepingSettings> change(const KeepingSettings& settings);
    // The store, with the saved limit applied before anything is kept in it.
    OfflineStore* store();

    // Asked for a pass after a change; set once by the program.
    Keeper* keeper = nullptr;

  private:
    std::filesystem::path m_file;
    std::function<OfflineStore*()> m_open_store;
    std::mutex m_lock;
    std::optional<KeepingSettings> m_settings;
    bool m_limit_applied = false;
};

// get_offline_keeping: {keep, limit_mib, kept_bytes}. set_offline_keeping {keep, limit_mib}: the
// same once applied. Both run off the GTK thread.
void register_keeping_commands(CommandTable& table, KeepingContext& context);

// The keeper's hooks in the program: reads through the API relay with the session's token,
// pictures through the local server's image relay, waiting while the page's requests are in
// flight.
KeeperHooks program_keeper_hooks(ApiContext& api, KeepingContext& keeping);

// GET of a picture through the image relay of the local server on `port` (loopback), as the page
// would load it; the body is read and dropped.
void fetch_picture_through_relay(const std::string& address, unsigned short port);

}  // namespace tarvine
