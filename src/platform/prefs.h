#pragma once
// The preference store: everything the game remembers between runs, as flat keys holding a 32-bit
// int, a 32-bit float or a string.
//
// Reads and sets work on an in-memory table only; a set also records the key as changed. Reads
// never touch the file.
//
// Commits. At the end of every frame the engine calls commitFrame(), which hands the keys changed in
// the frame to the store's writer thread and returns: the main thread never waits on SQLite in a
// frame (the hand-over copies the changed keys under a short lock; see prefs_committer.h). The
// writer commits what it was handed in one transaction per turn. Pause, quit and scene loads call
// commit(), which hands over the changes and waits until the writer has committed everything.
//
// What a crash may lose: the keys changed in the frames whose changes are not committed yet, never
// a torn or damaged store (each turn is one transaction; a turn either is in the file whole or not
// at all, and frames go in in order). That is at most the frame being played and the
// 2 x Committer::kMaxQueuedFrames = 8 frames before it: the writer holds at most 4 frames in the
// turn it is writing and at most 4 more wait for it; a frame that would hand a fifth waits until
// the writer takes the waiting ones (only a stalled disk falls that far behind; the normal turn
// takes well under a frame). Everything before the last commit() is never lost. While saving fails
// (see below) nothing is saved and the changes since the failure are what a crash loses.
//
// On disk (one table; statements only ever bind keys and values as parameters):
//
//   prefs(key TEXT PRIMARY KEY, type INTEGER, value)   type: 0 int, 1 float, 2 string
//
// Ints are stored as INTEGER, strings as TEXT (any bytes, embedded NULs included), floats as the
// INTEGER of their 32-bit pattern, so -0.0, NaN payloads and denormals come back bit for bit (a REAL
// column would store -0.0 as 0 and turn NaN into NULL). The file carries its own application id,
// which is how a file of ours is told from a foreign SQLite file.
//
// Durability: journal_mode=WAL with synchronous=NORMAL. A commit returns once its frames are
// written to the WAL file, so they sit in the operating system and survive the game process being
// killed at any moment after commit() returns; the WAL is only flushed to the device at checkpoints.
// What NORMAL gives up is the last commits before a power cut or kernel crash, never the integrity
// of the file. FULL would flush the device on every commit: milliseconds of main-thread time per
// frame on phone storage, for a case that a phone (which shuts down cleanly on low battery) hardly
// meets. close() checkpoints, so a clean quit leaves everything on the device.
//
// A store that can be read but not written (its folder belongs to someone else, the disk is full)
// is still the player's progress: it is read, the game plays with it, one report says that changes
// cannot be saved, and the changes are kept and saved as soon as the file can be written again
// (retried about once a second at frame ends, and at once on every direct commit).
//
// Problems with the file (moved aside, cannot be saved, cannot be opened) are reported through
// reportStoreProblem (store_report.h): an error in the engine log and one line on stderr.
//
// Threads: the main thread only, like every other caller of the store; the writer thread is the
// store's own and touches nothing but the file and the batches handed to it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fl {

namespace prefs_file {
class Committer;
struct Batch;
}  // namespace prefs_file

class Prefs {
 public:
  enum class Type { Int, Float, String };
  struct Entry {
    std::string key;
    Type type;
    int i = 0;
    float f = 0;
    std::string s;
  };
  enum class OpenMode {
    ReadWrite,  // creates the file if needed; a file that is not a store is moved aside
    ReadOnly,   // for inspection: the file must exist and be a store, and is never changed
  };

  Prefs();
  ~Prefs();  // commits pending writes and closes
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // Opens (creating if needed) the store at path; "" means memory only. Whatever was open before is
  // committed and closed first. path is always a plain file name (see sqlite_file.h).
  //  - A file that is not a valid store is renamed aside (path + ".corrupt", or ".corrupt.1",
  //    ".corrupt.2", ... never overwriting an earlier one; its WAL goes with it), reported naming
  //    both paths, and a new empty store is made at path.
  //  - A valid store that cannot be written now is read and kept open for saving later:
  //    open returns true, canSave() is false until a commit gets through.
  //  - Returns false when the store cannot be used even so (it cannot be read: held busy by another
  //    process, no permission to read; or a new store cannot be created): the store then works in
  //    memory only and path() is "".
  // In ReadOnly mode nothing is created or moved: an invalid or missing file is reported and open
  // returns false.
  bool open(const std::string& path, OpenMode mode = OpenMode::ReadWrite);
  void close();  // commits, checkpoints and closes; the store is then empty and memory only
  const std::string& path() const { return path_; }
  bool readOnly() const { return readOnly_; }
  // True when changes reach the file: false for memory only, ReadOnly mode, and a store that
  // cannot be written at the moment.
  bool canSave() const;

