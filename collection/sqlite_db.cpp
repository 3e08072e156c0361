/*
 * Wraps SQLite's C calls in owners that free what they hold. A Database keeps one Statement for
 * each SQL text given to Prepared and lends it; the caller binds, steps and reads columns, and the
 * end of the Loan rewinds it. Transaction and ReadSnapshot put a group of statements between a
 * begin and an end, and their destructors ignore failures because they must not throw. Statements,
 * loans and both guards hold bare pointers or references, so they must end before the connection
 * closes.
 */
#include "collection/sqlite_db.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <utility>

namespace catalogue {

namespace {

/// SQLite's words for a failure of `db`, after the file it is about: "database or disk is full"
/// alone does not say which disk.
std::string Failure(sqlite3* db, const char* words) {
  // The name is empty for an in-memory or temporary database; the words then stand alone.
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  return file && *file ? std::string(file) + ": " + words : std::string(words);
}

}  // namespace

// SQLITE_ROW and SQLITE_DONE are results of a step, not failures. The message is the connection's
// latest, so call this right after the call that gave `code`.
void Check(sqlite3* db, int code, std::string_view doing) {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  std::string what(doing);
  what += ": ";
  what += Failure(db, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  throw StoreError(what);
}

// The length is passed, so `sql` need not end in a zero byte. Only its first statement is
// compiled; Execute runs several.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  Check(db_,
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr),
        "cannot prepare a statement");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(db_, sqlite3_bind_int64(statement_, index, value), "cannot bind a value");
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary may be bound.
Statement& Statement::Bind(int index, std::string_view text) {
  Check(db_,
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT),
        "cannot bind a value");
  return *this;
}

// An empty span whose data pointer is null binds NULL, not an empty blob.
Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  Check(db_,
        sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT),
        "cannot bind a value");
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(db_, sqlite3_bind_null(statement_, index), "cannot bind a value");
  return *this;
}

bool Statement::Step() {
  int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Copied before the reset, which may replace the connection's message.
  std::string message = Failure(db_, sqlite3_errmsg(db_));
  sqlite3_reset(statement_);
  throw StoreError(message);
}

// sqlite3_reset keeps the bindings, so they are cleared apart; otherwise a parameter left unbound
// would reuse the last run's value. Its return code only repeats a failure that Step has already
// thrown.
void Statement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

// The text is fetched before its byte count, because fetching may convert the value and change its
// length. NULL gives an empty string; OptionalText tells the two apart.
std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// The span points into SQLite's memory and ends with the next Step or Reset, so copy what must
// last. A blob of no bytes looks the same as NULL here.
std::span<const std::uint8_t> Statement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  if (bytes == nullptr) return {};
  return {static_cast<const std::uint8_t*>(bytes),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::optional<std::int64_t> Statement::OptionalInt(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

std::optional<std::string> Statement::OptionalText(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Text(column);
}

// "a b#1" becomes "file:a%20b%231". Bytes are taken as unsigned so that those from 0x80 up give a
// valid index into kHex.
std::string FileUri(const std::string& path, std::string_view query) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  if (!query.empty()) uri.append("?").append(query);
  return uri;
}

Database::Database(const std::string& path, int flags, std::string_view query) {
  // No connection is shared between threads, so SQLite need not count every allocation under
  // a lock of its own; this must come before SQLite's first use, which the first connection is.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  // Without a query the path goes to SQLite as it is; with one it must be a URI, which needs the
  // extra flag.
  int code = query.empty() ? sqlite3_open_v2(path.c_str(), &db_, flags, nullptr)
                           : sqlite3_open_v2(FileUri(path, query).c_str(), &db_,
                                             flags | SQLITE_OPEN_URI, nullptr);
  if (code != SQLITE_OK) {
    std::string what = path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    // A failed open can still leave a connection to close, and the destructor does not run when a
    // constructor throws. The message is copied first because it belongs to that connection.
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(what);
  }
  sqlite3_extended_result_codes(db_, 1);
}

bool Database::ReadStart(std::span<std::uint8_t> into) {
  sqlite3_file* file = nullptr;
  // No methods means that no file is open behind the connection.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return false;
  }
  // A file shorter than `into` gives a short-read code, hence false.
  return file->pMethods->xRead(file, into.data(), static_cast<int>(into.size()), 0) == SQLITE_OK;
}

// The kept statements stay valid, since they point to the SQLite connection and not to this
// object. The old owner is left with null, which closes as a no-op.
Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), prepared_(std::move(other.prepared_)) {}

Database::~Database() {
  prepared_.clear();  // finalized before the connection closes
  sqlite3_close_v2(db_);
}

// Two loans of the same text share one Statement, so the first must end before the text is asked
// for again. Entries last as long as the connection: bind values instead of writing them into
// `sql`.
Loan Database::Prepared(const std::string& sql) {
  std::unique_ptr<Statement>& statement = prepared_[sql];
  if (!statement) statement = std::make_unique<Statement>(db_, sql);
  return Loan(*statement);
}

void Database::Execute(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    // SQLite allocated the message, so it is copied and then freed before the throw.
    std::string what = Failure(db_, message ? message : sqlite3_errstr(code));
    sqlite3_free(message);
    throw StoreError(what);
  }
}

std::int64_t Database::QueryInt(std::string_view sql) {
  Statement statement(db_, sql);
  return statement.Step() ? statement.Int(0) : 0;
}

Transaction::Transaction(Database& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Execute("COMMIT");
  // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
  open_ = false;
}

// Outside a transaction a savepoint opens a deferred one, so the view is fixed by the first read
// after it, not here.
ReadSnapshot::ReadSnapshot(Database& db) : db_(db) { db_.Execute("SAVEPOINT read_snapshot"); }

ReadSnapshot::~ReadSnapshot() {
  // Nothing was written under it: releasing it ends the read, or returns to the transaction
  // it stands in.
  sqlite3_exec(db_.handle(), "RELEASE read_snapshot", nullptr, nullptr, nullptr);
}

}  // namespace catalogue
