// A thin layer over SQLite: a connection, prepared statements and
// transactions as RAII objects, every call a Result. Nothing outside
// src/store sees SQLite's own API.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace nemta::store {

// What kind of failure a call met, where the caller acts on it.
enum class Fault {
  kOther,
  kDamaged,   // not a database, malformed
  kBusy,      // another instance holds the lock past the time limit
  kReadOnly,  // the file or its folder cannot be written
  kFull,      // the disk is full
};

struct DbError {
  Fault fault = Fault::kOther;
  Error error;
};

template <class T>
using DbResult = std::expected<T, DbError>;

class Statement;

class Connection {
 public:
  // Opens (creating when missing) the database at `path`, waiting at most
  // `busy` for another instance's lock on each statement.
  static DbResult<Connection> open(const std::string& path, std::chrono::milliseconds busy);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs statements that give no rows.
  DbResult<void> exec(const char* sql);
  DbResult<Statement> prepare(std::string_view sql);
  // The integer the first row's first column holds (a PRAGMA, a count).
  DbResult<std::int64_t> number(const char* sql);

  // Closed at once; every call after fails.
  void close() { db_.reset(); }

  // The rows the last statement changed.
  std::int64_t changes() const;

  // The error the connection last met, classified.
  DbError lastError(std::string_view what) const;

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Close> db_;
};

// A prepared statement: bind, step through the rows, read the columns.
// Binding indexes start at 1, columns at 0, as SQLite counts them.
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  Statement& bind(int i, std::string_view text);
  Statement& bind(int i, std::int64_t n);
  Statement& bindNull(int i);
  // True while there is a row to read; false when done.
  DbResult<bool> step();
  // Steps to the end, for a statement that gives no rows.
  DbResult<void> run();
  // Ready to run again with new bindings.
  void reset();

  std::int64_t integer(int col) const;
  std::string_view text(int col) const;
  bool isNull(int col) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  struct Finalize {
    void operator()(sqlite3_stmt* s) const;
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// BEGIN IMMEDIATE on making, ROLLBACK on leaving unless committed.
class Transaction {
 public:
  static DbResult<Transaction> begin(Connection& db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  DbResult<void> commit();

 private:
  explicit Transaction(Connection* db) : db_(db) {}
  Connection* db_;
};

// The SQLite version the program runs with.
std::string_view libraryVersion();

}  // namespace nemta::store
