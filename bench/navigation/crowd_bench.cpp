// One crowd step of 50 agents on the 100 x 100 arena: through our agents (NavWorld::update, which
// polls move requests, steps dtCrowd and then updates speeds, facings and braking) against a raw
// dtCrowd::update of an identical crowd on the same navmesh, side by side in one process. Both
// crowds get the same new destinations on the same steps, so both keep walking. The last line is
// the ratio of the medians (ours / raw).
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_util.h"
#include "arena.h"

namespace {

constexpr int kAgents = 50;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kRetargetEvery = 180;  // steps

// Our crowd and a raw one with the same agents, parameters and avoidance settings.
struct Crowds {
  Crowds() {
    auto m = fl::NavMesh::build(flbench::arena(), fl::NavBuildSettings{});
    if (!m) std::abort();
    mesh = m.get();
    ours.setMesh(std::move(m));
    raw = dtAllocCrowd();
    if (!raw->init(ours.config().maxAgents, ours.config().maxAgentRadius, mesh->detour())) std::abort();
    // The same avoidance table our world sets up (High is index 3).
    const dtCrowd* mine = ours.crowd();
    for (int i = 0; i < 4; ++i) raw->setObstacleAvoidanceParams(i, mine->getObstacleAvoidanceParams(i));
    raw->getEditableFilter(0)->setIncludeFlags(fl::NavFlagWalk);

    std::mt19937 rng(11);
    for (int i = 0; i < kAgents; ++i) {
      const fl::Vec3 p = randomPoint(rng);
      ids.push_back(ours.addAgent(p));
      dtCrowdAgentParams ap{};
      ap.radius = 0.5f;
      ap.height = 2.0f;
      ap.maxAcceleration = 8.0f;
      ap.maxSpeed = 3.5f;
      ap.collisionQueryRange = ap.radius * 12;
      ap.pathOptimizationRange = ap.radius * 30;
      ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                       DT_CROWD_OBSTACLE_AVOIDANCE;
      ap.obstacleAvoidanceType = 3;
      const float pos[3] = {p.x, p.y, p.z};
      rawIds.push_back(raw->addAgent(pos, &ap));
    }
    retarget();
  }
  ~Crowds() { dtFreeCrowd(raw); }

  fl::Vec3 randomPoint(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-45.0f, 45.0f);
    for (;;) {
      fl::Vec3 p;
      if (mesh->nearest({d(rng), 0, d(rng)}, {2, 2, 2}, &p)) return p;
    }
  }

  void retarget() {
    for (int i = 0; i < kAgents; ++i) {
      const fl::Vec3 t = randomPoint(targets);
      ours.setDestination(ids[size_t(i)], t);
      uint32_t ref = 0;
      fl::Vec3 at;
      mesh->nearest(t, {2, 4, 2}, &at, &ref);
      const float p[3] = {at.x, at.y, at.z};
      raw->requestMoveTarget(rawIds[size_t(i)], ref, p);
    }
  }

  void maybeRetarget() {
    if (++steps % kRetargetEvery == 0) retarget();
  }

  fl::NavMesh* mesh = nullptr;
  fl::NavWorld ours;
  dtCrowd* raw = nullptr;
  std::vector<fl::NavAgentId> ids;
  std::vector<int> rawIds;
  std::mt19937 targets{23};
  int steps = 0;
};

Crowds& crowds() {
  static Crowds c;
  return c;
}

void BM_CrowdStepOurAgents(benchmark::State& state) {
  Crowds& c = crowds();
  for (auto _ : state) {
    c.ours.update(kDt);
    state.PauseTiming();
    c.raw->update(kDt, nullptr);
    c.maybeRetarget();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CrowdStepOurAgents)->Unit(benchmark::kMicrosecond);

void BM_CrowdStepRawDetour(benchmark::State& state) {
  Crowds& c = crowds();
  for (auto _ : state) {
    c.raw->update(kDt, nullptr);
    state.PauseTiming();
    c.ours.update(kDt);
    c.maybeRetarget();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CrowdStepRawDetour)->Unit(benchmark::kMicrosecond);

using fl::bench::median;

void report() {
  using Clock = std::chrono::steady_clock;
  Crowds c;  // a fresh pair, so both start from the same state
  std::vector<double> ours, raw;
  constexpr int kSteps = 3000;
  for (int i = 0; i < kSteps; ++i) {
    // Alternate which goes first, so neither always runs with the other's data in the cache.
    auto t0 = Clock::now();
    if (i % 2 == 0) {
      c.ours.update(kDt);
      auto t1 = Clock::now();
      c.raw->update(kDt, nullptr);
      auto t2 = Clock::now();
      ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      raw.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    } else {
      c.raw->update(kDt, nullptr);
      auto t1 = Clock::now();
      c.ours.update(kDt);
      auto t2 = Clock::now();
      raw.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      ours.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    c.maybeRetarget();
  }
  int walking = 0;
  for (auto id : c.ids) walking += glm::length(c.ours.velocity(id)) > 0.1f ? 1 : 0;
  std::printf("%d agents, %d steps: our agents median %.1f us, raw dtCrowd::update median %.1f us (%d walking at the end)\n",
              kAgents, kSteps, median(ours), median(raw), walking);
  std::printf("crowd_step_50_agents ratio=%.3f\n", median(ours) / median(raw));
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
