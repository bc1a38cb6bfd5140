/*
 * Builds a playable scene as JSON from a set of options, loads it into a real engine and lets a
 * test step it in fixed frames. The object builders nest into one scene document, which the
 * constructor loads before running two frames. After that, tests drive the game through the input
 * system, advance time with tick() or run(), and read live components that the accessors look up
 * on every call. Combat report lines arrive through CombatReport::sink, which is shared by the
 * whole process, so two ranges alive at once would compete for it.
 */
#include "weapon_world.h"

#include <gtest/gtest.h>

#include "game/mission/level_manager.h"

namespace fl::test {

// The magazine starts full, 30 of 30. The fireSnd name "rifle" is one of the three clip names that
// shotSounds() counts, so a test that renames it has to count with plays() instead.
Json rifleFields() {
  return Json{{"haveWeapon", true},   {"ammo", 120},        {"bulletsLeft", 30},   {"bulletsPerClip", 30},
              {"bulletsToReload", 30}, {"damage", 25},      {"fireRate", 0.097},   {"range", 200},
              {"fireSnd", "rifle"},   {"noammoSnd", "click"}, {"readySnd", "ready"}, {"reloadSnd", "reload"},
              {"reloadLastSnd", "reloadLast"}, {"shotSpread", 0.0}, {"useTracers", false},
              {"bulletMask", LayerMask::defaultCast}};
}

namespace {

Json object(const std::string& name, Json components, Json children = Json::array()) {
  return Json{{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}

// Paths are built from the holder path and the weapon's name: "Rifle" gets
// ".../WeaponHolder/Rifle/Mesh". Two specs with the same name would therefore share one path. The
// type, number and mesh path overwrite whatever the spec holds.
Json weaponObject(const WeaponSpec& spec, int number, const std::string& holderPath) {
  Json fields = spec.fields;
  fields["type"] = "WeaponBehavior";
  fields["weaponNumber"] = number;
  const std::string me = holderPath + "/" + spec.name;
  fields["weaponMesh"] = me + "/Mesh";
  // The muzzle path is just a default: a spec that has the key, even with a null value, keeps its
  // own.
  if (!fields.contains("muzzleFlash")) fields["muzzleFlash"] = me + "/Mesh/Muzzle";
  Json muzzle = object("Muzzle", Json::array({Json{{"type", "Renderer"},
                                                   {"materials", Json::array({Json{{"name", "flash"},
                                                                                   {"shader", "Default/Particle"}}})}}}));
  muzzle["position"] = {0, 0, 0.6};
  Json mesh = object("Mesh", Json::array({Json{{"type", "Animator"}}}), Json::array({muzzle}));
  return object(spec.name, Json::array({fields}), Json::array({mesh}));
}

Json sceneDocument(const RangeOptions& o) {
  Json objects = Json::array();
  Json ground = object("Ground", Json::array({Json{{"type", "BoxCollider"}, {"size", {200, 1, 200}}}}));
  // The box is 1 high, so centring it at -0.5 puts its top face at y = 0, the height the soldier
  // is placed at.
  ground["position"] = {0, -0.5, 0};
  objects.push_back(ground);

  Json player = object("Player", Json::array({Json{{"type", "Rigidbody"}},
                                               Json{{"type", "CapsuleCollider"}},
                                               Json{{"type", "MovementController"}},
                                               Json{{"type", "InputState"}},
                                               Json{{"type", "WeaponEffects"}},
                                               Json{{"type", "PlayerController"}}}));
  player["layer"] = Layers::Player;
  objects.push_back(player);

  const std::string holder = "Main Camera/Pivot/WeaponHolder";
  // The leading null makes an index in this list equal to the weapon number: weapons[0] gets
  // number 1 and sits at order[1], which is also what firstWeapon selects.
  Json order = Json::array({nullptr});
  Json weapons = Json::array();
  for (size_t i = 0; i < o.weapons.size(); ++i) {
    weapons.push_back(weaponObject(o.weapons[i], static_cast<int>(i) + 1, holder));
    order.push_back(holder + "/" + o.weapons[i].name);
  }
  Json holderObj = object("WeaponHolder",
                          Json::array({Json{{"type", "AudioSource"}, {"playOnAwake", false}},
                                       Json{{"type", "AudioSource"}, {"playOnAwake", false}},
                                       Json{{"type", "AudioSource"}, {"playOnAwake", false}},
                                       Json{{"type", "WeaponInventory"}, {"weaponOrder", order}, {"firstWeapon", 1}}}),
                          weapons);
  // The nesting of names here has to spell out the holder string above, because the look, the
  // sights and the weapon order all refer to the holder by that path.
  Json camera = object("Main Camera",
                       Json::array({Json{{"type", "Camera"}},
                                    Json{{"type", "Animator"}},
                                    Json{{"type", "CameraController"}, {"playerObj", "Player"}, {"weaponObj", holder}},
                                    Json{{"type", "IronSights"}, {"gun", holder}},
                                    Json{{"type", "CamAndWeapAnims"}},
                                    Json{{"type", "SmoothMouseLook"}}}),
                       Json::array({object("Pivot", Json::array({Json{{"type", "WeaponPivot"}}}), Json::array({holderObj}))}));
  camera["tag"] = "MainCamera";
  camera["position"] = {0, 1.65, 0};
  objects.push_back(camera);

  if (o.soldier) {
    // Builds one hittable child at height y above the soldier's origin. The head sphere spans 1.45
    // to 1.85, around the 1.65 at which the camera is placed, and the chest box spans 0.9 to 1.5.
    auto part = [](const char* name, Json collider, float y, float mult, bool head) {
      Json ld{{"type", "LocationDamage"}, {"AIComponent", "Soldier"}, {"damageMultiplier", mult}};
      if (head) ld["headShot"] = "headshot";
      Json p = object(name, Json::array({std::move(collider), ld}));
      p["position"] = {0, y, 0};
      p["layer"] = Layers::BodyPart;
      p["tag"] = "Flesh";
      return p;
    };
    Json soldier = object("Soldier",
                          Json::array({Json{{"type", "NpcAi"}},
                                       Json{{"type", "NpcDamage"}, {"hitPoints", o.soldierHitPoints},
                                            {"removeBody", false}}}),
                          Json::array({part("Head", Json{{"type", "SphereCollider"}, {"radius", 0.2}}, 1.65f, 4, true),
                                       part("Chest", Json{{"type", "BoxCollider"}, {"size", {0.5, 0.6, 0.3}}}, 1.2f, 1,
                                            false)}));
    soldier["position"] = {0, 0, o.soldierDistance};
    objects.push_back(soldier);
  }
  if (o.wall) {
    Json wall = object("Wall", Json::array({Json{{"type", "BoxCollider"}, {"size", {40, 10, 1}}}}));
    // The wall is 1 thick, so its near face is at z = 29.5; it reaches from y = -3 to y = 7.
    wall["position"] = {0, 2, 30};
    objects.push_back(wall);
  }
  for (const Json& extra : o.extraObjects) objects.push_back(extra);
  // These three switches are independent and levelController starts out true, so a test that wants
  // the wave manager alone has to turn levelController off.
  if (o.levelController) objects.push_back(object("Level", Json::array({Json{{"type", "LevelController"}}})));
  if (o.waveManager)
    objects.push_back(object("Waves", Json::array({Json{{"type", "LevelManager"}, {"totalEnemies", 10}}})));
  if (o.teamMatch) objects.push_back(object("Respawn", Json::array({Json{{"type", "RespawnTDMChar"}}})));
  return Json{{"objects", objects}};
}

}  // namespace

Range::Range(const RangeOptions& o) {
  Engine::Options eo;
  eo.loadBuildTable = false;
  engine_ = std::make_unique<Engine>(eo);
  // Set before the scene loads, so that reports made while loading are kept too. Each line is the
  // kind, a space and the detail.
  CombatReport::sink = [this](std::string_view kind, std::string_view detail) {
    lines.push_back(std::string(kind) + " " + std::string(detail));
  };
  LoadResult r = engine_->scenes().loadDocumentNow("range.json", sceneDocument(o));
  // This records a failure without ending the test, so the accessors may still be called on a
  // scene that did not load.
  if (!r.ok) ADD_FAILURE() << r.error;
  tick(2);
}

Range::~Range() {
  // Cleared first because the sink holds a pointer to this range, and tearing the engine down must
  // not report into it.
  CombatReport::sink = nullptr;
  engine_.reset();
}

void Range::tick(int frames) {
  for (int i = 0; i < frames; ++i) engine_->tick(1.0f / 60.0f);
}

void Range::run(double seconds) {
  // The small slack absorbs rounding in the summed frame times, which could otherwise cost an
  // extra frame. Part frames round up: 0.02 s takes two frames, and 0 takes none.
  const double end = Time::time() + seconds - 1e-6;
  while (Time::time() < end) tick();
}

// The number must belong to a weapon in the inventory, since the results are dereferenced
// unchecked.
WeaponBehavior& Range::weapon(int number) {
  SceneObject* o = inventory().weaponObject(number);
  return *o->getComponent<WeaponBehavior>();
}
WeaponBehavior& Range::held() { return weapon(inventory().currentWeapon); }
PlayerController& Range::player() { return *PlayerController::instance; }
MovementController& Range::walker() { return *engine_->findObjectOfType<MovementController>(); }
SmoothMouseLook& Range::look() { return *engine_->findObjectOfType<SmoothMouseLook>(); }
WeaponInventory& Range::inventory() { return *engine_->findObjectOfType<WeaponInventory>(); }
IronSights& Range::sights() { return *engine_->findObjectOfType<IronSights>(); }
// The soldier is optional, so this and part() return pointers; part() gives null when no such
// child is found.
NpcDamage* Range::soldier() { return engine_->findObjectOfType<NpcDamage>(true); }
LocationDamage* Range::part(const std::string& name) {
  SceneObject* o = engine_->find("Soldier/" + name);
  return o ? o->getComponent<LocationDamage>() : nullptr;
}

// Accepts 1 to 9. The two frames let the key press be read before switching is polled; polling at
// once could see it still false and return too early.
void Range::select(int number) {
  static constexpr Key digits[] = {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::Alpha4, Key::Alpha5,
                                   Key::Alpha6, Key::Alpha7, Key::Alpha8, Key::Alpha9};
  input().holdKey(digits[number - 1], 1);
  tick(2);
  while (inventory().switching) tick();
}

// Replaces the camera's controller with one that has a single state and lists no transitions, so
// no transition is there to use up a trigger before the test reads it.
void Range::giveCameraTriggers(const std::vector<std::string>& triggers) {
  Json params = Json::array();
  for (const std::string& t : triggers) params.push_back(Json{{"name", t}, {"type", "trigger"}});
  Json doc{{"parameters", params}, {"defaultState", "Idle"}, {"states", Json::array({Json{{"name", "Idle"}, {"length", 1}}})}};
  Animator* a = Camera::main()->getComponent<Animator>();
  a->setController(AnimatorController::fromJson("camera", "camera.json", doc));
}

int Range::shotSounds() const {
  int n = 0;
  for (const AudioPlay& p : engine_->system<AudioSystem>()->track())
    if (p.clip == "rifle" || p.clip == "pistol" || p.clip == "shotgun") ++n;
  return n;
}

int Range::plays(const std::string& clip) const {
  int n = 0;
  for (const AudioPlay& p : engine_->system<AudioSystem>()->track())
    if (p.clip == clip) ++n;
  return n;
}

}  // namespace fl::test
