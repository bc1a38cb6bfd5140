// Colliders: adding, changing and removing them, and placing each in Bullet, either as a child of
// its body's compound or as an object of its own.
#include "platform/physics_world_impl.h"

namespace fl {

// Takes a collider out of Bullet (out of its body's compound or out of the world).
void PhysicsWorld::Impl::detach(ColliderRec& c, bool rebuildBody) {
  // The list entry goes first, so a rebuild works from the remaining children. With rebuildBody
  // false the compound still holds the old child, and the caller has to bring it back in step with
  // the list.
  if (c.compoundChild()) {
    BodyRec* b = bodyAt(c.body);
    b->children.erase(std::find(b->children.begin(), b->children.end(), c.index));
    c.childIndex = -1;
    if (rebuildBody) rebuild(*b);
  }
  // Only the world membership ends here. The object stays allocated, and placeStandalone reuses it
  // on the next attach.
  if (c.inWorld) {
    world.removeCollisionObject(c.object.get());
    c.inWorld = false;
  }
  if (c.follower) {
    BodyRec* b = bodyAt(c.body);
    b->followers.erase(std::find(b->followers.begin(), b->followers.end(), c.index));
    c.follower = false;
  }
  // With its pairs gone, a detached collider gets no exit event from the next collectPairs, and
  // one put back while still touching is reported as a new enter.
  dropPairsOf(c.index);
}

// Expects a collider that is out of Bullet and has its shape built. The user index and pointer set
// on first use are what resolve() and bodyIndexOf() read to get from a Bullet object back to its
// record.
void PhysicsWorld::Impl::placeStandalone(ColliderRec& c) {
  if (!c.object) {
    c.object = std::make_unique<btCollisionObject>();
    c.object->setUserIndex(kKindCollider);
    c.object->setUserPointer(&c);
  }
  btCollisionObject& o = *c.object;
  o.setCollisionShape(c.btShape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.body != kNone) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  // A carried collider's pose is relative to its body's owner frame, otherwise it is a world pose.
  // Without rotations, an owner at (10,0,0), pose (1,0,0) and offset (0,2,0) give (11,2,0).
  btTransform t = bt(c.pose) * c.offset;
  if (c.body != kNone) t = bodyAt(c.body)->ownerTransform() * t;
  o.setWorldTransform(t);
  o.setInterpolationWorldTransform(t);
  world.addCollisionObject(&o, layerBit(c.layer), standaloneFlags(c));
  // Static solids sleep, so Bullet neither refreshes their bounds each step nor tests them
  // against sleeping bodies; triggers and carried colliders stay awake to notice what arrives.
  if (c.body == kNone && !c.trigger)
    o.forceActivationState(ISLAND_SLEEPING);
  else
    o.forceActivationState(DISABLE_DEACTIVATION);
  c.inWorld = true;
  if (c.body != kNone) {
    c.follower = true;
    bodyAt(c.body)->followers.push_back(c.index);
  }
}

// Call it only on a detached collider, or its index would be listed twice. A disabled one is left
// out of Bullet with its record intact.
void PhysicsWorld::Impl::attach(ColliderRec& c) {
  if (!c.enabled) return;
  if (wantsCompound(c)) {
    BodyRec* b = bodyAt(c.body);
    auto& ch = b->children;
    // Sorted by collider index, so child order does not depend on attach order: 5 put into {2,7}
    // gives {2,5,7}. Later children shift by one, hence the whole rebuild.
    ch.insert(std::upper_bound(ch.begin(), ch.end(), c.index), c.index);
    rebuild(*b);
  } else {
    placeStandalone(c);
  }
}

// The index may sit in either half of the key. remove_if keeps the rest in order, which the merge
// in collectPairs relies on.
void PhysicsWorld::Impl::dropPairsOf(uint32_t index) {
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                             [&](const PairState& p) {
                               return static_cast<uint32_t>(p.key >> 32) == index ||
                                      static_cast<uint32_t>(p.key) == index;
                             }),
              pairs.end());
}

// ---- colliders

ColliderId PhysicsWorld::addCollider(const ColliderDesc& d) {
  Impl& w = *impl_;
  uint32_t idx;
  // A reused slot keeps the generation that removeCollider raised, so ids of its former collider
  // still fail in col().
  if (!w.freeColliders.empty()) {
    idx = w.freeColliders.back();
    w.freeColliders.pop_back();
  } else {
    idx = static_cast<uint32_t>(w.colliders.size());
    w.colliders.push_back(std::make_unique<ColliderRec>());
    w.colliders.back()->index = idx;
    w.colliders.back()->world = &w;
  }
  ColliderRec& c = *w.colliders[idx];
  c.alive = true;
  c.shape = d.shape;
  c.pose = d.pose;
  c.scale = d.scale;
  // The layer is used as a shift count and as a row of the 32-entry matrix, so it must stay within
  // 0 to 31; 40 becomes 31.
  c.layer = std::clamp(d.layer, 0, 31);
  c.trigger = d.isTrigger;
  c.enabled = d.enabled;
  c.owner = d.owner;
  // A stale or unknown body id is no error: the collider is then placed as a static one.
  BodyRec* b = w.body(d.body);
  c.body = b ? b->index : kNone;
  c.childIndex = -1;
  c.inWorld = c.follower = false;
  // The shape has to exist before attach, which hands it to Bullet.
  w.buildShape(c);
  w.attach(c);
  ++w.liveColliders;
  return c.id();
}

