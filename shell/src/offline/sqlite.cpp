#include "sqlite.hpp"

namespace tarvine::sqlite {

namespace {

// A writer waits this long for another connection's write to end before giving up.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

Result<Database> Database::open(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
        nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        return Error{raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    return db;
}

Result<Unit> Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : last_error();
        sqlite3_free(message);
        return Error{std::move(text)};
    }
    return Unit{};
}

std::string Database::last_error() const {
    return sqlite3_errmsg(m_db.get());
}

namespace {

// Idle connections beyond this many are closed: the store rarely runs more operations at once.
constexpr std::size_t kMostIdleConnections = 4;

}  // namespace

ConnectionPool::Lease::~Lease() {
    if (m_db) {
        m_pool->give_back(std::move(m_db));
    }
}

Result<ConnectionPool::Lease> ConnectionPool::take() {
    {
        std::lock_guard lock(m_lock);
        if (!m_idle.empty()) {
            std::unique_ptr<Database> db = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    auto opened = Database::open(m_file);
    TARVINE_TRY(opened);
    auto db = std::make_unique<Database>(std::move(opened).value());
    if (m_prepare) {
        auto prepared = m_prepare(*db);
        TARVINE_TRY(prepared);
    }
    return Lease(*this, std::move(db));
}

void ConnectionPool::give_back(std::unique_ptr<Database> db) {
    // A connection left inside a transaction (an operation that failed half-way) is closed, not
    // reused.
    if (sqlite3_get_autocommit(db->get()) == 0) {
        return;
    }
    {
        std::lock_guard lock(m_lock);
        if (m_idle.size() < kMostIdleConnections) {
            m_idle.push_back(std::move(db));
            return;
        }
    }
    // One too many: closed here, outside the lock.
}

Result<Statement> Statement::prepare(Database& db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return Error{db.last_error()};
    }
    return Statement(db, raw);
}

// A failed bind shows up as the statement's error at step(): SQLite keeps it.
Statement& Statement::bind(std::string_view text) {
    sqlite3_bind_text64(m_statement.get(), m_next_parameter++, text.data(), text.size(),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bind_blob(std::string_view bytes) {
    // A zero-length blob rather than NULL, so that an empty body reads back as "".
    sqlite3_bind_blob64(m_statement.get(), m_next_parameter++, bytes.empty() ? "" : bytes.data(),
                        bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(std::int64_t number) {
    sqlite3_bind_int64(m_statement.get(), m_next_parameter++, number);
    return *this;
}

Statement& Statement::reset() {
    sqlite3_reset(m_statement.get());
    sqlite3_clear_bindings(m_statement.get());
    m_next_parameter = 1;
    return *this;
}

Result<bool> Statement::step() {
    switch (sqlite3_step(m_statement.get())) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            return Error{m_db->last_error()};
    }
}

Result<Unit> Statement::run() {
    while (true) {
        auto row = step();
        TARVINE_TRY(row);
        if (!row.value()) {
            return Unit{};
        }
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement.get(), column);
}

std::string Statement::text(int column) const {
    // Blob and text columns alike: the bytes as stored.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement.get(), column));
    const int size = sqlite3_column_bytes(m_statement.get(), column);
    return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

Result<Transaction> Transaction::begin(Database& db) {
    auto begun = db.exec("BEGIN IMMEDIATE");
    TARVINE_TRY(begun);
    return Transaction(db);
}

Result<Unit> Transaction::commit() {
    Database* db = m_db;
    m_db = nullptr;
    return db->exec("COMMIT");
}

Transaction::~Transaction() {
    if (m_db != nullptr) {
        (void)m_db->exec("ROLLBACK");
    }
}

}  // namespace tarvine::sqlite
