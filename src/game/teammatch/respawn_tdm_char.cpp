/*
 * Brings dead team-match soldiers back. A death passes the soldier's name to CompanionRespawn or
 * EnemyRespawn, which find the slot in that name and start the slot's sequence. The sequence
 * waits, takes a point from the loaded arena's list, creates a copy of the slot's template and
 * dresses it in spawn materials; after a second wait it puts the usual materials back. The
 * material sets come from the CompanionMats and ChangedMaterials instances. Creating the manager
 * also sets the instance that the soldiers' hooks test before they act.
 */
#include "game/teammatch/respawn_tdm_char.h"

#include "game/teammatch/arena_markers.h"
#include "game/teammatch/match_report.h"
#include "game/teammatch/player_rules.h"
#include "game/teammatch/soldier_death.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/class_data.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace fl {

Ref<RespawnTDMChar> RespawnTDMChar::instance;

FL_CLASS_DATA(RespawnTDMChar) { d.value("instance", &RespawnTDMChar::instance); }

FL_REGISTER(RespawnTDMChar) {
  r.field("companionSpawnPoints", &RespawnTDMChar::companionSpawnPoints);
  r.field("urbanCompanionSpawnPoints", &RespawnTDMChar::urbanCompanionSpawnPoints);
  r.field("parkCompanionsSpawnPoint", &RespawnTDMChar::parkCompanionsSpawnPoint);
  r.field("hangerCompanionSpawnPoint", &RespawnTDMChar::hangerCompanionSpawnPoint);
  r.field("snowCompanionSpawnPoint", &RespawnTDMChar::snowCompanionSpawnPoint);
  r.field("enemySpawnPoints", &RespawnTDMChar::enemySpawnPoints);
  r.field("urbanEnemySpawnPoints", &RespawnTDMChar::urbanEnemySpawnPoints);
  r.field("parkEnemySpawnPoint", &RespawnTDMChar::parkEnemySpawnPoint);
  r.field("hangerEnemySpawnPoint", &RespawnTDMChar::hangerEnemySpawnPoint);
  r.field("snowEnemySpawnPoint", &RespawnTDMChar::snowEnemySpawnPoint);
  r.field("firstcompanionToSpawn", &RespawnTDMChar::firstcompanionToSpawn);
  r.field("secondcompanionToSpawn", &RespawnTDMChar::secondcompanionToSpawn);
  r.field("thirdcompanionToSpawn", &RespawnTDMChar::thirdcompanionToSpawn);
  r.field("firsteasyenemyToSpawn", &RespawnTDMChar::firsteasyenemyToSpawn);
  r.field("secondeasyenemyToSpawn", &RespawnTDMChar::secondeasyenemyToSpawn);
  r.field("thirdeasyenemyToSpawn", &RespawnTDMChar::thirdeasyenemyToSpawn);
  r.field("fourtheasyenemyToSpawn", &RespawnTDMChar::fourtheasyenemyToSpawn);
  // FieldRuntime marks what the sequences fill in as they run; the lists and templates above are
  // only read here.
  r.field("c1", &RespawnTDMChar::c1, FieldRuntime);
  r.field("c2", &RespawnTDMChar::c2, FieldRuntime);
  r.field("c3", &RespawnTDMChar::c3, FieldRuntime);
  r.field("e1", &RespawnTDMChar::e1, FieldRuntime);
  r.field("e2", &RespawnTDMChar::e2, FieldRuntime);
  r.field("e3", &RespawnTDMChar::e3, FieldRuntime);
  r.field("e4", &RespawnTDMChar::e4, FieldRuntime);
  r.field("spawnedCompanion1", &RespawnTDMChar::spawnedCompanion1, FieldRuntime);
  r.field("spawnedCompanion2", &RespawnTDMChar::spawnedCompanion2, FieldRuntime);
  r.field("spawnedCompanion3", &RespawnTDMChar::spawnedCompanion3, FieldRuntime);
  r.field("spawnedEnemy1", &RespawnTDMChar::spawnedEnemy1, FieldRuntime);
  r.field("spawnedEnemy2", &RespawnTDMChar::spawnedEnemy2, FieldRuntime);
  r.field("spawnedEnemy3", &RespawnTDMChar::spawnedEnemy3, FieldRuntime);
  r.field("spawnedEnemy4", &RespawnTDMChar::spawnedEnemy4, FieldRuntime);
  // CompanionRespawn and EnemyRespawn start the sequences by these strings, so a renamed sequence
  // must change here and in their tables together.
  r.method("CompanionRespawn", &RespawnTDMChar::CompanionRespawn);
  r.method("EnemyRespawn", &RespawnTDMChar::EnemyRespawn);
  r.method("RespawnFirstCompanion", &RespawnTDMChar::RespawnFirstCompanion);
  r.method("RespawnSecondCompanion", &RespawnTDMChar::RespawnSecondCompanion);
  r.method("RespawnThirdCompanion", &RespawnTDMChar::RespawnThirdCompanion);
  r.method("RespawnFirstEnemy", &RespawnTDMChar::RespawnFirstEnemy);
  r.method("RespawnSecondEnemy", &RespawnTDMChar::RespawnSecondEnemy);
  r.method("RespawnThirdEnemy", &RespawnTDMChar::RespawnThirdEnemy);
  r.method("RespawnFourthEnemy", &RespawnTDMChar::RespawnFourthEnemy);
}