void PhysicsWorld::removeCollider(ColliderId id) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  // Bullet holds raw pointers to the object and shape, so both must leave it before they are freed
  // below.
  w.detach(*c);
  for (auto it = w.ignored.begin(); it != w.ignored.end();) {
    if (static_cast<uint32_t>(it->first >> 32) == c->index || static_cast<uint32_t>(it->first) == c->index)
      it = w.ignored.erase(it);
    else
      ++it;
  }
  // Users go before what they use: the object points at the shape, and a mesh shape reads through
  // meshIface.
  c->object.reset();
  c->btShape.reset();
  c->meshIface.reset();
  c->shape.mesh.reset();
  c->owner = nullptr;
  c->alive = false;
  c->body = kNone;
  // Raising the generation makes every id handed out for this collider stale. On overflow 0 is
  // skipped, so the count goes from 4294967295 to 1.
  if (++c->gen == 0) c->gen = 1;
  w.freeColliders.push_back(c->index);
  --w.liveColliders;
}

bool PhysicsWorld::alive(ColliderId c) const { return impl_->col(c) != nullptr; }

void PhysicsWorld::setColliderPose(ColliderId id, const PhysPose& pose, const glm::vec3& scale) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  const bool rescaled = scale != c->scale;
  c->pose = pose;
  // A new scale needs a new shape, and the old one must be out of Bullet before buildShape
  // replaces it. This path also drops the collider's pairs, while a plain move keeps them.
  if (rescaled) {
    w.detach(*c);
    c->scale = scale;
    w.buildShape(*c);
    w.attach(*c);
    return;
  }
  if (c->compoundChild()) {
    BodyRec* b = w.bodyAt(c->body);
    // Children are stored relative to the centre of mass, so the owner-frame pose is taken through
    // the inverse of principal. With principal at (0,1,0) and no offset or rotation, pose (0,3,0)
    // becomes (0,2,0). The mass centre itself is not recomputed here.
    b->compound->updateChildTransform(c->childIndex, b->principal.inverse() * bt(pose) * c->offset, true);
    w.world.updateSingleAabb(b->rb.get());
  } else if (c->inWorld) {
    btTransform t = bt(pose) * c->offset;
    if (c->body != kNone) t = w.bodyAt(c->body)->ownerTransform() * t;
    c->object->setWorldTransform(t);
    c->object->setInterpolationWorldTransform(t);
    // Sleeping statics get no bounds refresh from the step, so the broadphase box is updated here
    // at once.
    w.world.updateSingleAabb(c->object.get());
  }
}

void PhysicsWorld::setColliderShape(ColliderId id, const ShapeDesc& shape) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  w.detach(*c);
  c->shape = shape;
  w.buildShape(*c);
  w.attach(*c);
}

void PhysicsWorld::setColliderLayer(ColliderId id, int layer) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  layer = std::clamp(layer, 0, 31);
  if (layer == c->layer) return;
  c->layer = layer;
  // A compound child has no proxy of its own to edit, so its body is rebuilt. A standalone
  // collider's group is changed in place and its pairs are then filtered again.
  if (c->compoundChild()) {
    w.rebuild(*w.bodyAt(c->body));
  } else if (c->inWorld) {
    c->object->getBroadphaseHandle()->m_collisionFilterGroup = layerBit(layer);
    w.refresh(c->object.get());
  }
}

void PhysicsWorld::setColliderTrigger(ColliderId id, bool trigger) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c || c->trigger == trigger) return;
  // The flag decides between compound and standalone, so a carried box changes places when it
  // flips. A carried mesh stays standalone either way.
  w.detach(*c);
  c->trigger = trigger;
  w.attach(*c);
}

void PhysicsWorld::setColliderEnabled(ColliderId id, bool enabled) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c || c->enabled == enabled) return;
  w.detach(*c);
  c->enabled = enabled;
  w.attach(*c);
}

void PhysicsWorld::setColliderBody(ColliderId id, BodyId bid, const PhysPose& pose) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  BodyRec* b = w.body(bid);
  uint32_t nb = b ? b->index : kNone;
  // Must run before body changes, because detach uses the old body to find the lists that hold
  // this collider.
  w.detach(*c);
  c->body = nb;
  c->pose = pose;
  w.attach(*c);
}

int PhysicsWorld::colliderLayer(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c ? c->layer : 0;
}
bool PhysicsWorld::colliderTrigger(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c && c->trigger;
}
bool PhysicsWorld::colliderEnabled(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c && c->enabled;
}
BodyId PhysicsWorld::colliderBody(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  if (!c || c->body == kNone) return BodyId{};
  return impl_->bodyAt(c->body)->id();
}
void* PhysicsWorld::colliderOwner(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c ? c->owner : nullptr;
}

bool PhysicsWorld::colliderBounds(ColliderId id, glm::vec3& mn, glm::vec3& mx) const {
  ColliderRec* c = impl_->col(id);
  // A disabled collider has no place in Bullet, so mn and mx are left untouched. For the others
  // the shape itself is asked, as a compound's broadphase box covers all the children.
  if (!c || (!c->inWorld && !c->compoundChild())) return false;
  btVector3 a, b;
  c->btShape->getAabb(impl_->shapeWorld(*c), a, b);
  mn = gl(a);
  mx = gl(b);
  return true;
}

}  // namespace fl