  // A missing key, or a key written with another type, reads as the default.
  int getInt(std::string_view key, int def = 0) const;
  float getFloat(std::string_view key, float def = 0.0f) const;
  std::string getString(std::string_view key, std::string_view def = {}) const;

  // A set replaces the key's value and its type. Setting the value a key already holds changes
  // nothing (and leaves nothing to commit).
  void setInt(std::string_view key, int v);
  void setFloat(std::string_view key, float v);
  void setString(std::string_view key, std::string_view v);

  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();
  // Something changed that is not in the file yet (also while the writer thread has it).
  bool dirty() const;

  // Writes every change since the last commit in one transaction; a no-op when nothing changed.
  // On failure (I/O error, a full disk, database held busy past the busy time-out, a store that
  // cannot be written, read-only mode) it returns false and keeps the changes pending, so the next
  // commit retries them. A failure is reported once when it starts and logged once when commits
  // work again, not every frame.
  bool commit();
  // The engine's commit at the end of a frame: hands the changes to the writer thread without
  // waiting for SQLite. While saving fails the writer retries about once a second. Returns false
  // while saving fails.
  bool commitFrame();
  // Forgets which changes are not committed yet (their values stay in memory), so that nothing
  // more is written. For a tool that gives up on a change it could not save.
  void discardUncommitted();

  std::vector<Entry> entries() const;  // sorted by key (bytewise)
  size_t size() const;                 // number of keys

  // How long a commit waits for a database that another connection holds locked.
  void setBusyTimeout(int milliseconds);

 private:
  struct Slot {
    Type type = Type::Int;
    bool live = false;     // false: deleted, kept until the deletion is committed
    bool pending = false;  // listed in pending_
    int i = 0;
    float f = 0;
    std::string s;
  };
  // Transparent hash so that reads and sets look up a string_view without building a string.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const noexcept { return std::hash<std::string_view>{}(k); }
  };
  using Table = std::unordered_map<std::string, Slot, KeyHash, std::equal_to<>>;

  const Slot* find(std::string_view key, Type type) const;
  const Slot* findLive(std::string_view key) const;
  Slot& slotForWrite(std::string_view key);
  void markPending(Table::value_type& node);
  void forgetPending();
  void appendPending(prefs_file::Batch& batch) const;
  void handPending();
  void deliverNews();
  void adopt(std::vector<Entry>& entries);
  bool openExisting(const std::string& path);
  bool openNew(const std::string& path);

  Table table_;
  // Nodes of table_ changed since the last commit (node addresses are stable in an unordered_map).
  std::vector<Table::value_type*> pending_;
  bool clearAll_ = false;  // deleteAll() since the last commit
  std::string path_;
  bool readOnly_ = false;
  bool reportedFailing_ = false;  // saving fails and that was reported
  int busyTimeoutMs_ = 1000;

  std::unique_ptr<prefs_file::Committer> committer_;  // the writer thread, while a file is open
};

const char* toString(Prefs::Type type);  // "int", "float", "string"

// The shortest text that reads back as exactly this float ("0.1", "1e-45", "-0", "inf", "nan").
std::string formatFloat(float v);

// fireline prefs --prefs PATH list | get KEY | set KEY int|float|string VALUE | delete KEY
//   list    one key a line: key TAB type TAB value, sorted by key; keys and values are escaped as
//           printable() does (platform/printable.h), so each key stays on one line
//   get     the value alone, exactly as stored; exit 1 when the key is missing
//   set     exit 2 without touching the file when the type is unknown or the value does not parse
//   delete  exit 1 when the key is missing
// Bad usage exits 2; a file that is not a store (or cannot be written) exits 1 and is left as it
// is: a set or delete that fails leaves the file system as it was (a store file it had to create
// is removed again). A store that can be read but not written is listed and read as usual.
// Messages go to err.
int prefsToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fl