namespace {
// Matches at any position and with exact case, so text before or after a marker in a soldier's
// name does not matter.
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
}  // namespace

void RespawnTDMChar::onCreate() {
  // Set before the hooks go in, so they find the manager from their first call.
  instance = this;
  // The soldiers' deaths score and respawn only while a match's respawn manager is here.
  installSoldierDeathHandling();
  installPlayerRules();
}

void RespawnTDMChar::onDestroy() {
  // A manager created later may already hold the instance, and the older one going away must not
  // clear it. The soldiers' hooks stay installed, but do nothing once the instance is empty.
  if (instance.get() == this) instance.reset();
}

// Turns a dead companion's name into its slot. A name with "Team 1" and "Player 2" gives i = 1 and
// starts RespawnSecondCompanion, which runs RespawnCompanion(1). A name without the team or a
// listed player starts nothing.
void RespawnTDMChar::CompanionRespawn(std::string name) {
  static constexpr const char* sequences[] = {"RespawnFirstCompanion", "RespawnSecondCompanion", "RespawnThirdCompanion"};
  static constexpr const char* players[] = {"Player 1", "Player 2", "Player 3"};
  if (!contains(name, "Team 1")) return;
  for (int i = 0; i < 3; ++i)
    if (contains(name, players[i])) {
      startSequence(sequences[i]);
      return;
    }
}

// Does the same for the four enemy slots. A name with "Team 2" and "Player 3 1" gives i = 2 and
// starts RespawnThirdEnemy. The first three markers need their trailing 1, so "Player 2" alone
// matches no slot, while the fourth has none.
void RespawnTDMChar::EnemyRespawn(std::string name) {
  static constexpr const char* sequences[] = {"RespawnFirstEnemy", "RespawnSecondEnemy", "RespawnThirdEnemy",
                                              "RespawnFourthEnemy"};
  static constexpr const char* players[] = {"Player 1 1", "Player 2 1", "Player 3 1", "Player 4"};
  Log::info("Is EnemyRespawn ");
  // An inactive manager starts no enemy sequence; the log line above is written even then.
  if (!gameObject().activeInHierarchy() || !contains(name, "Team 2")) return;
  for (int i = 0; i < 4; ++i)
    if (contains(name, players[i])) {
      startSequence(sequences[i]);
      return;
    }
}

