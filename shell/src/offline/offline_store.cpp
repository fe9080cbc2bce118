#include "tarvine/offline/offline_store.hpp"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sqlite.hpp"
#include "tarvine/util/xdg_paths.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreFileName = "kept.sqlite3";

// auto_vacuum must be chosen before the first table exists; incremental, so that eviction can
// give pages back to the file system without rewriting the whole file.
constexpr const char* kSchema = R"sql(
PRAGMA auto_vacuum = INCREMENTAL;
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS answers (
  account TEXT NOT NULL,
  key TEXT NOT NULL,
  status INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  body BLOB NOT NULL,
  kept_at INTEGER NOT NULL,
  touched INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  UNIQUE (account, key)
);
CREATE INDEX IF NOT EXISTS answers_by_touch ON answers (touched);
CREATE TABLE IF NOT EXISTS totals (kept_bytes INTEGER NOT NULL);
INSERT INTO totals SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM totals);
CREATE TRIGGER IF NOT EXISTS answers_added AFTER INSERT ON answers
  BEGIN UPDATE totals SET kept_bytes = kept_bytes + new.cost; END;
CREATE TRIGGER IF NOT EXISTS answers_removed AFTER DELETE ON answers
  BEGIN UPDATE totals SET kept_bytes = kept_bytes - old.cost; END;
CREATE TRIGGER IF NOT EXISTS answers_changed AFTER UPDATE OF cost ON answers
  BEGIN UPDATE totals SET kept_bytes = kept_bytes - old.cost + new.cost; END;
CREATE TABLE IF NOT EXISTS changes (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  body BLOB NOT NULL,
  queued_at INTEGER NOT NULL,
  base BLOB NOT NULL
);
)sql";

// The running total the triggers keep, so that checking the limit after each keep does not sum
// every row.
constexpr const char* kKeptBytes = "SELECT kept_bytes FROM totals";

// A connection for one operation. The file is a cache of the service: after a power loss it may
// lack its last few writes, which is why commits need not wait for the disk (an application crash
// loses nothing in this mode).
Result<sqlite::Database> connect(const fs::path& file) {
    auto db = sqlite::Database::open(file);
    TARVINE_TRY(db);
    auto tuned = db.value().exec("PRAGMA synchronous = NORMAL");
    TARVINE_TRY(tuned);
    return db;
}

// The logical clock of reads: each keep or find moves its answer past every other one, so the
// order of eviction is exactly the order of use, whatever the wall clock does.
constexpr const char* kNextTouch = "(SELECT coalesce(max(touched), 0) + 1 FROM answers)";

Result<Unit> make_private_dir(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        return Error{"create " + dir.string() + ": " + error.message()};
    }
    if (::chmod(dir.c_str(), 0700) != 0) {
        return Error{"chmod " + dir.string() + ": " + std::generic_category().message(errno)};
    }
    return Unit{};
}

// The file exists owner-only before SQLite opens it, and SQLite gives its journal the same mode.
Result<Unit> make_private_file(const fs::path& file) {
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return Error{"create " + file.string() + ": " + std::generic_category().message(errno)};
    }
    const int changed = ::fchmod(fd, S_IRUSR | S_IWUSR);
    const int saved_errno = errno;
    ::close(fd);
    if (changed != 0) {
        return Error{"chmod " + file.string() + ": " +
                     std::generic_category().message(saved_errno)};
    }
    return Unit{};
}

Result<sqlite::Statement> prepare(sqlite::Database& db, std::string_view sql) {
    return sqlite::Statement::prepare(db, sql);
}

// The shape of most operations: one statement on a connection of its own. The connection lives on
// the heap because the statement points at it.
struct OneStatement {
    std::unique_ptr<sqlite::Database> db;
    sqlite::Statement statement;
};

Result<OneStatement> prepare_alone(const fs::path& file, std::string_view sql) {
    auto db = connect(file);
    TARVINE_TRY(db);
    auto owned = std::make_unique<sqlite::Database>(std::move(db).value());
    auto statement = prepare(*owned, sql);
    TARVINE_TRY(statement);
    return OneStatement{std::move(owned), std::move(statement).value()};
}

}  // namespace

std::uint64_t kept_answer_cost(std::string_view key, const KeptAnswer& answer) {
    return key.size() + answer.content_type.size() + answer.body.size() + answer.file_bytes;
}

fs::path default_offline_dir() {
    fs::path base;
    if (const char* value = std::getenv("XDG_CACHE_HOME"); value != nullptr && value[0] == '/') {
        base = value;
    } else {
        base = user_home_dir() / ".cache";
    }
    return base / "io.tarvine.app" / "offline";
}

