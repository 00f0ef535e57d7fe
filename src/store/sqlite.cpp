/*
 * Turns SQLite's C calls into owning objects, and its failures into a DbError holding a fault
 * class and a message. A Connection makes Statements, which are bound, stepped and then read by
 * column; a Transaction only borrows its Connection, which must stay at the same address until the
 * Transaction ends. Messages come from the connection's latest call, so each error is built before
 * another call is made on it.
 */
#include "store/sqlite.hpp"

#include <sqlite3.h>

#include <string>

namespace nemta::store {
namespace {

Fault faultOf(int code) {
  // Extended codes keep the primary code in the low byte: 517, a kind of busy, masks to 5,
  // SQLITE_BUSY, and so gives kBusy.
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return Fault::kDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Fault::kBusy;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return Fault::kReadOnly;
    case SQLITE_FULL:
      return Fault::kFull;
    default:
      return Fault::kOther;
  }
}

DbError errorOf(sqlite3* db, int code, std::string_view what) {
  std::string text(what);
  text += ": ";
  text += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return {faultOf(code), Error(std::move(text))};
}

}  // namespace

void Connection::Close::operator()(sqlite3* db) const {
  // With statements still alive, the v2 close defers freeing the connection until the last is
  // finalized, so a Statement's db_ stays valid.
  sqlite3_close_v2(db);
}

DbResult<Connection> Connection::open(const std::string& path, std::chrono::milliseconds busy) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  Connection c(raw);  // closed on every way out, a failed open included
  if (rc != SQLITE_OK) return std::unexpected(errorOf(raw, rc, "открыть"));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(busy.count()));
  return c;
}

Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::int64_t Connection::changes() const {
  return sqlite3_changes64(db_.get());
}

DbError Connection::lastError(std::string_view what) const {
  return errorOf(db_.get(), sqlite3_extended_errcode(db_.get()), what);
}

DbResult<void> Connection::exec(const char* sql) {
  // Several statements may stand in the text; the first failure stops it, and those before it stay
  // applied unless a transaction surrounds them.
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_.get(), rc, "запрос"));
  return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc =
      sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement s(db_.get(), raw);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_.get(), rc, "запрос"));
  return s;
}

DbResult<std::int64_t> Connection::number(const char* sql) {
  DbResult<Statement> s = prepare(sql);
  if (!s) return std::unexpected(s.error());
  DbResult<bool> row = s->step();
  if (!row) return std::unexpected(row.error());
  // No row gives 0, the same as a stored 0 or NULL.
  return *row ? s->integer(0) : 0;
}

void Statement::Finalize::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

// A view whose data pointer is null binds NULL, not empty text.
Statement& Statement::bind(int i, std::string_view text) {
  // The text is copied: a binding never outlives what it was made from.
  sqlite3_bind_text64(stmt_.get(), i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind(int i, std::int64_t n) {
  sqlite3_bind_int64(stmt_.get(), i, n);
  return *this;
}

Statement& Statement::bindNull(int i) {
  sqlite3_bind_null(stmt_.get(), i);
  return *this;
}

// After false the statement still needs reset() before new bindings; after an error it has been
// reset already.
DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  DbError e = errorOf(db_, rc, "запрос");
  sqlite3_reset(stmt_.get());
  return std::unexpected(std::move(e));
}

DbResult<void> Statement::run() {
  for (;;) {
    DbResult<bool> row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
  }
  reset();
  return {};
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  // SQLite's reset keeps the bindings; cleared here, a parameter left unbound next time is NULL
  // rather than the old value.
  sqlite3_clear_bindings(stmt_.get());
}

std::int64_t Statement::integer(int col) const {
  return sqlite3_column_int64(stmt_.get(), col);
}

// The view lasts until the next step, reset or finalize. The text is fetched before its length, so
// that the bytes counted are those of the UTF-8 form.
std::string_view Statement::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), col))};
}

bool Statement::isNull(int col) const {
  return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL;
}

DbResult<Transaction> Transaction::begin(Connection& db) {
  // Takes the write lock now, so waiting for another instance happens here and not at the first
  // write.
  if (DbResult<void> r = db.exec("BEGIN IMMEDIATE"); !r) return std::unexpected(r.error());
  return Transaction(&db);
}

Transaction::~Transaction() {
  if (db_ != nullptr) (void)db_->exec("ROLLBACK");
}

DbResult<void> Transaction::commit() {
  // Cleared first so that the destructor does not roll back again; commit() may therefore be
  // called only once.
  Connection* db = std::exchange(db_, nullptr);
  DbResult<void> r = db->exec("COMMIT");
  // A COMMIT that fails, as when busy, can leave the transaction open, which would make the next
  // BEGIN fail.
  if (!r) (void)db->exec("ROLLBACK");
  return r;
}

std::string_view libraryVersion() {
  return sqlite3_libversion();
}

}  // namespace nemta::store
