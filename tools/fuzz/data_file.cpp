/*
 * Keeps a temporary folder and an engine pointed at it for the whole process, each built on first
 * use. Building the engine calls contentDir(), so the folder exists first whichever is asked for.
 * writeInput truncates the file, so a shorter input keeps no bytes of a longer one before it.
 */
#include "data_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fl::fuzz {

namespace {
struct Folder {
  std::string path;
  Folder() {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string templ = (base / "fireline-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = buf.data();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& contentDir() {
  static Folder folder;
  return folder.path;
}

Engine& engine() {
  static Engine* e = [] {
    Engine::Options o;
    o.loadBuildTable = false;
    o.contentDir = contentDir();
    return new Engine(o);
  }();
  return *e;
}

void writeInput(const std::string& relativePath, const uint8_t* data, size_t size) {
  std::filesystem::path p = std::filesystem::path(contentDir()) / relativePath;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fl::fuzz
