#pragma once
// What every benchmark program shares: side-by-side timing for comparisons in one process, a
// scratch folder, and the program's main (Google Benchmark runs first, then the program's own
// report, whose last lines are the `NAME ratio=X` / `NAME value=X unit` lines scripts read).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fl::bench {

inline double seconds(const std::function<void()>& body) {
  auto t0 = std::chrono::steady_clock::now();
  body();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Comparison {
  double ours;    // median seconds per round
  double theirs;
  double ratio() const { return theirs > 0 ? ours / theirs : 0; }
};

// The two bodies run interleaved, round after round, with the order swapped every round, and the
// ratio of their medians is reported, so a noisy shared machine hurts both alike.
inline Comparison compare(int rounds, const std::function<void()>& ours, const std::function<void()>& reference) {
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      a.push_back(seconds(ours));
      b.push_back(seconds(reference));
    } else {
      b.push_back(seconds(reference));
      a.push_back(seconds(ours));
    }
  }
  return {median(a), median(b)};
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// Google Benchmark's own runs (filtered and repeated as its flags say), then the report.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& report) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}

}  // namespace fl::bench
