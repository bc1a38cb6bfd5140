#include "platform/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/log.h"

namespace fl {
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

bool isInvalidFile(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace

const char* toString(Prefs::Type type) {
  switch (type) {
    case Prefs::Type::Int: return "int";
    case Prefs::Type::Float: return "float";
    case Prefs::Type::String: return "string";
  }
  return "?";
}

std::string formatFloat(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

Prefs::Prefs() = default;

Prefs::~Prefs() { close(); }

// ---- memory side

const Prefs::Slot* Prefs::find(std::string_view key, Type type) const {
  auto it = table_.find(key);
  if (it == table_.end() || !it->second.live || it->second.type != type) return nullptr;
  return &it->second;
}

int Prefs::getInt(std::string_view key, int def) const {
  const Slot* s = find(key, Type::Int);
  return s ? s->i : def;
}

float Prefs::getFloat(std::string_view key, float def) const {
  const Slot* s = find(key, Type::Float);
  return s ? s->f : def;
}

std::string Prefs::getString(std::string_view key, std::string_view def) const {
  const Slot* s = find(key, Type::String);
  return s ? s->s : std::string(def);
}

bool Prefs::hasKey(std::string_view key) const { return findLive(key) != nullptr; }

size_t Prefs::size() const {
  return static_cast<size_t>(
      std::count_if(table_.begin(), table_.end(), [](const auto& kv) { return kv.second.live; }));
}

void Prefs::markPending(Table::value_type& node) {
  if (node.second.pending) return;
  node.second.pending = true;
  pending_.push_back(&node);
}

Prefs::Slot& Prefs::slotForWrite(std::string_view key) {
  auto it = table_.find(key);
  if (it == table_.end()) it = table_.emplace(std::string(key), Slot{}).first;
  markPending(*it);
  it->second.live = true;
  return it->second;
}

// Scripts often write the value a key already holds (a slider's value every frame); such a set
// changes nothing and must not cost a commit.
const Prefs::Slot* Prefs::findLive(std::string_view key) const {
  auto it = table_.find(key);
  return it != table_.end() && it->second.live ? &it->second : nullptr;
}

void Prefs::setInt(std::string_view key, int v) {
  if (const Slot* cur = findLive(key); cur && cur->type == Type::Int && cur->i == v) return;
  Slot& s = slotForWrite(key);
  s.type = Type::Int;
  s.i = v;
  s.s.clear();
}

void Prefs::setFloat(std::string_view key, float v) {
  if (const Slot* cur = findLive(key);
      cur && cur->type == Type::Float && std::bit_cast<uint32_t>(cur->f) == std::bit_cast<uint32_t>(v)) {
    return;
  }
  Slot& s = slotForWrite(key);
  s.type = Type::Float;
  s.f = v;
  s.s.clear();
}

void Prefs::setString(std::string_view key, std::string_view v) {
  if (const Slot* cur = findLive(key); cur && cur->type == Type::String && cur->s == v) return;
  Slot& s = slotForWrite(key);
  s.type = Type::String;
  s.s.assign(v.data(), v.size());
}

void Prefs::deleteKey(std::string_view key) {
  auto it = table_.find(key);
  if (it == table_.end() || !it->second.live) return;
  // Keep the node as a tombstone until the deletion is committed.
  it->second.live = false;
  it->second.s.clear();
  markPending(*it);
}

void Prefs::deleteAll() {
  table_.clear();
  pending_.clear();
  clearAll_ = true;
}

std::vector<Prefs::Entry> Prefs::entries() const {
  std::vector<Entry> out;
  out.reserve(table_.size());
  for (const auto& [key, slot] : table_) {
    if (!slot.live) continue;
    Entry e{key, slot.type};
    e.i = slot.i;
    e.f = slot.f;
    e.s = slot.s;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

void Prefs::forgetPending() {
  for (auto* node : pending_) {
    if (node->second.live) {
      node->second.pending = false;
    } else {
      table_.erase(table_.find(node->first));
    }
  }
  pending_.clear();
  clearAll_ = false;
}

void Prefs::setBusyTimeout(int milliseconds) {
  busyTimeoutMs_ = milliseconds;
  if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

// ---- file side

namespace {

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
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

}  // namespace

bool Prefs::open(const std::string& path, OpenMode mode) {
  close();
  if (path.empty()) return true;
  const bool ro = mode == OpenMode::ReadOnly;

  std::string why;
  bool invalid = false;
  if (openFile(path, ro, why, invalid)) return true;

  if (!invalid || ro) {
    if (invalid) {
      Log::error("Preference store " + path + " is not a valid store (" + why + ")");
    } else {
      Log::error("Preference store " + path + " could not be opened (" + why +
                 "); preferences are kept in memory only");
    }
    return false;
  }

  std::string aside;
  std::string moveWhy;
  if (!moveAside(path, aside, moveWhy)) {
    Log::error("Preference store " + path + " is not a valid store (" + why +
               ") and could not be moved aside (" + moveWhy +
               "); preferences are kept in memory only");
    return false;
  }
  Log::error("Preference store " + path + " is not a valid store (" + why + "); moved it to " +
             aside + " and started an empty store");
  if (openFile(path, false, why, invalid)) return true;
  Log::error("Preference store " + path + " could not be created (" + why +
             "); preferences are kept in memory only");
  return false;
}

// Opening is done in two steps. An existing file is first inspected through a read-only
// connection, which never writes to it (a read-write connection would fold another program's WAL
// into its file on closing); only a file found to be a store, or a new file, is then opened for
// writing.
bool Prefs::openFile(const std::string& path, bool ro, std::string& why, bool& invalid) {
  invalid = false;
  // A name starting with "file:" would be taken as a URI with options; keep it a plain file name.
  const std::string name = path.starts_with("file:") ? "./" + path : path;
  int rc = SQLITE_OK;
  bool checking = true;  // failures while checking mean the file is not a store
  auto fail = [&](int code, std::string text = {}) {
    // code SQLITE_OK: a check of ours found the fault
    invalid = isInvalidFile(code) || (checking && code == SQLITE_OK);
    why = !text.empty() ? text : db_ ? std::string(sqlite3_errmsg(db_)) : sqlite3_errstr(code);
    closeDb();
    table_.clear();
    return false;
  };

  std::error_code ec;
  const bool exists =
      std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  bool fresh = !exists;
  if (exists) {
    rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);

    int appId = 0;
    int version = 0;
    int objects = 0;
    if ((rc = queryInt(db_, "PRAGMA application_id", appId)) != SQLITE_OK) return fail(rc);
    if ((rc = queryInt(db_, "PRAGMA user_version", version)) != SQLITE_OK) return fail(rc);
    if ((rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects)) != SQLITE_OK) {
      return fail(rc);
    }
    {
      Stmt check;
      rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check.s, nullptr);
      if (rc != SQLITE_OK) return fail(rc);
      rc = sqlite3_step(check.s);
      if (rc != SQLITE_ROW) return fail(rc);
      std::string_view verdict = columnText(check.s, 0);
      if (verdict != "ok") return fail(SQLITE_OK, "damaged: " + std::string(verdict));
    }

    fresh = appId == 0 && objects == 0;  // an empty file
    if (!fresh) {
      if (appId != kApplicationId) {
        return fail(SQLITE_OK, appId == 0 ? "a database of another program"
                                          : "a database of another program, application id " +
                                                std::to_string(appId));
      }
      if (version < 1 || version > kSchemaVersion) {
        return fail(SQLITE_OK, "unknown store version " + std::to_string(version));
      }
      Stmt load;
      rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &load.s, nullptr);
      if (rc != SQLITE_OK) {
        // Our id but not our table: not something this build can read.
        std::string text = sqlite3_errmsg(db_);
        return fail(isInvalidFile(rc) ? rc : SQLITE_OK, "unreadable table: " + text);
      }
      while ((rc = sqlite3_step(load.s)) == SQLITE_ROW) {
        std::string_view key = columnText(load.s, 0);
        int type = sqlite3_column_int(load.s, 1);
        int valueType = sqlite3_column_type(load.s, 2);
        sqlite3_int64 n = sqlite3_column_int64(load.s, 2);
        Slot slot;
        slot.live = true;
        bool ok = sqlite3_column_type(load.s, 0) == SQLITE_TEXT;
        if (ok && type == typeCode(Type::Int)) {
          ok = valueType == SQLITE_INTEGER && n >= INT32_MIN && n <= INT32_MAX;
          slot.type = Type::Int;
          slot.i = static_cast<int>(n);
        } else if (ok && type == typeCode(Type::Float)) {
          ok = valueType == SQLITE_INTEGER && n >= 0 && n <= UINT32_MAX;
          slot.type = Type::Float;
          slot.f = std::bit_cast<float>(static_cast<uint32_t>(n));
        } else if (ok && type == typeCode(Type::String)) {
          ok = valueType == SQLITE_TEXT;
          slot.type = Type::String;
          if (ok) slot.s = std::string(columnText(load.s, 2));
        } else {
          ok = false;
        }
        if (!ok) {
          // One odd row is no reason to give up the rest of the player's progress.
          Log::warning("Preference store " + path + ": skipped unreadable entry \"" +
                       std::string(key) + "\"");
          continue;
        }
        table_.insert_or_assign(std::string(key), std::move(slot));
      }
      if (rc != SQLITE_DONE) return fail(rc);
    }
    if (ro) {
      path_ = path;
      readOnly_ = true;
      return true;
    }
    closeDb();
  } else if (ro) {
    return fail(SQLITE_CANTOPEN, "no such file");
  }
  checking = false;

  rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  {
    Stmt wal;
    rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &wal.s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(wal.s);
    if (rc != SQLITE_ROW) return fail(rc);
    if (columnText(wal.s, 0) != "wal") {
      Log::warning("Preference store " + path + " cannot use a write-ahead log here (mode " +
                   std::string(columnText(wal.s, 0)) + ")");
    }
  }
  if ((rc = exec(db_, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
  if (fresh) {
    std::string setup = std::string("BEGIN IMMEDIATE; ") + kCreateSql +
                        "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                        "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
    if ((rc = exec(db_, setup.c_str())) != SQLITE_OK) {
      std::string text = sqlite3_errmsg(db_);
      exec(db_, "ROLLBACK");
      return fail(rc, text);
    }
  }

  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&begin_, "BEGIN IMMEDIATE"},
      {&commitStmt_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
      {&upsert_,
       "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&erase_, "DELETE FROM prefs WHERE key = ?1"},
      {&eraseAll_, "DELETE FROM prefs"},
  };
  for (auto& st : statements) {
    rc = sqlite3_prepare_v3(db_, st.sql, -1, SQLITE_PREPARE_PERSISTENT, st.stmt, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
  }

  path_ = path;
  readOnly_ = false;
  return true;
}

bool Prefs::writePending() {
  auto stepDone = [](sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
  };
  auto bindText = [](sqlite3_stmt* s, int col, const std::string& text) {
    return sqlite3_bind_text64(s, col, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  };

  if (!stepDone(begin_)) return false;
  bool ok = true;
  if (clearAll_) ok = stepDone(eraseAll_);
  for (auto* node : pending_) {
    if (!ok) break;
    const Slot& slot = node->second;
    if (!slot.live) {
      ok = bindText(erase_, 1, node->first) == SQLITE_OK && stepDone(erase_);
      sqlite3_clear_bindings(erase_);
      continue;
    }
    int rc = bindText(upsert_, 1, node->first);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 2, typeCode(slot.type));
    if (rc == SQLITE_OK) {
      switch (slot.type) {
        case Type::Int: rc = sqlite3_bind_int64(upsert_, 3, slot.i); break;
        case Type::Float:
          rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<uint32_t>(slot.f));
          break;
        case Type::String: rc = bindText(upsert_, 3, slot.s); break;
      }
    }
    ok = rc == SQLITE_OK && stepDone(upsert_);
    sqlite3_clear_bindings(upsert_);
  }
  if (ok) ok = stepDone(commitStmt_);
  return ok;
}

bool Prefs::commit() {
  if (!dirty()) return true;
  if (!db_) {
    forgetPending();  // memory only: nothing more to do
    return true;
  }
  std::string error;
  if (readOnly_) {
    error = "the store was opened read-only";
  } else if (!writePending()) {
    error = sqlite3_errmsg(db_);
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_step(rollback_);
      sqlite3_reset(rollback_);
    }
  }
  if (!error.empty()) {
    if (!failing_) {
      Log::error("Preference store " + path_ + ": saving failed (" + error + "); " +
                 std::to_string(pending_.size() + (clearAll_ ? 1 : 0)) +
                 " changes are kept and retried");
      failing_ = true;
    }
    return false;
  }
  if (failing_) {
    Log::info("Preference store " + path_ + ": saving works again");
    failing_ = false;
  }
  forgetPending();
  return true;
}

void Prefs::closeDb() {
  for (sqlite3_stmt** s : {&begin_, &commitStmt_, &rollback_, &upsert_, &erase_, &eraseAll_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  // close_v2: a statement still held by a caller on its way out is finalized after, not leaked.
  // The last connection to a store checkpoints the WAL into the file.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Prefs::close() {
  if (db_ && dirty() && !commit()) {
    Log::error("Preference store " + path_ + " closed with " +
               std::to_string(pending_.size() + (clearAll_ ? 1 : 0)) + " unsaved changes");
  }
  closeDb();
  table_.clear();
  pending_.clear();
  clearAll_ = false;
  path_.clear();
  readOnly_ = false;
  failing_ = false;
}

// ---- the command-line tool

namespace {

constexpr const char* kUsage =
    "usage: fireline prefs --prefs PATH list\n"
    "       fireline prefs --prefs PATH get KEY\n"
    "       fireline prefs --prefs PATH set KEY int|float|string VALUE\n"
    "       fireline prefs --prefs PATH delete KEY\n"
    "Put -- before a key or value that starts with --.\n";

template <class T>
bool parseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

std::string formatValue(const Prefs::Entry& e) {
  switch (e.type) {
    case Prefs::Type::Int: return std::to_string(e.i);
    case Prefs::Type::Float: return formatFloat(e.f);
    case Prefs::Type::String: return e.s;
  }
  return {};
}

// Shows the engine log's lines (why a file cannot be read, for example) on the tool's err.
class LogToStream {
 public:
  explicit LogToStream(std::ostream& err)
      : id_(Log::addSink([&err](const LogLine& l) { err << l.text << '\n'; })) {}
  ~LogToStream() { Log::removeSink(id_); }
  LogToStream(const LogToStream&) = delete;
  LogToStream& operator=(const LogToStream&) = delete;

 private:
  int id_;
};

}  // namespace

int prefsToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string path;
  bool havePath = false;
  std::vector<std::string> words;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsDone || !a.starts_with("--")) {
      words.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--help") {
      out << kUsage;
      return 0;
    } else if (a == "--prefs") {
      if (i + 1 >= args.size()) {
        err << "fireline prefs: --prefs needs a path\n" << kUsage;
        return 2;
      }
      path = args[++i];
      havePath = true;
    } else if (a.starts_with("--prefs=")) {
      path = a.substr(8);
      havePath = true;
    } else {
      err << "fireline prefs: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (!havePath || path.empty()) {
    err << "fireline prefs: --prefs PATH is required\n" << kUsage;
    return 2;
  }
  if (words.empty()) {
    err << "fireline prefs: no command given\n" << kUsage;
    return 2;
  }
  const std::string& cmd = words[0];
  const size_t wanted = cmd == "list"                      ? 1
                        : (cmd == "get" || cmd == "delete") ? 2
                        : cmd == "set"                      ? 4
                                                            : 0;
  if (wanted == 0) {
    err << "fireline prefs: unknown command " << cmd << "\n" << kUsage;
    return 2;
  }
  if (words.size() != wanted) {
    err << "fireline prefs: wrong number of arguments for " << cmd << "\n" << kUsage;
    return 2;
  }

  // Check the value before touching the file.
  Prefs::Type type = Prefs::Type::Int;
  int intValue = 0;
  float floatValue = 0;
  if (cmd == "set") {
    const std::string& typeName = words[2];
    const std::string& value = words[3];
    if (typeName == "int") {
      if (!parseNumber(value, intValue)) {
        err << "fireline prefs: \"" << value << "\" is not a 32-bit integer\n";
        return 2;
      }
    } else if (typeName == "float") {
      type = Prefs::Type::Float;
      if (!parseNumber(value, floatValue)) {
        err << "fireline prefs: \"" << value << "\" is not a 32-bit float\n";
        return 2;
      }
    } else if (typeName == "string") {
      type = Prefs::Type::String;
    } else {
      err << "fireline prefs: unknown type " << typeName << " (int, float or string)\n";
      return 2;
    }
  }

  LogToStream logToErr(err);
  std::error_code ec;
  const bool exists =
      std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  Prefs prefs;
  // An existing file is first opened read-only: the tool never moves aside or rewrites a file that
  // is not a store, unlike the game, which must go on.
  if (exists && !prefs.open(path, Prefs::OpenMode::ReadOnly)) {
    err << "fireline prefs: cannot read " << path << "; the file is left as it is\n";
    return 1;
  }

  if (cmd == "list") {
    for (const auto& e : prefs.entries()) {
      out << e.key << '\t' << toString(e.type) << '\t' << formatValue(e) << '\n';
    }
    return 0;
  }
  const std::string& key = words[1];
  if (cmd == "get" || cmd == "delete") {
    if (!prefs.hasKey(key)) {
      err << "fireline prefs: no key \"" << key << "\" in " << path << "\n";
      return 1;
    }
    if (cmd == "get") {
      for (const auto& e : prefs.entries()) {
        if (e.key == key) out << formatValue(e) << '\n';
      }
      return 0;
    }
  }

  prefs.close();
  if (!prefs.open(path)) {
    err << "fireline prefs: cannot write " << path << "\n";
    return 1;
  }
  if (cmd == "delete") {
    prefs.deleteKey(key);
  } else if (type == Prefs::Type::Int) {
    prefs.setInt(key, intValue);
  } else if (type == Prefs::Type::Float) {
    prefs.setFloat(key, floatValue);
  } else {
    prefs.setString(key, words[3]);
  }
  if (!prefs.commit()) {
    err << "fireline prefs: saving to " << path << " failed\n";
    return 1;
  }
  prefs.close();
  return 0;
}

}  // namespace fl
