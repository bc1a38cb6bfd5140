// How much faster than real time a whole campaign level runs headless: Classic level 0 of the
// game's mission scene from its load to the result panel, at 60 frames a second of game time.
// The player holds his ground behind the level's parapet while its soldiers come and fire; every
// two seconds he shoots the nearest soldier dead through its body part (the hit the weapons would
// make), so the level moves through all of its waves to the win, the congratulations and the
// result panel. Game seconds over wall seconds, median of a few whole levels.
// Last line: `mission_realtime value=X x` (aim: 500).
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "game/weapons/location_damage.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace {

constexpr float Dt = 1.0f / 60.0f;
constexpr double ShotEvery = 2.0;
constexpr double GiveUpAfter = 600;

struct LevelRun {
  double gameSeconds = 0;
  double wallSeconds = 0;
  int kills = 0;
  bool won = false;
};

// The nearest soldier still fighting.
fl::NpcDamage* nearest(fl::Engine& e, const fl::Vec3& from) {
  fl::NpcDamage* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (fl::NpcAi* ai : e.findObjectsOfType<fl::NpcAi>()) {
    if (!ai->enabled() || !ai->characterDamage) continue;
    const float d = glm::distance(ai->transform().position(), from);
    if (d < bestD) {
      bestD = d;
      best = ai->characterDamage.get();
    }
  }
  return best;
}

LevelRun playLevel() {
  LevelRun out;
  fl::NewMainMenu::MultiplayerMode = fl::NewMainMenu::snowMode = fl::NewMainMenu::marketMode = false;
  fl::Engine e;
  fl::keys::LevelToLoad.write(e.prefs(), 0);
  e.scenes().loadScene(fl::scenes::Mission);
  e.tick(Dt);
  fl::AudioSystem* audio = e.system<fl::AudioSystem>();
  double nextShot = ShotEvery;
  out.wallSeconds = fl::bench::seconds([&] {
    while (fl::Time::time() < GiveUpAfter) {
      e.tick(Dt);
      if (audio) audio->clearTrack();  // the run's sound record, which only tests read
      fl::GameManager* gm = fl::GameManager::instance.get();
      if (!gm) break;
      if (gm->levelCompletePanel && gm->levelCompletePanel->activeInHierarchy()) {
        out.won = true;
        break;
      }
      if (gm->failedPanel && gm->failedPanel->activeInHierarchy()) break;
      if (fl::Time::time() < nextShot) continue;
      nextShot += ShotEvery;
      fl::PlayerController* pc = fl::PlayerController::instance.get();
      fl::NpcDamage* s = pc ? nearest(e, pc->transform().position()) : nullptr;
      fl::Transform* torso = s ? s->transform().find("Torso") : nullptr;
      if (!torso) continue;
      if (auto* part = torso->gameObject().getComponent<fl::LocationDamage>()) {
        part->ApplyDamage(1000, fl::Vec3(0, 0, 1), pc->transform().position(), &pc->transform(), true, false);
        ++out.kills;
      }
    }
  });
  out.gameSeconds = fl::Time::time();
  return out;
}

void BM_WholeClassicLevel(benchmark::State& state) {
  for (auto _ : state) {
    LevelRun r = playLevel();
    benchmark::DoNotOptimize(r.gameSeconds);
  }
}
BENCHMARK(BM_WholeClassicLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

void report() {
  std::vector<double> factors;
  LevelRun last;
  for (int i = 0; i < 5; ++i) {
    last = playLevel();
    if (last.wallSeconds > 0) factors.push_back(last.gameSeconds / last.wallSeconds);
  }
  std::printf("Classic level 0: %s after %.1f s of game time, %d soldiers shot, %.3f s of wall time\n",
              last.won ? "won" : "not won", last.gameSeconds, last.kills, last.wallSeconds);
  std::printf("mission_realtime value=%.0f x\n", fl::bench::median(factors));
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
