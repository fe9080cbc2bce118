#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvine/util/result.hpp"

namespace tarvine {

namespace sqlite {
class ConnectionPool;
class Database;
}  // namespace sqlite

// An answer of the service kept on this computer, to be shown again when the service cannot be
// reached.
struct KeptAnswer {
    long status = 200;
    std::string content_type;
    std::string body;
    // When it was kept, in milliseconds since the Unix epoch; set by the store.
    std::int64_t kept_at_ms = 0;
    // For a kept file (a key starting with kKeptFileKeyPrefix): the size of the file in
    // files_dir() that the body names, counted against the limit with the row.
    std::uint64_t file_bytes = 0;
};

// Keys of kept files: large bodies (audio) that live as files in the store's files_dir() rather
// than in the database, the row's body holding the file's name. Evicting or forgetting the row
// removes the file.
inline constexpr std::string_view kKeptFileKeyPrefix = "FILE ";

// A change the user made while offline, waiting to be sent in the order it was made.
struct QueuedChange {
    std::int64_t sequence = 0;
    std::string method;
    std::string path;
    std::string body;
    std::int64_t queued_at_ms = 0;
    // What the changed fields held on this computer when the change was made (JSON), so that a
    // replay can tell a change made elsewhere meanwhile; empty when that was not known.
    std::string base;
};

inline constexpr std::uint64_t kDefaultOfflineLimitBytes = std::uint64_t{1} << 30;

struct OfflineStoreSettings {
    // Kept answers beyond this many bytes are evicted, least recently read first. Queued changes
    // do not count and are never evicted: they are the user's work.
    std::uint64_t max_bytes = kDefaultOfflineLimitBytes;
    // Milliseconds since the Unix epoch; empty means the system clock. Tests fix it.
    std::function<std::int64_t()> now_ms;
};

// What a kept answer costs against the limit: its key, type and body, and the file it names.
std::uint64_t kept_answer_cost(std::string_view key, const KeptAnswer& answer);

// The user's cache directory for the store: $XDG_CACHE_HOME when absolute, else ~/.cache, joined
// with io.tarvine.app and "offline".
std::filesystem::path default_offline_dir();

// The kept answers and the queue of offline changes of the signed-in account, in one SQLite file
// in a directory only the user can enter. Every row carries the account it belongs to (a digest
// of the session, never the token itself) and is only ever found for that account. Each
// operation has a connection to itself, from a pool kept open: nothing here holds a lock of its
// own across file I/O, and any thread may call any operation. Blocking: never call from the GTK
// thread.
class OfflineStore {
  public:
    // Creates `dir` (0700) and the store file (0600) when missing, tightens them when they are
    // looser, and creates the tables.
    static Result<std::unique_ptr<OfflineStore>> open(std::filesystem::path dir,
                                                      OfflineStoreSettings settings = {});

    // Keeps `answer` under `key` for `account`, replacing an older one, as the most recently read;
    // then evicts down to the limit. An answer larger than the whole limit is not kept.
    Result<Unit> keep(std::string_view account, std::string_view key, KeptAnswer answer);
    // The kept answer, now counted as the most recently read, or nothing. Finding only reads the
    // file: the use is noted in memory and written with the next keep or eviction, which go by it
    // (a use noted when the program ends is written by the destructor, if it runs).
    Result<std::optional<KeptAnswer>> find(std::string_view account, std::string_view key);
    // When the answer under `key` was kept (milliseconds since the Unix epoch), or nothing; unlike
    // find(), it does not count as a read, so looking does not change what is evicted first.
    Result<std::optional<std::int64_t>> kept_at(std::string_view account, std::string_view key);
    // The cost of everything kept.
    Result<std::uint64_t> kept_bytes();
    // A new limit, applied at once.
    Result<Unit> set_max_bytes(std::uint64_t max_bytes);
    std::uint64_t max_bytes() const { return m_max_bytes.load(); }

    // Appends a change to the account's queue; answers its sequence number.
    Result<std::int64_t> queue_change(std::string_view account, std::string_view method,
                                      std::string_view path, std::string_view body,
                                      std::string_view base = {});
    // The account's queued changes, oldest first.
    Result<std::vector<QueuedChange>> queued_changes(std::string_view account);
    // Removes a change once the service has answered it.
    Result<Unit> settle_change(std::int64_t sequence);

    // Removes every kept answer and queued change of every account but `account` (another account
    // signed in); an empty `account` removes everything (signed out). Deleted rows are overwritten
    // and the log emptied, so the data leaves the files, not only the tables.
    Result<Unit> forget_all_but(std::string_view account);

    const std::filesystem::path& file() const { return m_file; }

    // The owner-only directory of kept files, beside the database; made when missing.
    Result<std::filesystem::path> files_dir();
    // Removes the files of files_dir() that no kept row names any more (evicted or forgotten),
    // and downloads that were left unfinished long ago. Files still being written end in
    // kPartialFileSuffix and are left alone while they are recent.
    Result<Unit> sweep_files();
    static constexpr std::string_view kPartialFileSuffix = ".part";

    ~OfflineStore();
    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // Set while a replay runs, so that a second one started meanwhile does nothing.
    std::atomic<bool>& replay_running() { return m_replay_running; }

  private:
    OfflineStore(std::filesystem::path file, OfflineStoreSettings settings);
    std::int64_t now_ms() const;
    Result<Unit> keep_on(sqlite::Database& db, std::string_view account, std::string_view key,
                         KeptAnswer answer);
    Result<Unit> evict_to_limit();
    Result<Unit> forget_on(sqlite::Database& db, std::string_view account);
    void note_read(std::string_view account, std::string_view key);
    // Writes the reads noted since the last time into the order of eviction, oldest first; inside
    // the caller's transaction.
    Result<Unit> write_reads(sqlite::Database& db);

    std::filesystem::path m_file;
    std::function<std::int64_t()> m_now_ms;
    std::atomic<std::uint64_t> m_max_bytes;
    std::atomic<bool> m_replay_running{false};
    std::unique_ptr<sqlite::ConnectionPool> m_connections;
    // Reads not yet written: (account, key) to the order in which each was last read. Guards only
    // the map, never file I/O.
    std::mutex m_reads_lock;
    std::map<std::pair<std::string, std::string>, std::uint64_t> m_reads;
    std::uint64_t m_read_count = 0;
};

}  // namespace tarvine
