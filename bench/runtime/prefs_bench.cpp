// Cost of the preference store on the main thread: a read, a set, and a frame that changes 100
// keys and commits, on a file-backed store in a temporary folder. After the Google Benchmark runs,
// per-set latency percentiles over 100,000 sets (committing every 100, as frames would), the
// median frame, and the main thread's cost of the frame-end commit (handing 100 changed keys to
// the writer thread) against a commit that waits for SQLite, on the same frames, printed as the
// last lines for the comparison scripts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "platform/prefs.h"

namespace {

class TempStore {
 public:
  TempStore() : dir_("fl-prefs-bench") {
    if (!prefs.open(dir_.path + "/prefs.db")) std::abort();
  }
  ~TempStore() { prefs.close(); }
  fl::Prefs prefs;

 private:
  fl::bench::TempDir dir_;  // made first, removed last
};

// Keys shaped like the game's: families with an index, a few plain names.
std::vector<std::string> gameKeys(int n) {
  const char* families[] = {"LevelUnlocked", "LevelComplete", "SnowLevelUnlocked",
                            "SnowLevelComplete", "MarketLevelUnlocked", "ScoreLevel0"};
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back(families[i % 6] + std::to_string(i / 6));
  return keys;
}

void fill(fl::Prefs& p, const std::vector<std::string>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) p.setInt(keys[i], static_cast<int>(i));
  p.commit();
}

void BM_PrefsGetInt(benchmark::State& state) {
  TempStore store;
  const auto keys = gameKeys(1000);
  fill(store.prefs, keys);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.prefs.getInt(keys[i]));
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_PrefsGetInt);

void BM_PrefsSetInt(benchmark::State& state) {
  TempStore store;
  const auto keys = gameKeys(1000);
  fill(store.prefs, keys);
  size_t i = 0;
  int v = 0;
  for (auto _ : state) {
    store.prefs.setInt(keys[i], ++v);
    i = (i + 1) % keys.size();
    if (v % 100 == 0) {
      state.PauseTiming();
      store.prefs.commit();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PrefsSetInt);

void BM_PrefsFrame100Keys(benchmark::State& state) {
  TempStore store;
  const auto keys = gameKeys(1000);
  fill(store.prefs, keys);
  size_t i = 0;
  int v = 0;
  for (auto _ : state) {
    ++v;
    for (int k = 0; k < 100; ++k) {
      store.prefs.setInt(keys[i], v);
      i = (i + 1) % keys.size();
    }
    if (!store.prefs.commit()) state.SkipWithError("commit failed");
  }
}
BENCHMARK(BM_PrefsFrame100Keys)->Unit(benchmark::kMicrosecond);

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t idx = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(idx, v.size() - 1)];
}

void latencyReport() {
  using Clock = std::chrono::steady_clock;
  auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };

  // Sets: 2,000 keys of all three types, so the first pass also creates them.
  std::vector<double> sets;
  {
    TempStore store;
    const auto keys = gameKeys(2000);
    constexpr int kSets = 100000;
    sets.reserve(kSets);
    for (int n = 0; n < kSets; ++n) {
      const std::string& key = keys[static_cast<size_t>(n) % keys.size()];
      auto t0 = Clock::now();
      switch (n % 3) {
        case 0: store.prefs.setInt(key, n); break;
        case 1: store.prefs.setFloat(key, static_cast<float>(n) * 0.5f); break;
        case 2: store.prefs.setString(key, "value"); break;
      }
      sets.push_back(us(Clock::now() - t0));
      if (n % 100 == 99) store.prefs.commit();
    }
  }

  std::vector<double> frames;
  {
    TempStore store;
    const auto keys = gameKeys(1000);
    fill(store.prefs, keys);
    size_t i = 0;
    for (int f = 0; f < 2000; ++f) {
      auto t0 = Clock::now();
      for (int k = 0; k < 100; ++k) {
        store.prefs.setInt(keys[i], f);
        i = (i + 1) % keys.size();
      }
      store.prefs.commit();
      frames.push_back(us(Clock::now() - t0));
    }
  }

  // The frame-end commit: only the hand-over is timed; the rest of the frame, in which the writer
  // thread commits, is the wait for the store to be clean. The same frames committed at once for
  // the comparison, in alternating blocks.
  std::vector<double> handed, waited;
  {
    TempStore store;
    const auto keys = gameKeys(1000);
    fill(store.prefs, keys);
    size_t i = 0;
    for (int f = 0; f < 4000; ++f) {
      for (int k = 0; k < 100; ++k) {
        store.prefs.setInt(keys[i], f);
        i = (i + 1) % keys.size();
      }
      const bool atOnce = (f / 100) % 2 == 1;
      auto t0 = Clock::now();
      if (atOnce) {
        store.prefs.commit();
      } else {
        store.prefs.commitFrame();
      }
      (atOnce ? waited : handed).push_back(us(Clock::now() - t0));
      while (store.prefs.dirty()) std::this_thread::yield();
    }
  }

  std::printf("set latency over %zu sets: p50 %.3f us, p99 %.3f us, p99.9 %.3f us, max %.1f us\n",
              sets.size(), percentile(sets, 0.5), percentile(sets, 0.99), percentile(sets, 0.999),
              percentile(sets, 1.0));
  std::printf("frame of 100 keys over %zu frames: p50 %.1f us, p99 %.1f us, max %.1f us\n",
              frames.size(), percentile(frames, 0.5), percentile(frames, 0.99),
              percentile(frames, 1.0));
  std::printf("frame-end commit of 100 keys over %zu frames: p50 %.1f us, p99 %.1f us, max %.1f us;"
              " waiting for SQLite: p50 %.1f us, p99 %.1f us\n",
              handed.size(), percentile(handed, 0.5), percentile(handed, 0.99), percentile(handed, 1.0),
              percentile(waited, 0.5), percentile(waited, 0.99));
  std::printf("prefs_set_p99 value=%.3f us\n", percentile(sets, 0.99));
  std::printf("prefs_frame_100_keys value=%.1f us\n", percentile(frames, 0.5));
  std::printf("prefs_frame_commit_main_thread_p99 value=%.1f us\n", percentile(handed, 0.99));
  std::printf("prefs_frame_commit_vs_waiting_p99 ratio=%.3f\n", percentile(handed, 0.99) / percentile(waited, 0.99));
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, latencyReport); }
