/*
 * Keeps the player's weapons by slot number and moves between them one timed switch at a time. The
 * first frame, player input, GiveWeapon and the off-hand grenade all go through SelectWeapon,
 * which checks the request and starts a sequence; the switching flag held by that sequence makes
 * further requests fail until it ends. currentWeapon and previousWeapon change midway through the
 * sequence, not when the request is accepted. onFirstFrame looks up the player, and without one
 * the input and grenade steps in onFrame do nothing.
 */
#include "packages/fpskit/weapon_inventory.h"

#include "packages/fpskit/input_state.h"
#include "packages/fpskit/iron_sights.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl {

std::function<int(WeaponInventory&)> WeaponInventory::firstWeaponRule;
std::function<void(WeaponInventory&)> WeaponInventory::frameRule;

FL_REGISTER(WeaponInventory) {
  r.field("weaponOrder", &WeaponInventory::weaponOrder);
  r.field("firstWeapon", &WeaponInventory::firstWeapon);
  r.field("grenadeWeapon", &WeaponInventory::grenadeWeapon);
  r.field("switchTime", &WeaponInventory::switchTime);
  r.field("allowSwitching", &WeaponInventory::allowSwitching);
  r.field("shadeColor", &WeaponInventory::shadeColor);
  r.field("sunLightObj", &WeaponInventory::sunLightObj);
  r.field("waterMuzzleFlashColor", &WeaponInventory::waterMuzzleFlashColor);
  r.field("currentWeapon", &WeaponInventory::currentWeapon, FieldRuntime);
  r.field("previousWeapon", &WeaponInventory::previousWeapon, FieldRuntime);
  r.field("switching", &WeaponInventory::switching, FieldRuntime);
  r.field("sprintSwitchTime", &WeaponInventory::sprintSwitchTime, FieldRuntime);
  r.field("displayingGrenade", &WeaponInventory::displayingGrenade, FieldRuntime);
  r.field("pulledGrenade", &WeaponInventory::pulledGrenade, FieldRuntime);
  r.field("grenadeThrown", &WeaponInventory::grenadeThrown, FieldRuntime);
  r.field("offhandThrowActive", &WeaponInventory::offhandThrowActive, FieldRuntime);
  r.field("selections", &WeaponInventory::selections, FieldRuntime);
  r.method("SelectWeapon", &WeaponInventory::SelectWeapon);
  r.method("GiveWeapon", &WeaponInventory::GiveWeapon);
}

// Negative and too large numbers give null, so -1 for "nothing held" can be passed in without a
// check by the caller.
SceneObject* WeaponInventory::weaponObject(int number) const {
  if (number < 0 || number >= static_cast<int>(weaponOrder.size())) return nullptr;
  return weaponOrder[static_cast<size_t>(number)].get();
}

KitWeapon* WeaponInventory::weapon(int number) const {
  SceneObject* o = weaponObject(number);
  return o ? kitWeaponOn(*o) : nullptr;
}

KitWeapon* WeaponInventory::heldWeapon() const { return weapon(currentWeapon); }

bool WeaponInventory::hasWeapon(int number) const {
  KitWeapon* w = weapon(number);
  if (!w) return false;
  WeaponHandling h;
  w->readHandling(h);
  return h.haveWeapon;
}

// Tries the slots after from, wrapping round, and comes to from itself last. With 4 slots and from
// 2 the order is 3, 0, 1, 2; a negative from counts as 0, so slot 1 is tried first. When nothing
// qualifies it returns from, which SelectWeapon refuses if that weapon is already held.
int WeaponInventory::NextWeapon(int from) const {
  int n = static_cast<int>(weaponOrder.size());
  for (int step = 1; step <= n; ++step) {
    int i = ((from < 0 ? 0 : from) + step) % n;
    KitWeapon* w = weapon(i);
    if (!w || i == grenadeWeapon) continue;
    WeaponHandling h;
    w->readHandling(h);
    if (h.haveWeapon && h.cycleSelect) return i;
  }
  return from;
}

void WeaponInventory::onFirstFrame() {
  player_ = PlayerController::instance;
  // Every weapon starts lowered; the first selection raises one.
  for (auto& ref : weaponOrder)
    if (SceneObject* o = ref.get()) o->setActive(false);
  // The rule's answer is not trusted to name a filled slot: an empty or out-of-range one falls
  // back to the editor's firstWeapon.
  int first = firstWeaponRule ? firstWeaponRule(*this) : firstWeapon;
  if (!weaponObject(first)) {
    Log::warning("Weapon inventory: no weapon " + std::to_string(first) + ", starting with " +
                 std::to_string(firstWeapon));
    first = firstWeapon;
  }
  firstWeapon = first;
  // Ownership has to be set before the selection, because SelectWeapon refuses a weapon the player
  // does not have.
  if (KitWeapon* w = weapon(first)) w->setHaveWeapon(true);
  SelectWeapon(first);
}

