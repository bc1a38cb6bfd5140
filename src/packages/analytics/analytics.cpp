#include "packages/analytics/analytics.h"

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "platform/log.h"
#include "platform/sqlite_file.h"
#include "platform/store_report.h"

namespace fl::analytics {

namespace {

// "FLEV" in the header's application id field: an event store of this game.
constexpr int kApplicationId = 0x464C4556;

constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS events("
    "id INTEGER PRIMARY KEY, name TEXT, frame_time REAL, real_time REAL)";
constexpr const char* kSelectEvents =
    "SELECT id, name, frame_time, real_time FROM events WHERE id > ?1 ORDER BY id";

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

std::string lastError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

int queryInt(sqlite3* db, const char* sql, int& out) {
  Statement st(db, sql);
  if (!st.ok()) return sqlite3_errcode(db);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
  out = sqlite3_column_int(st.get(), 0);
  return SQLITE_OK;
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : lastError(db);
  sqlite3_free(message);
  return false;
}

// Reads the rows of an open store with an id above `afterId`; false with error when it is not an
// event store.
bool selectEvents(sqlite3* db, std::vector<Event>& out, std::string& error, int64_t afterId = 0) {
  Statement select(db, kSelectEvents);
  if (!select.ok() || sqlite3_bind_int64(select.get(), 1, afterId) != SQLITE_OK) {
    error = lastError(db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    Event e;
    e.id = sqlite3_column_int64(select.get(), 0);
    // Names may hold any bytes, NUL included: read them by length.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
    int bytes = sqlite3_column_bytes(select.get(), 1);
    if (text) e.name.assign(text, static_cast<size_t>(bytes));
    e.frameTime = sqlite3_column_double(select.get(), 2);
    e.realTime = sqlite3_column_double(select.get(), 3);
    out.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) {
    error = lastError(db);
    return false;
  }
  return true;
}

// What an existing file is, seen through a connection that does not change it.
enum class Kind { Ours, Empty, Foreign, Unavailable };

Kind inspect(sqlite3* db, std::string& error, int& failedRc) {
  failedRc = SQLITE_OK;
  int appId = 0;
  int objects = 0;
  int rc = queryInt(db, "PRAGMA application_id", appId);
  if (rc == SQLITE_OK) rc = queryInt(db, "SELECT count(*) FROM sqlite_schema", objects);
  if (rc != SQLITE_OK) {
    failedRc = rc;
    error = lastError(db);
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Kind::Foreign : Kind::Unavailable;
  }
  if (appId == 0 && objects == 0) return Kind::Empty;
  if (appId != kApplicationId) {
    error = "not an event store of this game (" +
            (appId == 0 ? std::string("a database of another program")
                        : "application id " + std::to_string(appId)) +
            ")";
    return Kind::Foreign;
  }
  // Our id but not our table: nothing this build can write to.
  Statement probe(db, "SELECT id, name, frame_time, real_time FROM events LIMIT 0");
  if (!probe.ok()) {
    error = "an event store this build cannot read: " + lastError(db);
    return Kind::Foreign;
  }
  return Kind::Ours;
}

// Opens an existing file without changing it and says what it is. Where SQLite cannot read a WAL
// file in place (a folder the game may not write, a full disk), a copy in memory is read instead.
// On Ours or Empty, *db is the connection (the caller closes it).
Kind inspectFile(const std::string& path, sqlite3** db, std::string& error) {
  *db = nullptr;
  // Told from its header where that is the whole story, so that a file of another program is not
  // even opened by SQLite, which would leave its WAL index beside it.
  const sqlite::Header header = sqlite::readHeader(path);
  if (!header.hasNewerLog) {
    if (header.kind == sqlite::Header::NotDatabase) {
      error = "not an event store of this game (not a database)";
      return Kind::Foreign;
    }
    if (header.kind == sqlite::Header::Database && header.appId != kApplicationId) {
      error = "not an event store of this game (" +
              (header.appId == 0 ? std::string("a database of another program")
                                 : "application id " + std::to_string(header.appId)) +
              ")";
      return Kind::Foreign;
    }
  }
  if (sqlite::open(path, SQLITE_OPEN_READONLY, db, error) != SQLITE_OK) return Kind::Unavailable;
  sqlite3_busy_timeout(*db, 2000);
  int failedRc = SQLITE_OK;
  Kind kind = inspect(*db, error, failedRc);
  if (kind == Kind::Unavailable && sqlite::isPlaceError(failedRc)) {
    sqlite3_close(*db);
    *db = nullptr;
    std::string why;
    if (sqlite::openCopy(path, db, why) != SQLITE_OK) {
      error += " (" + why + ")";
      return Kind::Unavailable;
    }
    kind = inspect(*db, error, failedRc);
  }
  if (kind != Kind::Ours && kind != Kind::Empty) {
    sqlite3_close(*db);
    *db = nullptr;
  }
  return kind;
}

// Opens (creating when needed) a store of ours; null with error on failure. A file that is not an
// event store of this game is refused before anything is written to it, so it stays byte for byte.
sqlite3* openStore(const std::string& path, std::string& error) {
  std::error_code ec;
  const bool exists =
      !path.empty() && std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  bool fresh = !exists;
  if (exists) {
    sqlite3* look = nullptr;
    Kind kind = inspectFile(path, &look, error);
    sqlite3_close(look);
    if (kind == Kind::Foreign || kind == Kind::Unavailable) return nullptr;
    fresh = kind == Kind::Empty;
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  int rc = path.empty() ? sqlite3_open_v2(":memory:", &db, flags, nullptr)
                        : sqlite::open(path, flags, &db, error);
  if (rc != SQLITE_OK) {
    if (path.empty()) error = lastError(db);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  bool ok = true;
  if (!path.empty() && sqlite3_db_readonly(db, "main") == 1) {
    ok = false;
    error = "the file cannot be written";
  }
  // WAL: a reader (the events tool) never blocks the writer; a crash loses nothing committed.
  ok = ok && (path.empty() || exec(db, "PRAGMA journal_mode=WAL", error)) &&
       exec(db, "PRAGMA synchronous=NORMAL", error);
  if (ok && fresh) {
    const std::string setup = std::string("BEGIN IMMEDIATE; ") + kCreateSchema +
                              "; PRAGMA application_id=" + std::to_string(kApplicationId) + "; COMMIT";
    ok = exec(db, setup.c_str(), error);
    if (!ok) {
      std::string ignored;
      exec(db, "ROLLBACK", ignored);
    }
  }
  if (!ok) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

const char* toString(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "available";
    case DependencyStatus::UnavailableDisabled: return "unavailable (disabled)";
    case DependencyStatus::UnavailableInvalid: return "unavailable (invalid)";
    case DependencyStatus::UnavailableMissing: return "unavailable (missing)";
    case DependencyStatus::UnavailablePermission: return "unavailable (permission)";
    case DependencyStatus::UnavailableUpdateRequired: return "unavailable (update required)";
    case DependencyStatus::UnavailableUpdating: return "unavailable (updating)";
    case DependencyStatus::UnavailableOther: break;
  }
  return "unavailable (other)";
}

Analytics::Analytics(AnalyticsConfig config)
    : config_(std::move(config)), collectionEnabled_(config_.collectionEnabled) {
  std::string error;
  db_ = openStore(config_.dbPath, error);
  persistent_ = db_ != nullptr && !config_.dbPath.empty();
  if (!db_) {
    reportStoreProblem("analytics: cannot use event store '" + config_.dbPath + "': " + error +
                       "; the file is left as it is and events are kept in memory only");
    db_ = openStore("", error);
  }
  checkThread_ = std::thread([this] { checkLoop(); });
  writer_ = std::thread([this] { writerLoop(); });
}

Analytics::~Analytics() { close(); }

void Analytics::setTimeSource(std::function<EventTime()> source) { timeSource_ = std::move(source); }

// ---- dependency check

void Analytics::checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  if (config_.checkStartFailure) throw std::runtime_error(*config_.checkStartFailure);
  {
    std::lock_guard lock(checkMutex_);
    if (checkStop_) return;
    checks_.push_back(std::move(continuation));
  }
  checkWake_.notify_all();
}

void Analytics::checkLoop() {
  std::unique_lock lock(checkMutex_);
  for (;;) {
    checkWake_.wait(lock, [&] { return checkStop_ || !checks_.empty(); });
    if (checkStop_) break;
    auto continuation = std::move(checks_.front());
    checks_.pop_front();
    checkRunning_ = true;
    lock.unlock();
    if (config_.checkDuration.count() > 0) std::this_thread::sleep_for(config_.checkDuration);
    std::string failure;
    if (continuation) {
      try {
        continuation(config_.dependencyResult);
      } catch (const std::exception& e) {
        failure = e.what();
      } catch (...) {
        failure = "unknown exception";
      }
    }
    lock.lock();
    checkRunning_ = false;
    if (!failure.empty()) {
      std::lock_guard queue(queueMutex_);
      writeErrors_.push_back("analytics: dependency continuation threw: " + failure);
    }
    checkIdle_.notify_all();
  }
  // Checks that never started are dropped: their continuations must not run after close.
  checks_.clear();
  checkRunning_ = false;
  checkIdle_.notify_all();
}

void Analytics::waitForDependencyChecks() {
  {
    std::unique_lock lock(checkMutex_);
    checkIdle_.wait(lock, [&] { return checkStop_ || (checks_.empty() && !checkRunning_); });
  }
  reportWriteErrors();
}

// ---- events

void Analytics::setCollectionEnabled(bool enabled) { collectionEnabled_.store(enabled); }

bool Analytics::isCollectionEnabled() const { return collectionEnabled_.load(); }

void Analytics::logEvent(std::string_view name) {
  if (!collectionEnabled_.load()) return;
  EventTime time = timeSource_ ? timeSource_() : EventTime{};
  {
    std::lock_guard lock(queueMutex_);
    if (writerStop_) return;
    queue_.push_back({std::string(name), time});
    ++queued_;
  }
  queueWake_.notify_one();
}

void Analytics::writerLoop() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    queueWake_.wait(lock, [&] { return writerStop_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping with nothing left to write
    std::vector<Pending> batch;
    batch.swap(queue_);
    lock.unlock();
    std::string error;
    bool ok;
    {
      std::lock_guard db(dbMutex_);
      ok = writeBatch(batch, error);
    }
    lock.lock();
    if (!ok)
      writeErrors_.push_back("analytics: could not store " + std::to_string(batch.size()) +
                             " events: " + error);
    written_ += batch.size();
    queueWritten_.notify_all();
  }
}

bool Analytics::writeBatch(const std::vector<Pending>& batch, std::string& error) {
  if (!db_) {
    error = "no event store";
    return false;
  }
  // One transaction for the whole batch: a commit per event would cost a disk sync each.
  if (!exec(db_, "BEGIN IMMEDIATE", error)) return false;
  Statement insert(db_, "INSERT INTO events(name, frame_time, real_time) VALUES(?1, ?2, ?3)");
  bool ok = insert.ok();
  for (size_t i = 0; ok && i < batch.size(); ++i) {
    const Pending& e = batch[i];
    sqlite3_stmt* s = insert.get();
    ok = sqlite3_bind_text(s, 1, e.name.data(), static_cast<int>(e.name.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK &&
         sqlite3_bind_double(s, 2, e.time.frameTime) == SQLITE_OK &&
         sqlite3_bind_double(s, 3, e.time.realTime) == SQLITE_OK && sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
  }
  if (ok && exec(db_, "COMMIT", error)) return true;
  if (error.empty()) error = lastError(db_);
  std::string ignored;
  exec(db_, "ROLLBACK", ignored);
  return false;
}

void Analytics::flush() {
  {
    std::unique_lock lock(queueMutex_);
    const uint64_t target = queued_;
    queueWritten_.wait(lock, [&] { return written_ >= target || writerStop_; });
  }
  reportWriteErrors();
}

void Analytics::reportWriteErrors() {
  std::vector<std::string> errors;
  {
    std::lock_guard lock(queueMutex_);
    errors.swap(writeErrors_);
  }
  for (auto& e : errors) Log::error(e);
}

std::vector<Event> Analytics::events(int64_t afterId) {
  flush();
  std::vector<Event> out;
  std::string error;
  std::lock_guard db(dbMutex_);
  if (db_ && !selectEvents(db_, out, error, afterId)) Log::error("analytics: cannot read events: " + error);
  return out;
}

void Analytics::close() {
  if (closed_) return;
  closed_ = true;
  {
    std::lock_guard lock(checkMutex_);
    checkStop_ = true;
  }
  checkWake_.notify_all();
  if (checkThread_.joinable()) checkThread_.join();
  // The writer drains the queue before it stops, so nothing logged before close is lost.
  {
    std::lock_guard lock(queueMutex_);
    writerStop_ = true;
  }
  queueWake_.notify_all();
  if (writer_.joinable()) writer_.join();
  reportWriteErrors();
  std::lock_guard db(dbMutex_);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// ---- reading a store from outside the game

std::optional<std::vector<Event>> readEvents(const std::string& path, std::string& error) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    error = "no event store at '" + path + "'";
    return std::nullopt;
  }
  sqlite3* db = nullptr;
  // Read-only: the tool must never create or change a store.
  std::string why;
  Kind kind = inspectFile(path, &db, why);
  if (kind == Kind::Unavailable) {
    error = "cannot open '" + path + "': " + why;
    return std::nullopt;
  }
  if (kind == Kind::Foreign) {
    error = "'" + path + "' is not an event store: " + why;
    return std::nullopt;
  }
  if (kind == Kind::Empty) {
    sqlite3_close(db);
    return std::vector<Event>{};
  }
  std::vector<Event> out;
  bool ok = selectEvents(db, out, why);
  sqlite3_close(db);
  if (!ok) {
    error = "'" + path + "' is not an event store: " + why;
    return std::nullopt;
  }
  return out;
}

}  // namespace fl::analytics
