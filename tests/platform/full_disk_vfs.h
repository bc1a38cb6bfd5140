/*
 * Copies the default VFS, replaces its xOpen and gives each opened file a method table that
 * forwards to the real file. Only xWrite, xTruncate and xFileControl add checks on the way. Build
 * the object before opening the connections it should affect and close them before it goes,
 * because each open file points back to it. Both settings are atomics read on every call, so they
 * can be changed while connections are in use on other threads.
 */
#pragma once
// A full or a slow disk on demand: an SQLite VFS laid over the default one, made the default while
// it lives, whose writes and file growth fail with SQLITE_FULL while setFull(true), and whose
// writes each take setWriteDelay() longer. Every connection opened meanwhile goes through it, the
// stores' own included. Header only, shared by the store tests.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace fl::test {

class FullDiskVfs {
 public:
  FullDiskVfs() {
    base_ = sqlite3_vfs_find(nullptr);
    // Entries not replaced below, such as deleting a file, still run the default VFS's own
    // functions.
    vfs_ = *base_;
    vfs_.zName = "fl-full-disk";
    // SQLite allocates this many bytes for each file, so the block must hold File and the real
    // file behind it.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &FullDiskVfs::open;
    vfs_.pNext = nullptr;
    // The 1 makes this the default, so connections that name no VFS use it.
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FullDiskVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering a VFS again is allowed and makes it the default once more.
    sqlite3_vfs_register(base_, 1);
  }
  // A copy's pAppData would still point to the original, and SQLite knows only the original's
  // vfs_.
  FullDiskVfs(const FullDiskVfs&) = delete;
  FullDiskVfs& operator=(const FullDiskVfs&) = delete;

  void setFull(bool full) { full_.store(full); }
  void setWriteDelay(std::chrono::microseconds delay) { delayUs_.store(delay.count()); }

 private:
  struct File {
    // Must stay first: SQLite's sqlite3_file pointer is cast to File, so both need the same
    // address.
    sqlite3_file base;
    FullDiskVfs* owner;
    sqlite3_file* real;  // follows this struct in the same allocation
  };

  static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* real(sqlite3_file* f) { return self(f)->real; }
  static bool full(sqlite3_file* f) { return self(f)->owner->full_.load(); }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* owner = static_cast<FullDiskVfs*>(vfs->pAppData);
    File* file = self(f);
    std::memset(file, 0, sizeof(File));
    file->owner = owner;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // The real VFS is passed its own structure, not vfs_, whose pAppData has been replaced.
    int rc = owner->base_->xOpen(owner->base_, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods) {
      // SQLite calls xClose on a file whose pMethods is set, even after a failed open. Null
      // prevents that.
      file->base.pMethods = nullptr;
      return rc;
    }
    // One table serves all files, as the lambdas capture nothing and find their file through the
    // argument.
    static const sqlite3_io_methods methods = makeMethods();
    file->base.pMethods = &methods;
    return SQLITE_OK;
  }

  static sqlite3_io_methods makeMethods() {
    sqlite3_io_methods m{};
    // Version 3 tells SQLite that the shared memory methods, which WAL uses, and the fetch methods
    // are present.
    m.iVersion = 3;
    m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
    m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      // The delay comes before the check for a full disk, so failing writes are slowed too.
      if (long long us = self(f)->owner->delayUs_.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
      return full(f) ? SQLITE_FULL : real(f)->pMethods->xWrite(real(f), b, n, o);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      sqlite3_int64 now = 0;
      real(f)->pMethods->xFileSize(real(f), &now);
      // Only growth fails. On a full disk an 8192-byte file can still be cut to 4096 but not
      // extended to 12288.
      return full(f) && size > now ? SQLITE_FULL : real(f)->pMethods->xTruncate(real(f), size);
    };
    m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); };
    m.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
    m.xFileControl = [](sqlite3_file* f, int op, void* a) {
      // Size hints would grow the file behind the check above.
      if (full(f) && (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE)) return SQLITE_FULL;
      return real(f)->pMethods->xFileControl(real(f), op, a);
    };
    m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    m.xShmMap = [](sqlite3_file* f, int pg, int sz, int extend, void volatile** p) {
      return real(f)->pMethods->xShmMap(real(f), pg, sz, extend, p);
    };
    m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
    m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
    return m;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  std::atomic<bool> full_{false};
  std::atomic<long long> delayUs_{0};
};

}  // namespace fl::test
