#pragma once
// How the game opens its SQLite files (the preference store, the event store and the tools that
// read them). One rule for every path: it names a plain file. SQLite would otherwise read
// "file:..." as a URI with options (mode=memory, vfs=...) and ":memory:" or "" as no file at all,
// so a relative name is given to it as "./name"; an absolute one cannot be mistaken. The URI flag
// is never passed.
#include <array>
#include <string>

struct sqlite3;

namespace fl::sqlite {

// The name to hand to sqlite3_open_v2 for path.
std::string fileName(const std::string& path);

// sqlite3_open_v2(fileName(path), db, flags) with URI handling off. On failure *db is closed and
// null, and why says what went wrong. Returns the SQLite result code.
int open(const std::string& path, int flags, sqlite3** db, std::string& why);

// Reads a database that cannot be opened in place (a WAL store in a folder the game may not write,
// or on a full disk, where SQLite cannot make the WAL index it needs even to read): copies the
// file into a private read-only memory database. Only a file whose last changes are all in the
// file itself qualifies; one with a non-empty -wal beside it is refused (its last commits would be
// missed). Returns the SQLite result code; on failure *db is null and why says why.
int openCopy(const std::string& path, sqlite3** db, std::string& why);

// What the first bytes of a file say, read without SQLite (which would make its WAL index beside
// the file even to read it). appId is the header's application id; a WAL beside the file may hold
// a newer header, which hasNewerLog tells.
struct Header {
  enum Kind { Missing, Empty, Database, NotDatabase, Unreadable } kind = Missing;
  int appId = 0;
  bool hasNewerLog = false;  // a non-empty -wal beside it
};
Header readHeader(const std::string& path);

// Remembers which of a database's files (the file, its -wal, -shm and -journal) exist, so that a
// step that fails can take away what it made and leave the folder as it found it.
class Leftovers {
 public:
  explicit Leftovers(std::string path);
  void removeNew() const;  // removes the files that did not exist when this was made

 private:
  std::string path_;
  std::array<bool, 4> existed_{};
};

// True for the result codes that mean "the place cannot be used right now" (permissions, a full
// disk, I/O errors, a read-only file system), as opposed to a file that is not a database.
bool isPlaceError(int rc);

}  // namespace fl::sqlite
