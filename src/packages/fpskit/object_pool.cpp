/*
 * Makes all copies of each pool's template at creation and then lends them out in rotation. Three
 * lists run parallel to pools: the copies, the position of the next one to try, and the number of
 * spawns. SpawnPooledObject moves the position on whether or not the earlier copies came back, so
 * ReturnToPool only hides an object and puts it under the pool. Until onCreate has filled the
 * lists, every index counts as out of range.
 */
#include "packages/fpskit/object_pool.h"

#include <algorithm>

#include "platform/log.h"

namespace fl {

Ref<ObjectPool> ObjectPool::instance;

void PoolEntry::reflect(Fields<PoolEntry>& r) {
  r.field("prefab", &PoolEntry::prefab);
  r.field("count", &PoolEntry::count);
}

FL_REGISTER(ObjectPool) { r.field("pools", &ObjectPool::pools); }

void ObjectPool::onCreate() {
  instance = this;
  objects_.assign(pools.size(), {});
  next_.assign(pools.size(), 0);
  spawned_.assign(pools.size(), 0);
  for (size_t i = 0; i < pools.size(); ++i) {
    const PoolEntry& e = pools[i];
    // An entry without a template keeps its empty list, so the indices of the entries after it do
    // not shift.
    if (!e.prefab) continue;
    // A count of -5 makes no copies and 5000 makes 1024.
    int n = std::clamp(e.count, 0, 1024);
    objects_[i].reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      SceneObject* o = instantiate(e.prefab, &transform());
      if (!o) {
        Log::error("Object pool: template " + e.prefab.name() + " could not be copied");
        break;
      }
      o->setActive(false);
      objects_[i].push_back(o);
    }
  }
}

void ObjectPool::onDestroy() {
  // A pool created later may have taken the slot, so only the current holder empties it.
  if (instance.get() == this) instance.reset();
}

int ObjectPool::size(int index) const {
  if (index < 0 || index >= poolCount()) return 0;
  return static_cast<int>(objects_[static_cast<size_t>(index)].size());
}

int ObjectPool::handedOut(int index) const {
  if (index < 0 || index >= poolCount()) return 0;
  return spawned_[static_cast<size_t>(index)];
}

SceneObject* ObjectPool::SpawnPooledObject(int index, const Vec3& position, const Quat& rotation) {
  if (index < 0 || index >= poolCount()) return nullptr;
  auto& list = objects_[static_cast<size_t>(index)];
  if (list.empty()) return nullptr;
  // In turn; an object that was destroyed outside the pool is skipped.
  for (size_t tries = 0; tries < list.size(); ++tries) {
    // A reference, so the step below is stored for the next call: with 3 copies, position 2 wraps
    // to 0.
    int& n = next_[static_cast<size_t>(index)];
    SceneObject* o = list[static_cast<size_t>(n)].get();
    n = (n + 1) % static_cast<int>(list.size());
    // The dead slot stays in the list and still counts in size(). One full round without a usable
    // copy ends in null.
    if (!o || o->destroyed()) continue;
    // The oldest goes out again: restart it as if fresh.
    if (o->activeSelf()) o->setActive(false);
    if (o->transform().parent()) o->transform().setParent(nullptr, true);
    // Placed while still inactive, so whatever activation sets off finds the object at its new
    // position.
    o->transform().setPositionAndRotation(position, rotation);
    o->setActive(true);
    ++spawned_[static_cast<size_t>(index)];
    return o;
  }
  return nullptr;
}

void ObjectPool::ReturnToPool(SceneObject& obj) {
  obj.setActive(false);
  obj.transform().setParent(&transform(), true);
}

}  // namespace fl