const std::vector<Ref<Transform>>* RespawnTDMChar::companionPointsFor(const EnvironmentScript* env) const {
  // The order follows arenaIndex(): 0 picks companionSpawnPoints and 4 picks
  // snowCompanionSpawnPoint. Only a negative index is checked below, so a new arena needs its list
  // added here and in enemyPointsFor.
  const std::vector<Ref<Transform>>* lists[] = {&companionSpawnPoints, &urbanCompanionSpawnPoints,
                                                &parkCompanionsSpawnPoint, &hangerCompanionSpawnPoint,
                                                &snowCompanionSpawnPoint};
  const int arena = env ? env->arenaIndex() : -1;
  return arena < 0 ? nullptr : lists[arena];
}

const std::vector<Ref<Transform>>* RespawnTDMChar::enemyPointsFor(const EnvironmentScript* env) const {
  const std::vector<Ref<Transform>>* lists[] = {&enemySpawnPoints, &urbanEnemySpawnPoints, &parkEnemySpawnPoint,
                                                &hangerEnemySpawnPoint, &snowEnemySpawnPoint};
  // A missing environment counts as one that names no arena, so the caller gets null and leaves
  // the soldier unspawned.
  const int arena = env ? env->arenaIndex() : -1;
  return arena < 0 ? nullptr : lists[arena];
}

// Runs one companion slot from death to normal look. Each step reaches the slot's members through
// the table: slot 1 copies secondcompanionToSpawn, keeps the copy in spawnedCompanion2 and the
// animator in c2. A missing list, point or copy ends the sequence early.
Sequence RespawnTDMChar::RespawnCompanion(int slot) {
  static constexpr Slot slots[] = {
      {&RespawnTDMChar::firstcompanionToSpawn, &RespawnTDMChar::c1, &RespawnTDMChar::spawnedCompanion1},
      {&RespawnTDMChar::secondcompanionToSpawn, &RespawnTDMChar::c2, &RespawnTDMChar::spawnedCompanion2},
      {&RespawnTDMChar::thirdcompanionToSpawn, &RespawnTDMChar::c3, &RespawnTDMChar::spawnedCompanion3}};
  const Slot& s = slots[slot];
  // Looked up before the wait, but asked for its arena only after it, so the list matches the
  // environment's state at spawn time.
  Ref<EnvironmentScript> env = engine().findObjectOfType<EnvironmentScript>();
  co_await wait(3);

  const std::vector<Ref<Transform>>* points = companionPointsFor(env.get());
  if (!points || points->empty()) co_return;
  // The upper bound is exclusive, so the last point of a list is never drawn (one point: 0).
  const int n = static_cast<int>(points->size());
  const int at = device().random.range(0, n - 1);
  // A separate draw from the position, so a companion can stand at point 0 with the rotation of
  // point 2. Both points must exist.
  const int facing = device().random.range(0, n - 1);
  Transform* where = (*points)[static_cast<size_t>(at)].get();
  Transform* turn = (*points)[static_cast<size_t>(facing)].get();
  if (!where || !turn) co_return;
  SceneObject* copy = instantiate(this->*s.spawn, where->position(), turn->rotation(), &transform());
  if (!copy) co_return;
  // Kept in the slot's field because the rest of the sequence runs after a wait, when the raw
  // pointer may no longer be good.
  this->*s.spawned = copy;
  MatchReport::respawn(copy->name, at);

  CompanionMats* mats = CompanionMats::instance.get();
  // The animator sits on the object that carries CompanionMats, not on the new copy.
  Animator* effect = mats ? mats->getComponent<Animator>() : nullptr;
  this->*s.controller = effect;
  if (effect) effect->setEnabled(true);
  if (mats)
    if (SceneObject* now = (this->*s.spawned).get())
      if (SkinnedMeshRenderer* r = now->getComponentInChildren<SkinnedMeshRenderer>(true)) swapMaterials(*r, mats->newMats);
  co_await wait(5);

  // Fetched again because the instance or the copy may have gone during the five seconds;
  // whichever is missing is skipped.
  mats = CompanionMats::instance.get();
  if (mats)
    if (SceneObject* now = (this->*s.spawned).get())
      if (SkinnedMeshRenderer* r = now->getComponentInChildren<SkinnedMeshRenderer>(true)) swapMaterials(*r, mats->oldMats);
  if (Animator* a = (this->*s.controller).get()) a->setEnabled(false);
}

