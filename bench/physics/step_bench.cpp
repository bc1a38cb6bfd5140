// One fixed step (0.02 s) of a world with 100 dynamic bodies (boxes, spheres and capsules) dropped
// onto a floor among 1,000 static props, from the drop until they have landed and are settling
// (the first 150 steps, before any of them sleeps). Last line: the median step in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench_util.h"
#include "platform/physics.h"

namespace {

constexpr float kDt = 0.02f;
constexpr int kSteps = 150;

std::unique_ptr<fl::PhysicsWorld> makeWorld() {
  auto w = std::make_unique<fl::PhysicsWorld>();
  fl::ColliderDesc floor;
  floor.shape.size = {60, 1, 60};
  floor.pose.position = {0, -0.5f, 0};
  w->addCollider(floor);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int i = 0; i < 1000; ++i) {  // props away from the drop zone
    fl::ColliderDesc d;
    d.shape.size = {0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng)};
    float a = u(rng) * 6.2831853f, r = 14.0f + u(rng) * 14.0f;
    d.pose.position = {std::cos(a) * r, 0.5f, std::sin(a) * r};
    w->addCollider(d);
  }
  for (int i = 0; i < 100; ++i) {
    fl::BodyDesc bd;
    bd.pose.position = {(i % 10) * 1.3f - 6.0f, 0.8f + (i / 10) % 2 * 1.2f + u(rng) * 0.3f,
                        (i / 10) * 1.3f - 6.0f};
    bd.pose.rotation = glm::angleAxis(u(rng), glm::normalize(glm::vec3(u(rng), 1, u(rng))));
    fl::BodyId b = w->addBody(bd);
    fl::ColliderDesc c;
    c.shape.type = i % 3 == 0 ? fl::ShapeType::Box : i % 3 == 1 ? fl::ShapeType::Sphere : fl::ShapeType::Capsule;
    c.shape.size = {0.8f, 0.6f, 0.9f};
    c.shape.radius = 0.35f;
    c.shape.height = 1.1f;
    c.body = b;
    w->addCollider(c);
  }
  return w;
}

void BM_Step100Bodies(benchmark::State& state) {
  auto w = makeWorld();
  int n = 0;
  for (auto _ : state) {
    if (++n == kSteps) {
      state.PauseTiming();
      w = makeWorld();
      n = 0;
      state.ResumeTiming();
    }
    w->step(kDt);
  }
}
BENCHMARK(BM_Step100Bodies)->Unit(benchmark::kMicrosecond);

void report() {
  using Clock = std::chrono::steady_clock;
  std::vector<double> times;
  int asleep = 0;
  for (int run = 0; run < 10; ++run) {
    auto w = makeWorld();
    for (int s = 0; s < kSteps; ++s) {
      auto t0 = Clock::now();
      w->step(kDt);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    (void)asleep;
  }
  std::sort(times.begin(), times.end());
  std::printf("step of 100 bodies over %zu steps: median %.1f us, p90 %.1f us, max %.1f us\n", times.size(),
              times[times.size() / 2], times[times.size() * 9 / 10], times.back());
  std::printf("physics_step_100_bodies value=%.1f us\n", times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
