// Replays inputs through a fuzz target's entry point without the fuzzer: every file named, and
// every file inside each folder named, in name order. A crash, a sanitizer report or a trap fails
// the run, so the corpus of past findings stays fixed in every build.
//   replay_fuzz_KIND FILE|FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> inFolder;
      for (const auto& entry : fs::directory_iterator(p))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
          inFolder.push_back(entry.path());
      std::sort(inFolder.begin(), inFolder.end());
      inputs.insert(inputs.end(), inFolder.begin(), inFolder.end());
    } else if (fs::is_regular_file(p, ec)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      return 2;
    }
  }
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", p.string().c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  return 0;
}
