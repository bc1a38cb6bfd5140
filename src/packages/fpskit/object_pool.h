#pragma once
// The object pool: copies of effect, shell and projectile templates made once when the scene
// starts and handed out again and again, so firing never creates objects. A pool hands out its
// objects in turn; when all are out the oldest is taken back.
#include <vector>

#include "platform/engine.h"

namespace fl {

struct PoolEntry {
  Template prefab;
  int count = 8;
  static void reflect(Fields<PoolEntry>& r);
};

class ObjectPool : public Script {
  FL_OBJECT(ObjectPool, Script)
 public:
  static Ref<ObjectPool> instance;

  std::vector<PoolEntry> pools;  // by pool index

  void onCreate() override;
  void onDestroy() override;

  // The next object of pool `index`, active, at the given placement and unparented; null for an
  // index without a pool.
  SceneObject* SpawnPooledObject(int index, const Vec3& position, const Quat& rotation);
  // Puts an object back: inactive, under the pool.
  void ReturnToPool(SceneObject& obj);
  int poolCount() const { return static_cast<int>(objects_.size()); }
  int size(int index) const;
  int handedOut(int index) const;  // spawns so far

 private:
  std::vector<std::vector<Ref<SceneObject>>> objects_;
  std::vector<int> next_;
  std::vector<int> spawned_;
};

}  // namespace fl
