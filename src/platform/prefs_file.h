#pragma once
// The preference store's file: reading a store without changing it, and the connection that
// writes changes to it. Used by Prefs only (see prefs.h for the format and the rules).
#include <string>
#include <vector>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fl::prefs_file {

// One change to write: a key's new value, or its deletion (live false).
struct Op {
  std::string key;
  Prefs::Type type = Prefs::Type::Int;
  bool live = true;
  int i = 0;
  float f = 0;
  std::string s;
};

// The changes of one or more frames, in order. Ops are reused from batch to batch (clear() keeps
// their strings' capacity), so handing a frame's changes over allocates nothing once warm.
struct Batch {
  bool clearAll = false;  // delete every key first
  std::vector<Op> ops;
  size_t size = 0;
  size_t frames = 0;  // how many frames' changes it holds

  bool empty() const { return !clearAll && size == 0; }
  void clear() {
    clearAll = false;
    size = 0;
    frames = 0;
  }
  Op& add() {
    if (size == ops.size()) ops.emplace_back();
    return ops[size++];
  }
  // Appends other's changes after this batch's own (other is the newer).
  void append(const Batch& other);
};

enum class Load {
  Ok,           // read (entries filled); empty tells a file with nothing in it yet
  Invalid,      // not a store of ours, or damaged: why says how
  Unavailable,  // could not be read now (locked, no permission, I/O): why says why
};

// Reads the store at path (which exists) through a read-only connection, or, where SQLite cannot
// even read in place, through a copy in memory. Never writes to the file or beside it.
Load load(const std::string& path, int busyTimeoutMs, std::vector<Prefs::Entry>& entries, bool& empty,
          std::string& why);

// Renames an invalid store to the first free name path.corrupt, path.corrupt.1, ... with its WAL.
bool moveAside(const std::string& path, std::string& aside, std::string& why);

// The writing connection.
class Writer {
 public:
  Writer() = default;
  ~Writer() { close(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Opens path for writing, making a new store when the file is missing or empty. Refuses (and
  // changes nothing) when the file is no longer a store of ours. False with why when the place
  // cannot be written now.
  bool open(const std::string& path, int busyTimeoutMs, std::string& why);
  bool isOpen() const { return db_ != nullptr; }
  // One transaction; on failure everything is rolled back and why says why.
  bool write(const Batch& batch, std::string& why);
  void setBusyTimeout(int milliseconds);
  void close();  // the last connection checkpoints the WAL into the file

 private:
  bool fail(std::string& why, const std::string& text = {});

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* eraseAll_ = nullptr;
};

}  // namespace fl::prefs_file
