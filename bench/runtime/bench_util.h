#pragma once
// Side-by-side timing for comparisons in one process: the two bodies run interleaved, round after
// round, and the ratio of their medians is reported, so a noisy shared machine hurts both alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

}  // namespace fl::bench
