// Particle emitters: counted emission and particle lifetimes.
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/render_internal.h"

namespace fl {

using render_detail::renderSystem;

// ---------------------------------------------------------------------------------------------
// Particle emitters

FL_REGISTER(ParticleSystem) {
  r.field("playOnAwake", &ParticleSystem::playOnAwake);
  r.field("looping", &ParticleSystem::looping);
  r.field("duration", &ParticleSystem::duration);
  r.field("emissionRate", &ParticleSystem::emissionRate);
  r.field("startLifetime", &ParticleSystem::startLifetime);
  r.field("maxParticles", &ParticleSystem::maxParticles);
  r.method("Play", &ParticleSystem::play);
  // stop is overloaded, so the cast picks the form without arguments.
  r.method("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::stop));
  r.method("Pause", &ParticleSystem::pause);
  r.method("Clear", &ParticleSystem::clear);
  r.method("Emit", &ParticleSystem::emit);
}

void ParticleSystem::enabledStateChanged(bool running) {
  live_ = running;
  if (running) {
    // An emitter hidden and shown again before the next compact is still in the list; the flag
    // keeps it from being added, and simulated, twice.
    if (!listed_)
      if (RenderSystem* r = renderSystem()) {
        listed_ = true;
        r->particles_.emplace_back(this);
      }
    if (playOnAwake) play();
  } else {
    // An emitter on a hidden object shows nothing; it starts over when shown again.
    stop(true);
  }
}

void ParticleSystem::play() {
  // Resuming keeps the elapsed time and the carried fraction; only a start from the stopped state
  // resets them.
  if (paused_) {
    paused_ = false;
    return;
  }
  if (playing_) return;
  playing_ = true;
  elapsed_ = 0;
  rateCarry_ = 0;
}

void ParticleSystem::stop(bool clearParticles) {
  playing_ = false;
  paused_ = false;
  if (clearParticles) clear();
}

void ParticleSystem::pause() {
  // Pausing a stopped emitter does nothing. While paused, simulate returns at once, so living
  // particles freeze too.
  if (playing_) paused_ = true;
}

void ParticleSystem::clear() {
  batches_.clear();
  alive_ = 0;
}

bool ParticleSystem::isEmitting() const { return playing_ && !paused_ && (looping || elapsed_ < duration); }

void ParticleSystem::spawn(int64_t count) {
  int room = std::max(0, maxParticles - alive_);
  // Particles beyond the limit are dropped, not postponed: with maxParticles 100 and 95 alive, a
  // request for 20 adds 5. The comparison is done in 64 bits before narrowing.
  int n = static_cast<int>(std::min<int64_t>(count, room));
  if (n <= 0) return;
  totalEmitted_ += n;
  alive_ += n;
  batches_.push_back({clock_ + std::max(0.0f, startLifetime), n});
}

void ParticleSystem::emit(int count) {
  if (count <= 0) return;
  // Records the number asked for, while totalEmitted_ in spawn records the number that fitted.
  emitCount_ += count;
  ++emitCalls_;
  lastEmit_ = count;
  lastEmitPosition_ = gameObjectPtr() ? transform().position() : Vec3(0);
  spawn(count);
}

void ParticleSystem::simulate(float dt) {
  // The negated test also turns away a NaN step, which would spoil the clock for good.
  if (paused_ || !(dt > 0)) return;
  clock_ += dt;
  // Expired batches go first, so that their room is free for this step's particles.
  while (!batches_.empty() && batches_.front().death <= clock_) {
    alive_ -= batches_.front().count;
    batches_.pop_front();
  }
  // Placed after the ageing above, so a stopped emitter's remaining particles still die on time.
  if (!playing_) return;
  double before = elapsed_;
  elapsed_ += dt;
  // A one-shot emitter emits only for the part of the step inside its duration: from 0.9 with a
  // step of 0.2 and a duration of 1, that is 0.1.
  double emitting = looping ? dt : std::max(0.0, std::min<double>(elapsed_, duration) - before);
  if (emitting > 0 && emissionRate > 0) {
    rateCarry_ += emissionRate * emitting;
    // The fraction is carried over, so low rates are not lost: 10 per second over 0.25 seconds
    // gives 2.5, which spawns 2 and keeps 0.5.
    auto n = static_cast<int64_t>(std::floor(rateCarry_));
    rateCarry_ -= static_cast<double>(n);
    spawn(n);
  }
  // A one-shot emitter counts as playing until its last particle has died.
  if (!looping && elapsed_ >= duration && alive_ == 0) playing_ = false;
}

}  // namespace fl
