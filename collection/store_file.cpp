#include "collection/store_file.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "collection/deferred_index.h"
#include "collection/schema.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

constexpr int kBusyMilliseconds = 10000;
// How long a writer's end waits for readers to leave the log.
constexpr int kEndMilliseconds = 100;
constexpr char kSqliteHeader[] = "SQLite format 3";  // and its NUL: 16 bytes

std::string Unchanged(const std::string& path, const std::string& why) {
  return path + ": " + why + "; it was not changed";
}

bool IsReadOnly(const std::string& path, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return true;  // marked read-only, which root respects too
  struct statvfs volume {};
  if (statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) return true;
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  // WAL mode needs its two files beside the catalogue.
  return access(path.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) != 0;
}

/// How the catalogue is opened: SQLite's flags, and the URI parameters for one that is read-only.
struct Opening {
  int flags = 0;
  std::string query;
};

/// Whether a WAL log is beside `path`: a log holds commits not yet in the file.
bool HasLog(const std::string& path) {
  struct stat log {};
  return stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0;
}

/// How a writer waits for another (a scan, which commits disk by disk, so each wait is short):
/// for as long as the other writes, in steps that start short, and saying so once on a
/// terminal when the wait is longer than a moment. `db` is the waiting connection.
int WaitForOtherWriter(void* db, int count) {
  constexpr int kShortSteps = 20, kToldAt = kShortSteps + 10;  // about 0.6 s
  std::this_thread::sleep_for(std::chrono::milliseconds(count < kShortSteps ? 5 : 50));
  if (count == kToldAt && isatty(2)) {
    const char* file = sqlite3_db_filename(static_cast<sqlite3*>(db), "main");
    std::fprintf(stderr, "quorvent-catalogue: waiting while another program writes %s\n",
                 quorvent::TerminalText(file ? file : "the catalogue").c_str());
  }
  return 1;
}

/// Looks at the file before SQLite does (by its name only: nothing here opens it), so that
/// nothing is made where no catalogue may be; gives how to open it.
Opening CheckBeforeOpening(const std::string& path, Access access, bool make_folder) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) throw StoreError(path + ": " + std::strerror(errno));
    if (access == Access::kRead) {
      throw StoreError(path + ": there is no catalogue yet ('quorvent-catalogue scan' makes one)");
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (make_folder && !folder.empty()) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error) throw StoreError(folder.string() + ": " + error.message());
    } else if (!folder.empty() && stat(folder.c_str(), &info) != 0) {
      // A folder named by the user is theirs to make: no catalogue is made in its stead.
      throw StoreError("cannot create the catalogue " + path + ": " + std::strerror(errno));
    }
    return {SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ""};
  }
  if (!S_ISREG(info.st_mode)) throw StoreError(Unchanged(path, "not a catalogue (not a file)"));
  if (IsReadOnly(path, info)) {
    if (access == Access::kWrite) {
      throw StoreError(Unchanged(path, "the catalogue is read-only"));
    }
    // A file no one may write, with no log beside it, is read as it is: SQLite then makes no
    // shared-memory file, which, made read-only like the catalogue, would refuse every writer
    // once the catalogue may be written again. Else SQLite's own read-only reading.
    struct statvfs volume {};
    bool nobody_writes = (info.st_mode & 0222) == 0 ||
                         (statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY));
    return {SQLITE_OPEN_READONLY, nobody_writes && !HasLog(path) ? "mode=ro&immutable=1" : ""};
  }
  return {SQLITE_OPEN_READWRITE, ""};
}

/// Checks that a file with bytes in it begins as an SQLite database, through the connection's
/// own descriptor (see Database::ReadStart()).
void CheckHeader(Database& db, const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0) return;
  std::array<std::uint8_t, sizeof kSqliteHeader> header{};
  if (!db.ReadStart(header) || std::memcmp(header.data(), kSqliteHeader, header.size()) != 0) {
    throw StoreError(Unchanged(path, "not a catalogue (not an SQLite database)"));
  }
}