OfflineStore::OfflineStore(fs::path file, OfflineStoreSettings settings)
    : m_file(std::move(file)),
      m_now_ms(std::move(settings.now_ms)),
      m_max_bytes(settings.max_bytes) {}

Result<std::unique_ptr<OfflineStore>> OfflineStore::open(fs::path dir,
                                                         OfflineStoreSettings settings) {
    auto made_dir = make_private_dir(dir);
    TARVINE_TRY(made_dir);
    fs::path file = dir / kStoreFileName;
    auto made_file = make_private_file(file);
    TARVINE_TRY(made_file);
    auto db = connect(file);
    TARVINE_TRY_STAGE(db, "open " + file.string() + ": ");
    auto schema = db.value().exec(kSchema);
    TARVINE_TRY_STAGE(schema, "schema: ");
    return std::unique_ptr<OfflineStore>(new OfflineStore(std::move(file), std::move(settings)));
}

std::int64_t OfflineStore::now_ms() const {
    if (m_now_ms) {
        return m_now_ms();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<Unit> OfflineStore::keep(std::string_view account, std::string_view key, KeptAnswer answer) {
    auto db = connect(m_file);
    TARVINE_TRY(db);
    auto transaction = sqlite::Transaction::begin(db.value());
    TARVINE_TRY(transaction);
    const std::uint64_t cost = kept_answer_cost(key, answer);
    if (cost > m_max_bytes.load()) {
        // Too large to keep at all; an older, smaller version would now be stale.
        auto forget = prepare(db.value(), "DELETE FROM answers WHERE account = ? AND key = ?");
        TARVINE_TRY(forget);
        auto forgotten = forget.value().bind(account).bind(key).run();
        TARVINE_TRY(forgotten);
        return transaction.value().commit();
    }
    auto insert = prepare(db.value(),
                          std::string("INSERT INTO answers (account, key, status, content_type, "
                                      "body, kept_at, touched, cost) VALUES (?, ?, ?, ?, ?, ?, ") +
                              kNextTouch +
                              ", ?) ON CONFLICT (account, key) DO UPDATE SET "
                              "status = excluded.status, content_type = excluded.content_type, "
                              "body = excluded.body, kept_at = excluded.kept_at, "
                              "touched = excluded.touched, cost = excluded.cost");
    TARVINE_TRY(insert);
    auto inserted = insert.value()
                        .bind(account)
                        .bind(key)
                        .bind(static_cast<std::int64_t>(answer.status))
                        .bind(answer.content_type)
                        .bind_blob(answer.body)
                        .bind(now_ms())
                        .bind(static_cast<std::int64_t>(cost))
                        .run();
    TARVINE_TRY(inserted);
    auto committed = transaction.value().commit();
    TARVINE_TRY(committed);
    return evict_to_limit();
}

Result<Unit> OfflineStore::evict_to_limit() {
    auto db = connect(m_file);
    TARVINE_TRY(db);
    auto transaction = sqlite::Transaction::begin(db.value());
    TARVINE_TRY(transaction);
    auto total = prepare(db.value(), kKeptBytes);
    TARVINE_TRY(total);
    auto summed = total.value().step();
    TARVINE_TRY(summed);
    std::uint64_t kept = static_cast<std::uint64_t>(total.value().integer(0));
    const std::uint64_t limit = m_max_bytes.load();
    if (kept <= limit) {
        return Unit{};
    }
    // Least recently read first, until what is left fits.
    std::vector<std::int64_t> doomed;
    {
        auto oldest = prepare(db.value(), "SELECT rowid, cost FROM answers ORDER BY touched");
        TARVINE_TRY(oldest);
        while (kept > limit) {
            auto row = oldest.value().step();
            TARVINE_TRY(row);
            if (!row.value()) {
                break;
            }
            doomed.push_back(oldest.value().integer(0));
            kept -= std::min<std::uint64_t>(kept,
                                            static_cast<std::uint64_t>(oldest.value().integer(1)));
        }
    }
    auto remove = prepare(db.value(), "DELETE FROM answers WHERE rowid = ?");
    TARVINE_TRY(remove);
    for (const std::int64_t rowid : doomed) {
        auto removed = remove.value().reset().bind(rowid).run();
        TARVINE_TRY(removed);
    }
    auto committed = transaction.value().commit();
    TARVINE_TRY(committed);
    // Gives the freed pages back; a failure only leaves the file larger than it need be.
    (void)db.value().exec("PRAGMA incremental_vacuum");
    return sweep_files();
}

Result<std::optional<KeptAnswer>> OfflineStore::find(std::string_view account,
                                                     std::string_view key) {
    auto prepared =
        prepare_alone(m_file, std::string("UPDATE answers SET touched = ") + kNextTouch +
                                  " WHERE account = ? AND key = ? "
                                  "RETURNING status, content_type, body, kept_at");
    TARVINE_TRY(prepared);
    sqlite::Statement& touch = prepared.value().statement;
    auto row = touch.bind(account).bind(key).step();
    TARVINE_TRY(row);
    if (!row.value()) {
        return std::optional<KeptAnswer>();
    }
    KeptAnswer answer;
    answer.status = static_cast<long>(touch.integer(0));
    answer.content_type = touch.text(1);
    answer.body = touch.text(2);
    answer.kept_at_ms = touch.integer(3);
    auto rest = touch.run();
    TARVINE_TRY(rest);
    return std::optional<KeptAnswer>(std::move(answer));
}

Result<std::uint64_t> OfflineStore::kept_bytes() {
    auto total = prepare_alone(m_file, kKeptBytes);
    TARVINE_TRY(total);
    auto row = total.value().statement.step();
    TARVINE_TRY(row);
    return static_cast<std::uint64_t>(total.value().statement.integer(0));
}

Result<Unit> OfflineStore::set_max_bytes(std::uint64_t max_bytes) {
    m_max_bytes.store(max_bytes);
    return evict_to_limit();
}

Result<std::int64_t> OfflineStore::queue_change(std::string_view account, std::string_view method,
                                                std::string_view path, std::string_view body,
                                                std::string_view base) {
    auto prepared = prepare_alone(m_file,
                                  "INSERT INTO changes (account, method, path, body, queued_at, "
                                  "base) VALUES (?, ?, ?, ?, ?, ?) RETURNING sequence");
    TARVINE_TRY(prepared);
    sqlite::Statement& insert = prepared.value().statement;
    auto row = insert.bind(account)
                   .bind(method)
                   .bind(path)
                   .bind_blob(body)
                   .bind(now_ms())
                   .bind_blob(base)
                   .step();
    TARVINE_TRY(row);
    const std::int64_t sequence = insert.integer(0);
    auto rest = insert.run();
    TARVINE_TRY(rest);
    return sequence;
}

Result<std::vector<QueuedChange>> OfflineStore::queued_changes(std::string_view account) {
    auto prepared = prepare_alone(m_file,
                                  "SELECT sequence, method, path, body, queued_at, base FROM "
                                  "changes WHERE account = ? ORDER BY sequence");
    TARVINE_TRY(prepared);
    sqlite::Statement& select = prepared.value().statement;
    select.bind(account);
    std::vector<QueuedChange> changes;
    while (true) {
        auto row = select.step();
        TARVINE_TRY(row);
        if (!row.value()) {
            return changes;
        }
        changes.push_back(QueuedChange{select.integer(0), select.text(1), select.text(2),
                                       select.text(3), select.integer(4), select.text(5)});
    }
}

Result<Unit> OfflineStore::settle_change(std::int64_t sequence) {
    auto remove = prepare_alone(m_file, "DELETE FROM changes WHERE sequence = ?");
    TARVINE_TRY(remove);
    return remove.value().statement.bind(sequence).run();
}

Result<Unit> OfflineStore::forget_all_but(std::string_view account) {
    auto db = connect(m_file);
    TARVINE_TRY(db);
    // Deleted rows are overwritten, so the private data does not linger in free pages either.
    auto secure = db.value().exec("PRAGMA secure_delete = ON");
    TARVINE_TRY(secure);
    auto transaction = sqlite::Transaction::begin(db.value());
    TARVINE_TRY(transaction);
    for (const char* sql :
         {"DELETE FROM answers WHERE account <> ?", "DELETE FROM changes WHERE account <> ?"}) {
        auto remove = prepare(db.value(), sql);
        TARVINE_TRY(remove);
        auto removed = remove.value().bind(account).run();
        TARVINE_TRY(removed);
    }
    auto committed = transaction.value().commit();
    TARVINE_TRY(committed);
    // The freed pages are given back and the write-ahead log, which still holds the old pages,
    // is folded in and emptied.
    (void)db.value().exec("PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE);");
    return sweep_files();
}

Result<std::optional<std::int64_t>> OfflineStore::kept_at(std::string_view account,
                                                          std::string_view key) {
    auto db = connect(m_file);
    TARVINE_TRY(db);
    auto select = prepare(db.value(), "SELECT kept_at FROM answers WHERE account = ? AND key = ?");
    TARVINE_TRY(select);
    auto row = select.value().bind(account).bind(key).step();
    TARVINE_TRY(row);
    if (!row.value()) {
        return std::optional<std::int64_t>();
    }
    return std::optional<std::int64_t>(select.value().integer(0));
}

}  // namespace tarvine
