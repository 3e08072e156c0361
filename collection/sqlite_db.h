#pragma once
// A thin owner of an SQLite connection and its prepared statements, for the catalogue's store.
// Every failure becomes a StoreError carrying SQLite's own words, so that the store's code reads
// as its statements and never tests a return code.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

namespace catalogue {

/// A catalogue that cannot be opened, read or written; what() says why in plain words.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One prepared statement. Bind() takes its parameters from 1; Step() gives whether a row came.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);
  Statement& BindNull(int index);
  /// A missing value binds as NULL.
  template <typename T>
  Statement& Bind(int index, const std::optional<T>& value) {
    return value ? Bind(index, *value) : BindNull(index);
  }
  /// A missing digest binds as NULL.
  template <std::size_t N>
  Statement& BindBlob(int index, const std::optional<std::array<std::uint8_t, N>>& bytes) {
    return bytes ? BindBlob(index, *bytes) : BindNull(index);
  }

  /// Runs the statement one step: true when it gave a row to read.
  bool Step();
  /// Clears the bindings and rewinds it for the next run.
  void Reset();

  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;
  std::optional<std::int64_t> OptionalInt(int column) const;
  std::optional<std::string> OptionalText(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

/// A statement the connection keeps prepared, lent for one use: rewound (its bindings cleared,
/// its read finished) when the loan ends.
class Loan {
 public:
  explicit Loan(Statement& statement) : statement_(statement) {}
  ~Loan() { statement_.Reset(); }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;
  Statement* operator->() { return &statement_; }
  Statement& operator*() { return statement_; }

 private:
  Statement& statement_;
};

/// An open connection. Closed at its end; a transaction still open then is rolled back by SQLite.
class Database {
 public:
  /// Opens `path` with sqlite3_open_v2 `flags` and, when `query` is given, the URI parameters
  /// it holds ("mode=ro&immutable=1"); throws StoreError naming the path.
  Database(const std::string& path, int flags, std::string_view query = {});
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  /// The connection, with its prepared statements, in a new owner.
  Database(Database&& other) noexcept;
  ~Database();

  sqlite3* handle() const { return db_; }
  /// Reads the first bytes of the file through the connection's own descriptor, without a lock
  /// and before SQLite reads anything: the file is opened and closed by nothing else, since
  /// closing any other descriptor of it would drop every lock this process holds on it (POSIX
  /// record locks belong to the process). False when there are not that many bytes.
  bool ReadStart(std::span<std::uint8_t> into);
  /// Runs one or more statements that give no rows.
  void Execute(std::string_view sql);
  /// The first column of the first row of `sql` as an integer (0 when no row).
  std::int64_t QueryInt(std::string_view sql);
  /// `sql` prepared once for the connection's life, for the statements a scan runs per disk.
  Loan Prepared(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>> prepared_;
};

/// `path` as an SQLite URI ("file:..."), every byte that could be taken for a URI's own escaped,
/// with `query` when one is given.
std::string FileUri(const std::string& path, std::string_view query);

/// Throws StoreError with SQLite's message when `code` is a failure.
void Check(sqlite3* db, int code, std::string_view doing);

/// A transaction that is rolled back unless Commit() is called: a disk is recorded whole or not.
class Transaction {
 public:
  /// BEGIN IMMEDIATE: the write lock is taken at once, so that a second writer waits for it
  /// (busy timeout) instead of failing half-way.
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void Commit();

 private:
  Database& db_;
  bool open_ = true;
};

/// One read of the catalogue as it stood when the read began, across many statements: what a
/// writer commits meanwhile is not seen, and the statements share one lock and one look at the
/// log instead of taking them each. Nests inside a transaction already open (a savepoint).
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Database& db);
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot();

 private:
  Database& db_;
};

}  // namespace catalogue