bool WeaponInventory::SelectWeapon(int number) {
  if (switching || number == currentWeapon) return false;
  KitWeapon* w = weapon(number);
  if (!w) return false;
  WeaponHandling h;
  w->readHandling(h);
  // The grenade slot is let through without ownership; offhandGrenade checks its ammo instead.
  if (!h.haveWeapon && number != grenadeWeapon) return false;
  stopSequence("SelectWeapon");
  startSequence("SelectWeapon", SelectWeaponSequence(number));
  return true;
}

Sequence WeaponInventory::SelectWeaponSequence(int number) {
  switching = true;
  switchStartTime = Time::time();
  PlayerController* pc = player_.get();
  if (pc) {
    pc->zoomed = false;
    if (IronSights* s = pc->ironSights.get()) s->reloading = false;
  }
  // At the first selection nothing is held, so both waits are skipped. Otherwise a switchTime of
  // 0.4 gives 0.2 seconds to lower and 0.2 to raise.
  bool lowerFirst = currentWeapon >= 0;
  if (KitWeapon* old = heldWeapon()) old->CancelWeaponPull(false);
  if (lowerFirst) co_await wait(switchTime * 0.5f);
  if (SceneObject* old = weaponObject(currentWeapon)) old->setActive(false);
  previousWeapon = currentWeapon;
  currentWeapon = number;
  ++selections;
  if (SceneObject* o = weaponObject(number)) o->setActive(true);
  // The weapon starts its ready delay here, seeing the switching flag still set.
  if (KitWeapon* w = weapon(number)) w->InitializeWeapon();
  co_await wait(lowerFirst ? switchTime * 0.5f : 0.0f);
  switching = false;
}

bool WeaponInventory::GiveWeapon(int number) {
  KitWeapon* w = weapon(number);
  if (!w) return false;
  w->setHaveWeapon(true);
  // A running switch would make SelectWeapon refuse, so it is cut short and its flag cleared by
  // hand, as the stopped sequence no longer reaches the line that does so. The result is false
  // when the weapon is already held, though it has still been given.
  if (switching) {
    stopSequence("SelectWeapon");
    switching = false;
  }
  return SelectWeapon(number);
}

// Works as two phases across frames: a press starts the throw and raises the grenade, then later
// frames wait for grenadeThrown and go back to the earlier weapon.
void WeaponInventory::offhandGrenade() {
  InputState* in = player_ ? player_->input.get() : nullptr;
  KitWeapon* grenade = weapon(grenadeWeapon);
  if (!grenade || !in) return;
  if (!offhandThrowActive) {
    if (!in->grenadePress || switching || currentWeapon == grenadeWeapon) return;
    WeaponHandling h;
    grenade->readHandling(h);
    if (h.ammo <= 0) return;
    // Raise the grenade with its pin pulled; the grenade's own draw-and-release does the throw.
    offhandThrowActive = true;
    displayingGrenade = true;
    pulledGrenade = true;
    grenadeThrown = false;
    int back = currentWeapon;
    if (!SelectWeapon(grenadeWeapon)) {
      offhandThrowActive = displayingGrenade = pulledGrenade = false;
      return;
    }
    // Remembers the weapon to return to; the sequence writes the same number when it swaps the
    // weapons.
    previousWeapon = back;
    return;
  }
  if (currentWeapon == grenadeWeapon && !switching) displayingGrenade = false;
  if (grenadeThrown && !switching) {
    // Back to the weapon held before, with the short ready delay of an off-hand throw.
    grenadeThrown = false;
    offhandThrowActive = false;
    pulledGrenade = false;
    int back = previousWeapon;
    // Set before the selection so that the flag is already there when the sequence calls
    // InitializeWeapon.
    if (KitWeapon* w = weapon(back)) w->setOffhandThrow(true);
    SelectWeapon(back);
  }
}

void WeaponInventory::onFrame() {
  PlayerController* pc = player_.get();
  InputState* in = pc ? pc->input.get() : nullptr;
  if (pc && !pc->dead) {
    // Runs before the ordinary selection, so a throw started in this frame blocks the input below.
    // Slot 0 cannot serve as the off-hand grenade, since 0 means none.
    if (grenadeWeapon > 0) offhandGrenade();
    if (in && allowSwitching && !offhandThrowActive && !switching) {
      if (in->selectWeapon >= 0 && hasWeapon(in->selectWeapon)) SelectWeapon(in->selectWeapon);
      else if (in->selectNextPress) SelectWeapon(NextWeapon(currentWeapon));
    }
  }
  if (frameRule) frameRule(*this);
}

}  // namespace fl
