#include "tarvine/offline/offline_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "private_files.hpp"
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

// Every connection of the store. The file is a cache of the service: after a power loss it may
// lack its last few writes, which is why commits need not wait for the disk (an application crash
// loses nothing in this mode).
Result<Unit> tune(sqlite::Database& db) {
    return db.exec("PRAGMA synchronous = NORMAL");
}

// The logical clock of reads: each keep or find moves its answer past every other one, so the
// order of eviction is exactly the order of use, whatever the wall clock does.
constexpr const char* kNextTouch = "(SELECT coalesce(max(touched), 0) + 1 FROM answers)";

Result<sqlite::Statement> prepare(sqlite::Database& db, std::string_view sql) {
    return sqlite::Statement::prepare(db, sql);
}

// The shape of most operations: one statement on a connection of its own. The statement is
// declared last so that it is finalized before the connection goes back to the pool.
struct OneStatement {
    sqlite::ConnectionPool::Lease db;
    sqlite::Statement statement;
};

Result<OneStatement> prepare_alone(sqlite::ConnectionPool& pool, std::string_view sql) {
    auto db = pool.take();
    TARVINE_TRY(db);
    sqlite::ConnectionPool::Lease lease = std::move(db).value();
    auto statement = prepare(*lease, sql);
    TARVINE_TRY(statement);
    return OneStatement{std::move(lease), std::move(statement).value()};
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
      m_max_bytes(settings.max_bytes),
      m_connections(std::make_unique<sqlite::ConnectionPool>(m_file, tune)) {}

OfflineStore::~OfflineStore() {
    // The reads noted since the last write still count for the order of eviction next time.
    if (auto db = m_connections->take()) {
        if (auto transaction = sqlite::Transaction::begin(*db.value())) {
            if (write_reads(*db.value())) {
                (void)transaction.value().commit();
            }
        }
    }
}

Result<std::unique_ptr<OfflineStore>> OfflineStore::open(fs::path dir,
                                                         OfflineStoreSettings settings) {
    auto made_dir = offline_files::make_private_dir(dir);
    TARVINE_TRY(made_dir);
    fs::path file = dir / kStoreFileName;
    auto made_file = offline_files::make_private_file(file);
    TARVINE_TRY(made_file);
    std::unique_ptr<OfflineStore> store(new OfflineStore(std::move(file), std::move(settings)));
    auto db = store->m_connections->take();
    TARVINE_TRY_STAGE(db, "open " + store->m_file.string() + ": ");
    auto schema = db.value()->exec(kSchema);
    TARVINE_TRY_STAGE(schema, "schema: ");
    return store;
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
    {
        auto db = m_connections->take();
        TARVINE_TRY(db);
        auto kept = keep_on(*db.value(), account, key, std::move(answer));
        TARVINE_TRY(kept);
    }
    return evict_to_limit();
}

Result<Unit> OfflineStore::keep_on(sqlite::Database& db, std::string_view account,
                                   std::string_view key, KeptAnswer answer) {
    auto transaction = sqlite::Transaction::begin(db);
    TARVINE_TRY(transaction);
    // The reads before this one come before it in the order of eviction.
    auto read = write_reads(db);
    TARVINE_TRY(read);
    const std::uint64_t cost = kept_answer_cost(key, answer);
    if (cost > m_max_bytes.load()) {
        // Too large to keep at all; an older, smaller version would now be stale.
        auto forget = prepare(db, "DELETE FROM answers WHERE account = ? AND key = ?");
        TARVINE_TRY(forget);
        auto forgotten = forget.value().bind(account).bind(key).run();
        TARVINE_TRY(forgotten);
        return transaction.value().commit();
    }
    auto insert =
        prepare(db, std::string("INSERT INTO answers (account, key, status, content_type, "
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
    return transaction.value().commit();
}

Result<Unit> OfflineStore::evict_to_limit() {
    auto lease = m_connections->take();
    TARVINE_TRY(lease);
    sqlite::Database& db = *lease.value();
    auto transaction = sqlite::Transaction::begin(db);
    TARVINE_TRY(transaction);
    // Eviction goes by every read so far, including those only noted in memory.
    auto read = write_reads(db);
    TARVINE_TRY(read);
    std::uint64_t kept = 0;
    {
        auto total = prepare(db, kKeptBytes);
        TARVINE_TRY(total);
        auto summed = total.value().step();
        TARVINE_TRY(summed);
        kept = static_cast<std::uint64_t>(total.value().integer(0));
    }
    const std::uint64_t limit = m_max_bytes.load();
    if (kept <= limit) {
        return transaction.value().commit();
    }
    // Least recently read first, until what is left fits.
    std::vector<std::int64_t> doomed;
    {
        auto oldest = prepare(db, "SELECT rowid, cost FROM answers ORDER BY touched");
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
    auto remove = prepare(db, "DELETE FROM answers WHERE rowid = ?");
    TARVINE_TRY(remove);
    for (const std::int64_t rowid : doomed) {
        auto removed = remove.value().reset().bind(rowid).run();
        TARVINE_TRY(removed);
    }
    auto committed = transaction.value().commit();
    TARVINE_TRY(committed);
    // Gives the freed pages back; a failure only leaves the file larger than it need be.
    (void)db.exec("PRAGMA incremental_vacuum");
    return sweep_files();
}

Result<std::optional<KeptAnswer>> OfflineStore::find(std::string_view account,
                                                     std::string_view key) {
    // Only a read: writing the use here made every kept answer wait for the disk.
    auto prepared = prepare_alone(*m_connections,
                                  "SELECT status, content_type, body, kept_at FROM answers "
                                  "WHERE account = ? AND key = ?");
    TARVINE_TRY(prepared);
    sqlite::Statement& select = prepared.value().statement;
    auto row = select.bind(account).bind(key).step();
    TARVINE_TRY(row);
    if (!row.value()) {
        return std::optional<KeptAnswer>();
    }
    KeptAnswer answer;
    answer.status = static_cast<long>(select.integer(0));
    answer.content_type = select.text(1);
    answer.body = select.text(2);
    answer.kept_at_ms = select.integer(3);
    note_read(account, key);
    return std::optional<KeptAnswer>(std::move(answer));
}

void OfflineStore::note_read(std::string_view account, std::string_view key) {
    std::lock_guard lock(m_reads_lock);
    m_reads[std::pair(std::string(account), std::string(key))] = ++m_read_count;
}

Result<Unit> OfflineStore::write_reads(sqlite::Database& db) {
    std::vector<std::pair<std::uint64_t, std::pair<std::string, std::string>>> reads;
    {
        std::lock_guard lock(m_reads_lock);
        for (auto& [row, order] : m_reads) {
            reads.emplace_back(order, row);
        }
        m_reads.clear();
    }
    if (reads.empty()) {
        return Unit{};
    }
    std::sort(reads.begin(), reads.end());
    auto touch = prepare(db, std::string("UPDATE answers SET touched = ") + kNextTouch +
                                 " WHERE account = ? AND key = ?");
    TARVINE_TRY(touch);
    for (const auto& [order, row] : reads) {
        auto touched = touch.value().reset().bind(row.first).bind(row.second).run();
        TARVINE_TRY(touched);
    }
    return Unit{};
}

Result<std::uint64_t> OfflineStore::kept_bytes() {
    auto total = prepare_alone(*m_connections, kKeptBytes);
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
    auto prepared = prepare_alone(*m_connections,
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
    auto prepared = prepare_alone(*m_connections,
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
    auto remove = prepare_alone(*m_connections, "DELETE FROM changes WHERE sequence = ?");
    TARVINE_TRY(remove);
    return remove.value().statement.bind(sequence).run();
}

Result<Unit> OfflineStore::forget_all_but(std::string_view account) {
    {
        std::lock_guard lock(m_reads_lock);
        std::erase_if(m_reads, [&](const auto& read) { return read.first.first != account; });
    }
    auto lease = m_connections->take();
    TARVINE_TRY(lease);
    sqlite::Database& db = *lease.value();
    // Deleted rows are overwritten, so the private data does not linger in free pages either.
    auto secure = db.exec("PRAGMA secure_delete = ON");
    TARVINE_TRY(secure);
    auto forgotten = forget_on(db, account);
    // The connection goes back to the pool as the others are.
    (void)db.exec("PRAGMA secure_delete = OFF");
    return forgotten;
}

Result<Unit> OfflineStore::forget_on(sqlite::Database& db, std::string_view account) {
    auto transaction = sqlite::Transaction::begin(db);
    TARVINE_TRY(transaction);
    for (const char* sql :
         {"DELETE FROM answers WHERE account <> ?", "DELETE FROM changes WHERE account <> ?"}) {
        auto remove = prepare(db, sql);
        TARVINE_TRY(remove);
        auto removed = remove.value().bind(account).run();
        TARVINE_TRY(removed);
    }
    auto committed = transaction.value().commit();
    TARVINE_TRY(committed);
    // The freed pages are given back and the write-ahead log, which still holds the old pages,
    // is folded in and emptied.
    (void)db.exec("PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE);");
    return sweep_files();
}

Result<std::optional<std::int64_t>> OfflineStore::kept_at(std::string_view account,
                                                          std::string_view key) {
    auto select =
        prepare_alone(*m_connections, "SELECT kept_at FROM answers WHERE account = ? AND key = ?");
    TARVINE_TRY(select);
    auto row = select.value().statement.bind(account).bind(key).step();
    TARVINE_TRY(row);
    if (!row.value()) {
        return std::optional<std::int64_t>();
    }
    return std::optional<std::int64_t>(select.value().statement.integer(0));
}

}  // namespace tarvine
