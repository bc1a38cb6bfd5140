/*
 * Animates positions and plain values over time. The starting functions find the engine's Tween
 * system and store an entry under a rising id; the handle they return looks that id up for each
 * setting, so settings on a finished or cancelled tween do nothing. frameStage advances the
 * entries: it waits out the delay, fixes the start value, writes eased values, and at the end
 * writes the exact target and runs the completion callback. Cancelling during that pass only marks
 * entries dead, and sweep erases them afterwards, so callbacks may cancel and start tweens.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/ui.h"

namespace fl {

namespace {
Engine::SystemRegistration<Tween> registration(50);

constexpr float pi = 3.14159265358979f;

// Four parabolas joined end to end, each later one shifted to its own centre and raised so that
// the pieces meet at 1. For t = 0.5 the second applies: t becomes about -0.0455, its square times
// 7.5625 is 0.0156, and the result is 0.7656.
float outBounce(float t) {
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  if (t < 1 / d1) return n1 * t * t;
  if (t < 2 / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

float applyEase(Ease e, float t) {
  if (!(t > 0)) return 0;  // also NaN
  // The ends are returned exactly because some curves only come close to them: just above 0,
  // InElastic gives about -0.0005.
  if (t >= 1) return 1;
  constexpr float back = 1.70158f;
  constexpr float backInOut = back * 1.525f;
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * pi / 2);
    case Ease::OutSine: return std::sin(t * pi / 2);
    case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
    // The back and elastic curves leave the range 0 to 1, so a tween can pass outside its from and
    // to values. InBack at t = 0.5 is 0.3377 - 0.4254, about -0.088.
    case Ease::InBack: return (back + 1) * t * t * t - back * t * t;
    case Ease::OutBack: {
      float u = t - 1;
      return 1 + (back + 1) * u * u * u + back * u * u;
    }
    case Ease::InOutBack: {
      float u = 2 * t;
      if (t < 0.5f) return u * u * ((backInOut + 1) * u - backInOut) / 2;
      u -= 2;
      return (u * u * ((backInOut + 1) * u + backInOut) + 2) / 2;
    }
    case Ease::InElastic:
      return -std::pow(2.0f, 10 * t - 10) * std::sin((10 * t - 10.75f) * (2 * pi / 3));
    case Ease::OutElastic:
      return std::pow(2.0f, -10 * t) * std::sin((10 * t - 0.75f) * (2 * pi / 3)) + 1;
    case Ease::InOutElastic: {
      float s = std::sin((20 * t - 11.125f) * (2 * pi / 4.5f));
      if (t < 0.5f) return -(std::pow(2.0f, 20 * t - 10) * s) / 2;
      return std::pow(2.0f, -20 * t + 10) * s / 2 + 1;
    }
    case Ease::InBounce: return 1 - outBounce(1 - t);
    case Ease::OutBounce: return outBounce(t);
    // Each half runs a full bounce at double speed and half height. At t = 0.75 it is (1 +
    // outBounce(0.5)) / 2, about 0.883.
    case Ease::InOutBounce: return t < 0.5f ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Handles

TweenHandle& TweenHandle::setEase(Ease e) {
  if (tween_)
    if (auto* x = tween_->find(id_)) x->ease = e;
  return *this;
}
TweenHandle& TweenHandle::setDelay(float s) {
  // A negative, NaN or infinite delay becomes 0.
  if (tween_)
    if (auto* x = tween_->find(id_)) x->delay = std::max(0.0f, finiteOr(s, 0));
  return *this;
}
TweenHandle& TweenHandle::setUnscaledTime(bool unscaled) {
  if (tween_)
    if (auto* x = tween_->find(id_)) x->unscaled = unscaled;
  return *this;
}
TweenHandle& TweenHandle::setOnComplete(std::function<void()> fn) {
  if (tween_)
    if (auto* x = tween_->find(id_)) x->onComplete = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::setFrom(float v) {
  if (tween_)
    if (auto* x = tween_->find(id_)) {
      // Once the tween has started its from value is in use, and changing it would make the motion
      // jump, so a late call is ignored. Setting fromSet keeps frameStage from reading the start
      // off the object.
      if (!x->started) {
        x->from = finiteOr(v, 0);
        x->fromSet = true;
      }
    }
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Starting and ending

Tween* Tween::get() {
  // Without a current engine this is null, and the callers then return an empty handle, false or
  // 0.
  Engine* e = Engine::currentOrNull();
  return e ? e->system<Tween>() : nullptr;
}

TweenHandle Tween::add(SceneObject& owner, Target target, TweenAxis axis, float to, float duration) {
  Entry e;
  e.owner = &owner;
  e.target = target;
  e.axis = axis;
  e.to = finiteOr(to, 0);
  e.duration = std::max(0.0f, finiteOr(duration, 0));
  // Ids rise by one per tween; frameStage relies on that to recognise tweens added during its
  // pass.
  int id = nextId_++;
  entries_.emplace(id, std::move(e));
  return TweenHandle(this, id);
}

TweenHandle Tween::moveLocal(SceneObject& obj, TweenAxis axis, float to, float duration) {
  Tween* t = get();
  if (!t) return {};
  return t->add(obj, Target::LocalPosition, axis, to, duration);
}

TweenHandle Tween::moveAnchored(SceneObject& obj, TweenAxis axis, float to, float duration) {
  Tween* t = get();
  if (!t) return {};
  // Checked here to report the mistake at once; the component can still disappear later, which
  // read and write handle.
  if (!obj.getComponent<UiRect>()) {
    Log::error("tween: " + obj.name + " has no UiRect to move");
    return {};
  }
  if (axis == TweenAxis::Z) {
    Log::error("tween: an anchored position has no z");
    return {};
  }
  return t->add(obj, Target::AnchoredPosition, axis, to, duration);
}

TweenHandle Tween::value(SceneObject& owner, float from, float to, float duration,
                         std::function<void(float)> onUpdate) {
  Tween* t = get();
  if (!t) return {};
  TweenHandle h = t->add(owner, Target::Value, TweenAxis::X, to, duration);
  // Not null: add has just stored this entry under that id, and it is not dead.
  Entry* e = t->find(h.id());
  e->from = finiteOr(from, 0);
  e->fromSet = true;
  e->onUpdate = std::move(onUpdate);
  return h;
}

Tween::Entry* Tween::find(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.dead) return nullptr;
  return &it->second;
}

bool Tween::cancelId(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.dead) return false;
  it->second.dead = true;
  // During the frame pass an erase could invalidate the iterator frameStage is standing on, so the
  // entry stays, marked dead, until its final sweep.
  if (!updating_) entries_.erase(it);
  return true;
}

int Tween::cancelObject(const SceneObject& obj) {
  int n = 0;
  for (auto& [id, e] : entries_)
    if (!e.dead && e.owner.get() == &obj) {
      e.dead = true;
      ++n;
    }
  if (!updating_) sweep();
  return n;
}

bool Tween::cancel(int id) {
  Tween* t = get();
  return t && t->cancelId(id);
}
int Tween::cancel(SceneObject& obj) {
  Tween* t = get();
  return t ? t->cancelObject(obj) : 0;
}
bool Tween::isTweening(int id) {
  Tween* t = get();
  if (!t) return false;
  Entry* e = t->find(id);
  // An entry whose owner is gone stays stored until the next pass or sweep, but no longer counts
  // as running.
  return e && e->owner;
}
bool Tween::isTweening(const SceneObject& obj) {
  Tween* t = get();
  if (!t) return false;
  for (auto& [id, e] : t->entries_)
    if (!e.dead && e.owner.get() == &obj) return true;
  return false;
}
int Tween::count() {
  Tween* t = get();
  if (!t) return 0;
  int n = 0;
  for (auto& [id, e] : t->entries_)
    if (!e.dead && e.owner) ++n;
  return n;
}

void Tween::sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.dead || !it->second.owner) it = entries_.erase(it);
    else ++it;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading and writing the target

bool Tween::read(const Entry& e, float& out) const {
  SceneObject* o = e.owner.get();
  if (!o) return false;
  int i = static_cast<int>(e.axis);
  switch (e.target) {
    case Target::LocalPosition: out = o->transform().localPosition()[i]; return true;
    case Target::AnchoredPosition: {
      auto* r = o->getComponent<UiRect>();
      if (!r) return false;
      out = r->anchoredPosition()[i];
      return true;
    }
    case Target::Value: out = e.from; return true;
  }
  return false;
}

void Tween::write(Entry& e, float v) {
  SceneObject* o = e.owner.get();
  if (!o) return;
  int i = static_cast<int>(e.axis);
  switch (e.target) {
    case Target::LocalPosition: {
      // The whole vector is read afresh and only one component replaced, so tweens on different
      // axes of the same object do not undo each other.
      Vec3 p = o->transform().localPosition();
      p[i] = v;
      o->transform().setLocalPosition(p);
      break;
    }
    case Target::AnchoredPosition:
      if (auto* r = o->getComponent<UiRect>()) {
        Vec2 p = r->anchoredPosition();
        p[i] = v;
        r->setAnchoredPosition(p);
      } else {
        e.dead = true;  // the element lost its placement: nothing left to move
      }
      break;
    case Target::Value:
      if (e.onUpdate) {
        auto fn = e.onUpdate;  // the callback may cancel this tween
        fn(v);
      }
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The frame pass

void Tween::frameStage(float dt) {
  if (entries_.empty()) return;
  updating_ = true;
  // With nextId_ at 8, last is 7, and a tween started by a callback gets id 8 and is not visited.
  // Stopping at the first larger id needs entries_ to iterate in ascending order.
  const int last = nextId_ - 1;  // tweens made during this pass wait for the next frame
  const float unscaledDt = engine_.time().unscaledDeltaTime;
  for (auto it = entries_.begin(); it != entries_.end() && it->first <= last; ++it) {
    Entry& e = it->second;
    if (e.dead) continue;
    if (!e.owner) {
      e.dead = true;
      continue;
    }
    e.elapsed += e.unscaled ? unscaledDt : dt;
    // Time past the delay is not lost: with a delay of 0.1 and frames of 0.04, the third frame
    // reaches 0.12 and the tween starts with run at 0.02.
    if (e.elapsed < e.delay) continue;
    if (!e.started) {
      e.started = true;
      // The start is read only now, after the delay, so the motion begins from wherever the object
      // has got to by then. If there is nothing to read, the tween ends without calling
      // onComplete.
      if (!e.fromSet && !read(e, e.from)) {
        e.dead = true;
        continue;
      }
    }
    float run = e.elapsed - e.delay;
    // A small allowance so that a duration made of whole frames ends on its last frame even
    // though frame times do not add up exactly in floats.
    bool done = e.duration <= 0 || run >= e.duration - 1e-5f;
    if (!done) {
      write(e, e.from + (e.to - e.from) * applyEase(e.ease, run / e.duration));
      continue;
    }
    // Writes the target itself, not an eased value, so no rounding error remains at the end.
    write(e, e.to);
    if (e.dead) continue;  // cancelled by its own update
    // Marked dead before the callback runs, so inside onComplete this tween already counts as
    // finished: isTweening and cancel return false for its id.
    e.dead = true;
    auto fn = std::move(e.onComplete);
    if (fn) fn();
  }
  updating_ = false;
  // Runs after updating_ is cleared and the loop's iterator is no longer used, so erasing is
  // possible again.
  sweep();
}

}  // namespace fl
