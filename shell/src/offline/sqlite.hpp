#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "tarvine/util/result.hpp"

namespace tarvine::sqlite {

// One connection, closed with its owner. Every operation of the store has one to itself (from the
// pool below), so that no lock of ours is ever held while SQLite reads or writes the file: SQLite's
// own file locking (with a busy time-out) orders concurrent writers.
class Database {
  public:
    // Opens (creating it when missing) the database file at `path`, which must already exist with
    // the permissions it is to keep (SQLite gives its journal files the same ones).
    static Result<Database> open(const std::filesystem::path& path);

    // Runs statements that take no parameters and give no rows.
    Result<Unit> exec(const char* sql);

    sqlite3* get() const { return m_db.get(); }
    std::string last_error() const;

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    explicit Database(sqlite3* db) : m_db(db) {}
    std::unique_ptr<sqlite3, Close> m_db;
};

// Connections to one database file, kept open between operations: opening one costs a read of
// the schema, and closing the last one folds the write-ahead log into the file and syncs it, which
// made every operation wait for the disk. Each connection serves one operation at a time; the
// lock guards only the list of idle ones, never a connection's I/O.
class ConnectionPool {
  public:
    // A connection lent for one operation, given back when the lease ends.
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Database> db)
            : m_pool(&pool), m_db(std::move(db)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        Database& operator*() const { return *m_db; }
        Database* operator->() const { return m_db.get(); }

      private:
        ConnectionPool* m_pool;
        std::unique_ptr<Database> m_db;
    };

    // `prepare` runs once on every connection the pool opens (its pragmas).
    ConnectionPool(std::filesystem::path file, std::function<Result<Unit>(Database&)> prepare)
        : m_file(std::move(file)), m_prepare(std::move(prepare)) {}

    // An idle connection, or a new one when every open one is in use.
    Result<Lease> take();

  private:
    void give_back(std::unique_ptr<Database> db);

    std::filesystem::path m_file;
    std::function<Result<Unit>(Database&)> m_prepare;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Database>> m_idle;
};

// A prepared statement, finalized with its owner. Parameters are bound from 1, in order.
class Statement {
  public:
    static Result<Statement> prepare(Database& db, std::string_view sql);

    Statement& bind(std::string_view text);
    Statement& bind_blob(std::string_view bytes);
    Statement& bind(std::int64_t number);
    // Ready to run again with new parameters.
    Statement& reset();

    // The next row (true), the end (false), or the error.
    Result<bool> step();
    // Steps to the end; for statements that give no rows.
    Result<Unit> run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    Statement(Database& db, sqlite3_stmt* statement) : m_db(&db), m_statement(statement) {}
    Database* m_db;
    std::unique_ptr<sqlite3_stmt, Finalize> m_statement;
    int m_next_parameter = 1;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed, so that an early
// return leaves the file as it was.
class Transaction {
  public:
    static Result<Transaction> begin(Database& db);
    Result<Unit> commit();
    ~Transaction();
    Transaction(Transaction&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;

  private:
    explicit Transaction(Database& db) : m_db(&db) {}
    Database* m_db;
};

}  // namespace tarvine::sqlite
