#include "platform/prefs_file.h"

#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/sqlite_file.h"

namespace fl::prefs_file {

namespace {

// "FLPR" in the header's application id field: a file of ours, as opposed to any SQLite file.
constexpr int kApplicationId = 0x464C5052;
constexpr int kSchemaVersion = 1;

// (A CHECK with IN (...) would make every upsert build a temporary index for the list.)
constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type INTEGER NOT NULL CHECK(type BETWEEN 0 AND 2), "
    "value) WITHOUT ROWID";

int typeCode(Prefs::Type t) { return static_cast<int>(t); }

bool isInvalidFile(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close_v2(db); }
};

// Runs a statement that yields one integer.
int queryInt(sqlite3* db, const char* sql, int& out) {
  Stmt st;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.s);
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
  out = sqlite3_column_int(st.s, 0);
  return SQLITE_OK;
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string_view columnText(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  int n = sqlite3_column_bytes(s, col);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view{};
}

// Renames from to to unless to exists; never replaces a file. Sets errno on failure.
bool renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // File systems without an atomic no-replace rename: check first. The game is the only writer of
  // its own data folder, so nobody creates the name in between.
  std::error_code ec;
  if (std::filesystem::symlink_status(to, ec).type() != std::filesystem::file_type::not_found) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// The checks and the read of an open connection. Failures while checking mean the file is not a
// store; failures of the place (locks, I/O, permissions) mean it cannot be read now.
Load readStore(sqlite3* db, const std::string& path, std::vector<Prefs::Entry>& entries, bool& empty,
               std::string& why, int& failedRc) {
  int rc = SQLITE_OK;
  auto fail = [&](int code, std::string text = {}) {
    failedRc = code;
    why = !text.empty() ? text : std::string(sqlite3_errmsg(db));
    entries.clear();
    return code == SQLITE_OK || isInvalidFile(code) ? Load::Invalid : Load::Unavailable;
  };
  int appId = 0;
  int version = 0;
  int objects = 0;
  if ((rc = queryInt(db, "PRAGMA application_id", appId)) != SQLITE_OK) return fail(rc);
  if ((rc = queryInt(db, "PRAGMA user_version", version)) != SQLITE_OK) return fail(rc);
  if ((rc = queryInt(db, "SELECT count(*) FROM sqlite_schema", objects)) != SQLITE_OK) return fail(rc);
  {
    Stmt check;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.s, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(check.s);
    if (rc != SQLITE_ROW) return fail(rc);
    std::string_view verdict = columnText(check.s, 0);
    if (verdict != "ok") return fail(SQLITE_OK, "damaged: " + std::string(verdict));
  }
  empty = appId == 0 && objects == 0;
  if (empty) return Load::Ok;
  if (appId != kApplicationId) {
    return fail(SQLITE_OK, appId == 0 ? "a database of another program"
                                      : "a database of another program, application id " +
                                            std::to_string(appId));
  }
  if (version < 1 || version > kSchemaVersion) {
    return fail(SQLITE_OK, "unknown store version " + std::to_string(version));
  }
  Stmt load;
  rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &load.s, nullptr);
  if (rc != SQLITE_OK) {
    // Our id but not our table: not something this build can read.
    std::string text = sqlite3_errmsg(db);
    return fail(isInvalidFile(rc) ? rc : SQLITE_OK, "unreadable table: " + text);
  }
  while ((rc = sqlite3_step(load.s)) == SQLITE_ROW) {
    std::string_view key = columnText(load.s, 0);
    int type = sqlite3_column_int(load.s, 1);
    int valueType = sqlite3_column_type(load.s, 2);
    sqlite3_int64 n = sqlite3_column_int64(load.s, 2);
    Prefs::Entry e{std::string(key), Prefs::Type::Int};
    bool ok = sqlite3_column_type(load.s, 0) == SQLITE_TEXT;
    if (ok && type == typeCode(Prefs::Type::Int)) {
      ok = valueType == SQLITE_INTEGER && n >= INT32_MIN && n <= INT32_MAX;
      e.i = static_cast<int>(n);
    } else if (ok && type == typeCode(Prefs::Type::Float)) {
      ok = valueType == SQLITE_INTEGER && n >= 0 && n <= UINT32_MAX;
      e.type = Prefs::Type::Float;
      e.f = std::bit_cast<float>(static_cast<uint32_t>(n));
    } else if (ok && type == typeCode(Prefs::Type::String)) {
      ok = valueType == SQLITE_TEXT;
      e.type = Prefs::Type::String;
      if (ok) e.s = std::string(columnText(load.s, 2));
    } else {
      ok = false;
    }
    if (!ok) {
      // One odd row is no reason to give up the rest of the player's progress.
      Log::warning("Preference store " + path + ": skipped unreadable entry \"" + std::string(key) + "\"");
      continue;
    }
    entries.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) return fail(rc);
  return Load::Ok;
}

}  // namespace