/// Puts a catalogue into WAL mode. Two processes that make one new catalogue at once may each
/// read it and then want to change it, which SQLite refuses to one of them at once rather than
/// let both wait for ever: that one tries again until the other is done.
void IntoLogMode(Database& db) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
  for (;;) {
    try {
      db.Execute("PRAGMA journal_mode = WAL");
      return;
    } catch (const StoreError&) {
      if ((sqlite3_errcode(db.handle()) & 0xff) != SQLITE_BUSY ||
          std::chrono::steady_clock::now() > until) {
        throw;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Database Open(const std::string& path, Access access, bool make_folder) {
  Opening opening = CheckBeforeOpening(path, access, make_folder);
  return Database(path, opening.flags | SQLITE_OPEN_NOMUTEX, opening.query);
}

}  // namespace

bool IsReadOnlyCatalogue(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsReadOnly(path, info);
}

Database OpenCatalogue(const std::string& path, Access access, bool make_folder) {
  Database db = Open(path, access, make_folder);
  CheckHeader(db, path);
  sqlite3_busy_timeout(db.handle(), kBusyMilliseconds);
  // A reader never waits for a writer (WAL); a writer waits its turn for as long as it takes.
  if (access == Access::kWrite) sqlite3_busy_handler(db.handle(), WaitForOtherWriter, db.handle());
  bool writable = !sqlite3_db_readonly(db.handle(), "main");
  std::int64_t application = 0, version = 0, tables = 0;
  try {
    // In one statement, so in one read: a second scan making the same new catalogue may commit
    // its schema between two.
    Statement facts(db.handle(),
                    "SELECT (SELECT application_id FROM pragma_application_id), "
                    "(SELECT user_version FROM pragma_user_version), "
                    "(SELECT count(*) FROM sqlite_schema)");
    facts.Step();
    application = facts.Int(0);
    version = facts.Int(1);
    tables = facts.Int(2);
  } catch (const StoreError&) {
    throw StoreError(
        Unchanged(path, std::string("not a catalogue (") + sqlite3_errmsg(db.handle()) + ")"));
  }
  bool fresh = application == 0 && version == 0 && tables == 0;
  if (!fresh && application != kApplicationId) {
    throw StoreError(Unchanged(path, "not a catalogue (an SQLite database of another program)"));
  }
  if (version > CurrentSchemaVersion()) {
    throw StoreError(Unchanged(path, "made by a newer quorvent-catalogue (schema " +
                                         std::to_string(version) + "; this one knows up to " +
                                         std::to_string(CurrentSchemaVersion()) + ")"));
  }
  if (version < CurrentSchemaVersion()) {
    if (!writable) {
      throw StoreError(Unchanged(path, fresh ? "holds no catalogue yet, and it is read-only"
                                             : "of an older schema, and it is read-only"));
    }
    // Small pages for a new catalogue: a disk recorded touches a page in each index at a place
    // of its own, and every page touched is written whole to the log at its commit.
    if (fresh) db.Execute("PRAGMA page_size = 1024");
    IntoLogMode(db);
    // Each step is a transaction of its own: one not synced at its end is lost whole, if at all.
    db.Execute("PRAGMA synchronous = NORMAL");
    Migrate(db, static_cast<int>(version));
  }
  if (writable) {
    db.Execute("PRAGMA journal_mode = WAL");
    db.Execute("PRAGMA synchronous = NORMAL");
  }
  db.Execute("PRAGMA foreign_keys = ON");
  // What a scan that was ended before its end left unbuilt (deferred_index.h).
  if (access == Access::kWrite) BuildDeferredIndexes(db);
  // A reader leaves the log to the writers (see LeaveCatalogue()).
  if (access == Access::kRead) {
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  return db;
}

void LeaveCatalogue(Database& db) {
  if (sqlite3_db_readonly(db.handle(), "main") != 0) return;
  // The log copied in and emptied while readers go on (they only wait for nothing), and then
  // not again at the end, where SQLite would take the whole file for itself for the copy and
  // anyone opening it meanwhile without waiting would be told it is locked. What a reader holds
  // back stays in the log for the next writer.
  sqlite3_busy_timeout(db.handle(), kEndMilliseconds);
  sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace catalogue
