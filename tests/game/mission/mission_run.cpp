/*
 * Drives the game's mission scene for tests. The constructor makes an engine, open() sets the
 * static campaign flags and stored keys and loads the scene, and the other methods step time or
 * act on the live objects. A replaced level is registered before open(); the soldier and shooting
 * helpers need the player that the loaded scene brings.
 */
#include "mission_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/menu/new_main_menu.h"
#include "game/shell/scenes.h"
#include "game/weapons/location_damage.h"
#include "packages/fpskit/player_controller.h"

namespace fl::test {

namespace {
constexpr float Dt = 1.0f / 60.0f;

// These flags are static and outlive an engine, so each run writes all three, the false ones
// included.
void setFlags(Campaign c) {
  NewMainMenu::MultiplayerMode = false;
  NewMainMenu::snowMode = c == Campaign::Snow;
  NewMainMenu::marketMode = c == Campaign::Market;
}
}  // namespace

MissionRun::MissionRun() {
  GameManager::clearReturnFlags();
  e = std::make_unique<Engine>();
}

MissionRun::~MissionRun() {
  // The engine goes first, while this run's flags still stand; the reset then leaves Classic for
  // the next test.
  e.reset();
  setFlags(Campaign::Classic);
  GameManager::clearReturnFlags();
}

void MissionRun::open(Campaign c, int level, const std::function<void(Prefs&)>& prepare) {
  setFlags(c);
  keys::levelToLoad(c).write(prefs(), level);
  keys::Cutscene.write(prefs(), 1);  // the intro seen; a test that wants it stores 0
  // Runs after the defaults are stored, so a test can override them, and before the load, so the
  // scene starts from the final values.
  if (prepare) prepare(prefs());
  e->scenes().loadScene(scenes::Mission);
  tick(2);
  ASSERT_TRUE(GameManager::instance);
}

void MissionRun::replaceLevel(Campaign c, int level, int soldiers, float seconds) {
  Json children = Json::array();
  // Spreads soldiers evenly over x from -4 to 4: three stand at -4, 0 and 4. max() avoids dividing
  // by zero for a single soldier, who stands at -4.
  for (int i = 0; i < soldiers; ++i)
    children.push_back(Json{{"template", "RangeSoldier"}, {"name", "Soldier" + std::to_string(i)},
                            {"position", {-4 + 8.0 * i / std::max(soldiers - 1, 1), 0, 8}}});
  const std::string name = std::string(c == Campaign::Snow ? "SnowLevel" : "MarketLevel") + (level < 10 ? "0" : "") +
                           std::to_string(level);
  e->scenes().templates().add(
      name, Json{{"name", name},
                 {"components", Json::array({Json{{"type", "LevelController"}, {"totalEnemies", soldiers},
                                                  {"levelTime", seconds}}})},
                 {"children", children}});
}

void MissionRun::tick(int frames) {
  for (int i = 0; i < frames; ++i) e->tick(Dt);
}

void MissionRun::run(double seconds) {
  // Adding 0.5 rounds to the nearest frame: 0.5 seconds gives 30 frames.
  const int frames = static_cast<int>(seconds * 60 + 0.5);
  tick(frames);
}

SceneObject* MissionRun::findAny(const std::string& path) {
  const size_t slash = path.find('/');
  const std::string root = path.substr(0, slash);
  for (SceneObject* o : e->objects()) {
    // Paths start at a live root. If several roots share the name, one without the rest of the
    // path is passed over for the next.
    if (!o || o->destroyed() || o->transform().parent() || o->name != root) continue;
    if (slash == std::string::npos) return o;
    if (Transform* t = o->transform().find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

std::string MissionRun::text(const std::string& path) {
  SceneObject* o = findAny("Canvas/" + path);
  if (!o) o = findAny(path);
  Text* t = o ? o->getComponent<Text>() : nullptr;
  return t ? t->text : "<no text " + path + ">";
}

bool MissionRun::press(const std::string& canvasPath) {
  SceneObject* o = e->find("Canvas/" + canvasPath);
  if (!o) return false;
  if (Button* b = o->getComponent<Button>()) return b->click();
  if (Toggle* t = o->getComponent<Toggle>()) return t->click();
  return false;
}

std::vector<NpcDamage*> MissionRun::standing() {
  std::vector<NpcDamage*> out;
  for (NpcDamage* d : e->findObjectsOfType<NpcDamage>())
    if (!d->dead) out.push_back(d);
  const Vec3 me = PlayerController::instance->transform().position();
  std::sort(out.begin(), out.end(), [&](NpcDamage* a, NpcDamage* b) {
    return glm::distance(a->transform().position(), me) < glm::distance(b->transform().position(), me);
  });
  return out;
}

void MissionRun::shoot(NpcDamage& soldier, bool head, float damage) {
  Transform* t = soldier.transform().find(head ? "Head" : "Torso");
  if (!t) t = soldier.transform().find("Chest");
  ASSERT_NE(t, nullptr);
  LocationDamage* ld = t->gameObject().getComponent<LocationDamage>();
  // Fired from 8 units in front of the part, close enough for a head shot.
  const Vec3 at = t->position() - Vec3(0, 0, 8);
  ld->ApplyDamage(damage, Vec3(0, 0, 1), at, &PlayerController::instance->transform(), true, false);
}

int MissionRun::killStanding(int n, int headShots) {
  int killed = 0;
  while (n < 0 || killed < n) {
    // Collected afresh for each shot, because the tick in between can change who stands and who is
    // nearest. With killStanding(3, 1) the first shot goes to the head, the next two to the torso.
    std::vector<NpcDamage*> s = standing();
    if (s.empty()) break;
    shoot(*s.front(), killed < headShots);
    ++killed;
    tick();
  }
  return killed;
}

}  // namespace fl::test