void Batch::append(const Batch& other) {
  if (other.clearAll) {
    clear();
    clearAll = true;
  }
  for (size_t n = 0; n < other.size; ++n) {
    Op& op = add();
    const Op& from = other.ops[n];
    op.key.assign(from.key);
    op.type = from.type;
    op.live = from.live;
    op.i = from.i;
    op.f = from.f;
    op.s.assign(from.s);
  }
  frames += other.frames;
}

// An existing file is inspected through a read-only connection, which never writes to it (a
// read-write connection would fold another program's WAL into its file on closing).
Load load(const std::string& path, int busyTimeoutMs, std::vector<Prefs::Entry>& entries, bool& empty,
          std::string& why) {
  entries.clear();
  empty = false;
  Db in;
  int rc = sqlite::open(path, SQLITE_OPEN_READONLY, &in.db, why);
  if (rc != SQLITE_OK) return isInvalidFile(rc) ? Load::Invalid : Load::Unavailable;
  sqlite3_busy_timeout(in.db, busyTimeoutMs);
  int failedRc = SQLITE_OK;
  Load got = readStore(in.db, path, entries, empty, why, failedRc);
  if (got != Load::Unavailable) return got;

  // A store in a folder the game may not write, or on a full disk: SQLite cannot make the index
  // of the write-ahead log it needs to read in place, though the file is whole. Read a copy.
  if (!sqlite::isPlaceError(failedRc)) return got;
  Db copy;
  std::string copyWhy;
  if (sqlite::openCopy(path, &copy.db, copyWhy) != SQLITE_OK) {
    why += " (" + copyWhy + ")";
    return Load::Unavailable;
  }
  std::string readWhy;
  got = readStore(copy.db, path, entries, empty, readWhy, failedRc);
  if (got == Load::Unavailable) {
    why += " (" + readWhy + ")";
  } else if (got == Load::Invalid) {
    why = readWhy;
  }
  return got;
}

// Moves an invalid store to the first free name path.corrupt, path.corrupt.1, ... and its WAL and
// rollback journal with it, so that they can neither be lost nor be replayed into the new store.
bool moveAside(const std::string& path, std::string& aside, std::string& why) {
  for (int n = 0; n < 10000; ++n) {
    std::string candidate = path + ".corrupt";
    if (n > 0) candidate += "." + std::to_string(n);
    if (renameNoReplace(path, candidate)) {
      aside = candidate;
      for (const char* suffix : {"-wal", "-journal"}) {
        std::string side = path + suffix;
        std::error_code ec;
        if (!std::filesystem::exists(side, ec)) continue;
        if (!renameNoReplace(side, candidate + suffix)) std::filesystem::remove(side, ec);
      }
      std::error_code ec;
      std::filesystem::remove(path + "-shm", ec);  // only an index of the WAL; rebuilt on demand
      return true;
    }
    if (errno != EEXIST) {
      why = std::strerror(errno);
      return false;
    }
  }
  why = "no free name for the moved file";
  return false;
}

// ---- the writing connection

