/*
 * Builds a small playable scene in code so that tests can drive the kit without a scene document.
 * buildRig creates the ground, then the camera with its pivot, holder and weapons nested below it,
 * then the player, and returns pointers to the parts. The engine owns those objects, so a KitRig
 * is of use only while its Engine lives. runFor then moves the game on in fixed frames.
 */
#include "kit_rig.h"

namespace fl {

FL_REGISTER(StandInWeapon) {}
FL_REGISTER(StandInLook) {}

void StandInWeapon::InitializeWeapon() {
  ++initializations;
  // Two levels are assumed here: the weapon's parent must exist, and it is the holder that carries
  // the inventory. Without an inventory there the flag keeps its old value.
  if (auto* inv = gameObject().transform().parent()->gameObject().getComponent<WeaponInventory>())
    switchingAtInit = inv->switching;
}

Engine::Options bareOptions() {
  Engine::Options o;
  o.loadBuildTable = false;
  return o;
}

KitRig buildRig(Engine& e, int weaponCount) {
  KitRig r;
  r.ground = &e.createObject("Ground");
  r.ground->transform().setPosition(Vec3(0, -0.5f, 0));
  r.ground->addComponent<BoxCollider>().setSize(Vec3(100, 1, 100));

  r.camera = &e.createObject("MainCamera");
  r.camera->tag = "MainCamera";
  r.camera->addComponent<Camera>();
  r.cameraControl = &r.camera->addComponent<CameraController>();
  r.sights = &r.camera->addComponent<IronSights>();
  r.camera->addComponent<CamAndWeapAnims>();
  r.look = &r.camera->addComponent<StandInLook>();
  SceneObject& pivot = e.createObject("WeaponPivot", &r.camera->transform());
  r.pivot = &pivot.addComponent<WeaponPivot>();
  r.holder = &e.createObject("WeaponHolder", &pivot.transform());
  r.sights->gun = &r.holder->transform();
  for (int i = 0; i < weaponCount; ++i) {
    SceneObject& w = e.createObject("Weapon" + std::to_string(i), &r.holder->transform());
    auto& sw = w.addComponent<StandInWeapon>();
    sw.handling.weaponNumber = i;
    sw.handling.haveWeapon = true;
    r.weapons.push_back(&sw);
  }
  auto& inv = r.holder->addComponent<WeaponInventory>();
  // Filled in creation order, so a weapon's slot equals its weaponNumber.
  for (auto* w : r.weapons) inv.weaponOrder.push_back(&w->gameObject());
  r.inventory = &inv;

  r.player = &e.createObject("Player");
  r.player->setLayer(Layers::Player);
  auto& body = r.player->addComponent<Rigidbody>();
  body.setMass(70);
  r.player->addComponent<CapsuleCollider>();
  r.input = &r.player->addComponent<InputState>();
  r.movement = &r.player->addComponent<MovementController>();
  r.effects = &r.player->addComponent<WeaponEffects>();
  r.controller = &r.player->addComponent<PlayerController>();
  r.cameraControl->playerObj = r.player;
  r.cameraControl->weaponObj = r.holder;
  return r;
}

void runFor(Engine& e, double seconds) {
  // The small slack keeps a rounding error in the summed frame times from costing one extra frame.
  double end = e.time().time + seconds - 1e-9;
  while (e.time().time < end) e.tick(1.0f / 60.0f);
}

}  // namespace fl
