#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>

namespace tarvine {

// The signed-in user's session token: an opaque text kept in memory under a reader-writer lock
// and mirrored in the file "session-token" so that it survives restarts. The store never parses,
// trims or logs the token. No lock is held while the file is read or written.
class SessionTokenStore {
  public:
    // `locate_file` names the token file, or nothing when the data directory is unknown.
    using FileLocator = std::function<std::optional<std::filesystem::path>()>;
    explicit SessionTokenStore(FileLocator locate_file);

    // A store whose file is "session-token" in `data_dir` (tests give a temporary directory).
    static FileLocator file_in(std::filesystem::path data_dir);

    // The token, or nothing. An empty in-memory token counts as a token; an empty, unreadable or
    // non-UTF-8 file counts as none. A token found in the file is kept in memory from then on,
    // and later changes to the file by other programs are not seen.
    std::optional<std::string> read();

    // Replaces the token (nothing clears it), then mirrors the change in the file: written
    // owner-only and atomically, or removed. File errors are ignored — the token then lives in
    // memory only, until exit.
    void write(std::optional<std::string> token);

    SessionTokenStore(const SessionTokenStore&) = delete;
    SessionTokenStore& operator=(const SessionTokenStore&) = delete;

  private:
    FileLocator m_locate_file;
    std::shared_mutex m_lock;
    std::optional<std::string> m_token;
    std::uint64_t m_generation = 0;  // counts writes, so a load can tell it raced one
};

// The process-wide store on "session-token" in the application data directory.
SessionTokenStore& session_token_store();

// The process-wide store's read operation, for every sender of the bearer credential.
std::optional<std::string> get_session_token();

}  // namespace tarvine