// Follows the same course as RespawnCompanion, but the slot number also picks the spawn point and
// nothing is drawn at random. The copy is shielded from damage for as long as it wears the spawn
// material.
Sequence RespawnTDMChar::RespawnEnemy(int slot) {
  static constexpr Slot slots[] = {
      {&RespawnTDMChar::firsteasyenemyToSpawn, &RespawnTDMChar::e1, &RespawnTDMChar::spawnedEnemy1},
      {&RespawnTDMChar::secondeasyenemyToSpawn, &RespawnTDMChar::e2, &RespawnTDMChar::spawnedEnemy2},
      {&RespawnTDMChar::thirdeasyenemyToSpawn, &RespawnTDMChar::e3, &RespawnTDMChar::spawnedEnemy3},
      {&RespawnTDMChar::fourtheasyenemyToSpawn, &RespawnTDMChar::e4, &RespawnTDMChar::spawnedEnemy4}};
  static constexpr const char* logs[] = {"Is Respawn 1", "Is Respawn 2", "Is Respawn 3", "Is Respawn 4"};
  const Slot& s = slots[slot];
  Ref<EnvironmentScript> env = engine().findObjectOfType<EnvironmentScript>();
  // Slots 0 to 2 log when the wait begins, slot 3 when it is over.
  if (slot < 3) Log::info(logs[slot]);
  co_await wait(3);

  if (slot == 3) Log::info(logs[slot]);
  const std::vector<Ref<Transform>>* points = enemyPointsFor(env.get());
  // The slot is used as an index, so slot 3 needs a list of at least four points; with three, the
  // fourth enemy does not come back.
  if (!points || static_cast<int>(points->size()) <= slot) co_return;
  Transform* where = (*points)[static_cast<size_t>(slot)].get();
  if (!where) co_return;
  SceneObject* copy = instantiate(this->*s.spawn, where->position(), where->rotation(), &transform());
  if (!copy) co_return;
  this->*s.spawned = copy;
  MatchReport::respawn(copy->name, slot);

  ChangedMaterials* mats = ChangedMaterials::instance.get();
  Animator* effect = mats ? mats->getComponent<Animator>() : nullptr;
  this->*s.controller = effect;
  if (effect) effect->setEnabled(true);
  // Set before the next wait, so the copy has its protection from the frame it appears in. The
  // last step of this sequence lifts it again.
  if (SoldierHealth* h = copy->getComponent<SoldierHealth>()) h->damageBlocked = true;
  if (mats)
    if (SkinnedMeshRenderer* r = copy->getComponentInChildren<SkinnedMeshRenderer>(true)) swapMaterials(*r, mats->newMat);
  co_await wait(3);

  // The copy is read back through its field, since it may have been destroyed while the sequence
  // waited.
  SceneObject* now = (this->*s.spawned).get();
  mats = ChangedMaterials::instance.get();
  if (mats && now)
    if (SkinnedMeshRenderer* r = now->getComponentInChildren<SkinnedMeshRenderer>(true)) swapMaterials(*r, mats->oldMat);
  if (Animator* a = (this->*s.controller).get()) a->setEnabled(false);
  // Does not depend on the materials: the protection ends even when ChangedMaterials has gone in
  // the meantime.
  if (now)
    if (SoldierHealth* h = now->getComponent<SoldierHealth>()) h->damageBlocked = false;
}

}  // namespace fl
