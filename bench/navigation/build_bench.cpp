// Navmesh build of the 100 x 100 arena with 200 boxes: a cold build (rasterised with Recast) and a
// cached one (the same input read back from the cache file). Medians over several runs, printed
// last for the comparison scripts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "arena.h"

namespace {

namespace fs = std::filesystem;

using fl::bench::median;
using fl::bench::TempDir;

void BM_NavmeshBuildCold(benchmark::State& state) {
  const fl::NavGeometry g = flbench::arena();
  for (auto _ : state) {
    // With no options passed there is no cache directory to read from, so each iteration
    // rasterises the whole arena.
    auto m = fl::NavMesh::build(g, fl::NavBuildSettings{});
    if (!m) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_NavmeshBuildCold)->Unit(benchmark::kMillisecond);

void BM_NavmeshBuildCached(benchmark::State& state) {
  const fl::NavGeometry g = flbench::arena();
  TempDir dir("fl-nav-bench");
  const fl::NavBuildOptions opts{dir.path, "arena"};
  // This untimed build leaves the cache file behind, so the first timed iteration already finds
  // one to load.
  fl::NavMesh::build(g, fl::NavBuildSettings{}, opts);
  for (auto _ : state) {
    fl::NavBuildReport r;
    auto m = fl::NavMesh::build(g, fl::NavBuildSettings{}, opts, &r);
    // A cache miss would still return a valid mesh, so the report's flag is what keeps a full
    // rebuild from being timed as a load.
    if (!m || !r.fromCache) state.SkipWithError("not loaded from the cache");
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_NavmeshBuildCached)->Unit(benchmark::kMillisecond);


void report() {
  const fl::NavGeometry g = flbench::arena();
  TempDir dir("fl-nav-bench");
  const fl::NavBuildOptions opts{dir.path, "arena"};
  std::vector<double> cold, cached;
  fl::NavBuildReport r;
  for (int i = 0; i < 7; ++i) {
    // The time comes from the build's own report, so making the arena and freeing the returned
    // mesh stay out of it.
    fl::NavMesh::build(g, fl::NavBuildSettings{}, {}, &r);
    cold.push_back(r.milliseconds);
  }
  // Copied now because the cached builds below write into the same report.
  const int tiles = r.tiles, polys = r.polygons;
  // Fills the cache; its time is not recorded, since this build has to rasterise.
  fl::NavMesh::build(g, fl::NavBuildSettings{}, opts, &r);
  for (int i = 0; i < 15; ++i) {
    fl::NavMesh::build(g, fl::NavBuildSettings{}, opts, &r);
    // One silent rebuild among the samples would skew the cached median, so the program stops
    // instead.
    if (!r.fromCache) std::abort();
    cached.push_back(r.milliseconds);
  }
  // Selects the file_size overload that doesn't throw: on failure it returns the largest
  // uintmax_t, which is printed as the size.
  std::error_code ec;
  std::printf("arena: %d triangles, %d tiles, %d polygons, cache file %ju bytes\n", g.triangleCount(), tiles,
              polys, static_cast<uintmax_t>(fs::file_size(r.cacheFile, ec)));
  std::printf("navmesh_build_cold value=%.2f ms\n", median(cold));
  std::printf("navmesh_build_cached value=%.2f ms\n", median(cached));
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