bool Writer::fail(std::string& why, const std::string& text) {
  why = !text.empty() ? text : db_ ? std::string(sqlite3_errmsg(db_)) : "out of memory";
  close();
  return false;
}

bool Writer::open(const std::string& path, int busyTimeoutMs, std::string& why) {
  close();
  int rc = sqlite::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db_, why);
  if (rc != SQLITE_OK) return false;
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // SQLite quietly falls back to reading when the file cannot be opened for writing.
  if (sqlite3_db_readonly(db_, "main") == 1) return fail(why, "the file cannot be written");

  // Looked at again before anything is written: the file may have been replaced since it was read.
  int appId = 0;
  int objects = 0;
  if (queryInt(db_, "PRAGMA application_id", appId) != SQLITE_OK ||
      queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects) != SQLITE_OK) {
    return fail(why);
  }
  const bool fresh = appId == 0 && objects == 0;
  if (!fresh && appId != kApplicationId) return fail(why, "the file is no longer a preference store");
  {
    Stmt wal;
    rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &wal.s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(wal.s);
    if (rc != SQLITE_ROW) return fail(why);
    if (columnText(wal.s, 0) != "wal") {
      Log::warning("Preference store " + path + " cannot use a write-ahead log here (mode " +
                   std::string(columnText(wal.s, 0)) + ")");
    }
  }
  if (exec(db_, "PRAGMA synchronous=NORMAL") != SQLITE_OK) return fail(why);
  if (fresh) {
    std::string setup = std::string("BEGIN IMMEDIATE; ") + kCreateSql +
                        "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                        "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
    if (exec(db_, setup.c_str()) != SQLITE_OK) {
      std::string text = sqlite3_errmsg(db_);
      exec(db_, "ROLLBACK");
      return fail(why, text);
    }
  }

  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
      {&upsert_,
       "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&erase_, "DELETE FROM prefs WHERE key = ?1"},
      {&eraseAll_, "DELETE FROM prefs"},
  };
  for (auto& st : statements) {
    if (sqlite3_prepare_v3(db_, st.sql, -1, SQLITE_PREPARE_PERSISTENT, st.stmt, nullptr) != SQLITE_OK) {
      return fail(why);
    }
  }
  return true;
}

bool Writer::write(const Batch& batch, std::string& why) {
  if (!db_) {
    why = "the store is not open for writing";
    return false;
  }
  auto stepDone = [](sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
  };
  auto bindText = [](sqlite3_stmt* s, int col, const std::string& text) {
    return sqlite3_bind_text64(s, col, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  };

  bool ok = stepDone(begin_);
  if (ok && batch.clearAll) ok = stepDone(eraseAll_);
  for (size_t n = 0; ok && n < batch.size; ++n) {
    const Op& op = batch.ops[n];
    if (!op.live) {
      ok = bindText(erase_, 1, op.key) == SQLITE_OK && stepDone(erase_);
      sqlite3_clear_bindings(erase_);
      continue;
    }
    int rc = bindText(upsert_, 1, op.key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 2, typeCode(op.type));
    if (rc == SQLITE_OK) {
      switch (op.type) {
        case Prefs::Type::Int: rc = sqlite3_bind_int64(upsert_, 3, op.i); break;
        case Prefs::Type::Float: rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<uint32_t>(op.f)); break;
        case Prefs::Type::String: rc = bindText(upsert_, 3, op.s); break;
      }
    }
    ok = rc == SQLITE_OK && stepDone(upsert_);
    sqlite3_clear_bindings(upsert_);
  }
  if (ok) ok = stepDone(commit_);
  if (ok) return true;
  why = sqlite3_errmsg(db_);
  if (!sqlite3_get_autocommit(db_)) {
    sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
  }
  return false;
}

void Writer::setBusyTimeout(int milliseconds) {
  if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

void Writer::close() {
  for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &upsert_, &erase_, &eraseAll_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  // close_v2: a statement still held by a caller on its way out is finalized after, not leaked.
  // The last connection to a store checkpoints the WAL into the file.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace fl::prefs_file
