/*
 * Opens SQLite files in place or as a read-only copy in memory, and inspects them with plain file
 * calls. Both ways of opening leave *db null unless they return SQLITE_OK, and put the reason in
 * why. readHeader tells what a path holds without involving SQLite, and isPlaceError sorts the
 * result codes of a failed open. A Leftovers has to be built before the step that may create
 * files, since removeNew compares against what existed at that moment.
 */
#include "platform/sqlite_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fl::sqlite {

namespace {

// A store bigger than this is nothing the game wrote; it is not copied into memory.
constexpr sqlite3_int64 kMaxCopyBytes = 256ll << 20;

}  // namespace

std::string fileName(const std::string& path) {
  if (path.starts_with('/')) return path;
  return "./" + path;
}

int open(const std::string& path, int flags, sqlite3** db, std::string& why) {
  *db = nullptr;
  flags &= ~SQLITE_OPEN_URI;
  int rc = sqlite3_open_v2(fileName(path).c_str(), db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the connection, so it is copied into why before the close. *db is
    // null when SQLite could not even allocate a connection, and closing null does nothing.
    why = *db ? sqlite3_errmsg(*db) : sqlite3_errstr(rc);
    sqlite3_close_v2(*db);
    *db = nullptr;
  }
  return rc;
}

int openCopy(const std::string& path, sqlite3** db, std::string& why) {
  *db = nullptr;
  std::error_code ec;
  if (std::filesystem::exists(path + "-wal", ec) && std::filesystem::file_size(path + "-wal", ec) > 0 &&
      !ec) {
    why = "its last changes are in a write-ahead log that cannot be read here";
    return SQLITE_CANTOPEN;
  }
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    why = std::strerror(errno);
    return SQLITE_CANTOPEN;
  }
  std::string bytes;
  char chunk[65536];
  size_t n;
  // The size is checked as the data arrives, so at most one chunk beyond the limit is held in
  // memory.
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    bytes.append(chunk, n);
    if (static_cast<sqlite3_int64>(bytes.size()) > kMaxCopyBytes) break;
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart, and
  // it must be asked before fclose.
  const bool readError = std::ferror(in) != 0;
  std::fclose(in);
  if (readError) {
    why = "read error";
    return SQLITE_IOERR;
  }
  if (static_cast<sqlite3_int64>(bytes.size()) > kMaxCopyBytes) {
    why = "too large to read into memory";
    return SQLITE_TOOBIG;
  }
  // The copy lives in memory, where a write-ahead log cannot be kept: mark it a plain rollback
  // database (header bytes 18 and 19). The file itself is not touched.
  if (bytes.size() >= 100 && std::memcmp(bytes.data(), "SQLite format 3", 16) == 0) {
    if (bytes[18] == 2) bytes[18] = 1;
    if (bytes[19] == 2) bytes[19] = 1;
  }

  sqlite3* mem = nullptr;
  int rc = sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    why = mem ? sqlite3_errmsg(mem) : sqlite3_errstr(rc);
    sqlite3_close_v2(mem);
    return rc;
  }
  const auto size = static_cast<sqlite3_int64>(bytes.size());
  // sqlite3_malloc64 returns null for a size of 0, which would pass for lack of memory, so an
  // empty file still gets one byte.
  auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size > 0 ? size : 1)));
  if (!buf) {
    sqlite3_close_v2(mem);
    why = "out of memory";
    return SQLITE_NOMEM;
  }
  std::memcpy(buf, bytes.data(), bytes.size());
  // FREEONCLOSE gives buf to SQLite, which frees it even when this call fails; freeing it in the
  // error branch would free it twice.
  rc = sqlite3_deserialize(mem, "main", buf, size, size,
                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  if (rc != SQLITE_OK) {
    why = sqlite3_errmsg(mem);
    sqlite3_close_v2(mem);
    return rc;
  }
  *db = mem;
  return SQLITE_OK;
}

Header readHeader(const std::string& path) {
  Header h;
  std::error_code ec;
  // On an error, such as no -wal at all, file_size returns the largest value, which is above 0;
  // the test of ec turns that into false.
  h.hasNewerLog = std::filesystem::file_size(path + "-wal", ec) > 0 && !ec;
  ec.clear();
  // The link itself is examined, so a dangling symlink is not Missing but fails to open and
  // becomes Unreadable.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return h;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    h.kind = Header::Unreadable;
    return h;
  }
  unsigned char bytes[100];
  size_t n = std::fread(bytes, 1, sizeof bytes, in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    h.kind = Header::Unreadable;
  } else if (n == 0) {
    h.kind = Header::Empty;
  } else if (n < sizeof bytes || std::memcmp(bytes, "SQLite format 3", 16) != 0) {
    h.kind = Header::NotDatabase;
  } else {
    h.kind = Header::Database;
    // The id is stored big-endian: bytes 0, 0, 1, 2 give 258. The first byte is made unsigned
    // because shifting 128 or more by 24 would overflow an int.
    h.appId = static_cast<int>((static_cast<unsigned>(bytes[68]) << 24) | (bytes[69] << 16) |
                               (bytes[70] << 8) | bytes[71]);
  }
  return h;
}

namespace {

// The order matches the indexes of Leftovers::existed_, and the empty suffix stands for the
// database file itself.
constexpr const char* kSideFiles[] = {"", "-wal", "-shm", "-journal"};

}  // namespace

Leftovers::Leftovers(std::string path) : path_(std::move(path)) {
  for (size_t n = 0; n < existed_.size(); ++n) {
    std::error_code ec;
    // A status that cannot be determined is not not_found, so such a file counts as existing and
    // removeNew leaves it alone.
    existed_[n] = std::filesystem::symlink_status(path_ + kSideFiles[n], ec).type() !=
                  std::filesystem::file_type::not_found;
  }
}

void Leftovers::removeNew() const {
  // Runs backwards so that the side files go before the database they belong to.
  for (size_t n = existed_.size(); n-- > 0;) {
    if (existed_[n]) continue;
    std::error_code ec;
    std::filesystem::remove(path_ + kSideFiles[n], ec);
  }
}

bool isPlaceError(int rc) {
  // The low byte is the primary code; extended codes add detail above it. SQLITE_IOERR_READ is
  // 266, and 266 & 0xff is 10, SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

}  // namespace fl::sqlite
