/*
 * Plays the parachute drop as timed sequences, with movement kept apart from them in the physics
 * step. Each StateChanger switches animation states, sounds, cameras and objects between waits;
 * the jump also sets the flags that its onPhysicsStep() reads to move the trooper. The two shots
 * meet in one place, where ParaOpen silences the jump's sky sound through the static instance. The
 * landing script stands alone and swaps the descending figure for the soldier on first contact.
 * Scene references are tested before use, so an unset one skips its step.
 */
#include "game/enemies/paratroopers.h"

#include <cmath>

#include "packages/posing/dive_pose.h"
#include "platform/audio.h"
#include "platform/render.h"

namespace fl {

Ref<ParatrooperController> ParatrooperController::instance;
Ref<ParaOpen> ParaOpen::instance;

FL_REGISTER(ParatrooperController) {
  r.field("idleTimer", &ParatrooperController::idleTimer);
  r.field("runTimer", &ParatrooperController::runTimer);
  r.field("runningSpeed", &ParatrooperController::runningSpeed);
  r.field("jumpingSpeed", &ParatrooperController::jumpingSpeed);
  r.field("landingSpeed", &ParatrooperController::landingSpeed);
  r.field("isRunning", &ParatrooperController::isRunning, FieldRuntime);
  r.field("isJumping", &ParatrooperController::isJumping, FieldRuntime);
  r.field("isFlying", &ParatrooperController::isFlying);
  r.field("charAnim", &ParatrooperController::charAnim);
  r.field("rb", &ParatrooperController::rb);
  r.field("diveBiped", &ParatrooperController::diveBiped);
  r.field("parachuateObj", &ParatrooperController::parachuateObj);
  r.field("dummyTrooper", &ParatrooperController::dummyTrooper);
  r.field("cutScene", &ParatrooperController::cutScene);
  r.field("footStepsSound", &ParatrooperController::footStepsSound);
  r.field("c130Sound", &ParatrooperController::c130Sound);
  r.field("c130Interior", &ParatrooperController::c130Interior);
  r.field("skySound", &ParatrooperController::skySound);
  r.field("parachuateSound", &ParatrooperController::parachuateSound);
  r.method("StateChanger", &ParatrooperController::StateChanger);
}

FL_REGISTER(ParaOpen) {
  r.field("flyTimer", &ParaOpen::flyTimer);
  r.field("camTiming", &ParaOpen::camTiming);
  r.field("isFlying", &ParaOpen::isFlying);
  r.field("landingSpeed", &ParaOpen::landingSpeed);
  r.field("charAnim", &ParaOpen::charAnim);
  r.field("trooper", &ParaOpen::trooper);
  r.field("parachuate", &ParaOpen::parachuate);
  r.field("paraCam", &ParaOpen::paraCam);
  r.field("paraCam1", &ParaOpen::paraCam1);
  r.field("paraCam2", &ParaOpen::paraCam2);
  r.field("cutScene1", &ParaOpen::cutScene1);
  r.field("parachuateSound", &ParaOpen::parachuateSound);
  r.field("rb", &ParaOpen::rb);
  r.method("StateChanger", &ParaOpen::StateChanger);
}

FL_REGISTER(ParatrooperEnemies) {
  r.field("paratrooperSoldier", &ParatrooperEnemies::paratrooperSoldier);
  r.field("gunSoldier", &ParatrooperEnemies::gunSoldier);
  r.field("spawned", &ParatrooperEnemies::spawned);
}

namespace {
void show(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* obj = o.get()) obj->setActive(on);
}
void playOn(const Ref<SceneObject>& holder) {
  if (SceneObject* o = holder.get())
    if (AudioSource* s = o->getComponent<AudioSource>()) s->play();
}
void setState(const Ref<Animator>& a, const char* param, int v) {
  if (Animator* anim = a.get()) anim->setInteger(param, v);
}
Camera* cameraOf(const Ref<SceneObject>& o) { return o ? o->getComponent<Camera>() : nullptr; }
}  // namespace

// Disables the source instead of stopping the clip, and nothing here enables it again.
void silence(const Ref<SceneObject>& holder) {
  if (SceneObject* o = holder.get())
    if (AudioSource* s = o->getComponent<AudioSource>()) s->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// The jump

void ParatrooperController::onCreate() { instance = this; }

void ParatrooperController::onFirstFrame() {
  // The canopy is hidden before the sequence starts, and stays so until the dive is over.
  show(parachuateObj, false);
  startSequence("StateChanger", StateChanger());
}

// With the default timers the run starts at 2 s, the dive at 5 s, the canopy opens at 13 s and the
// cutscene is switched off at 17 s.
Sequence ParatrooperController::StateChanger() {
  co_await wait(idleTimer);
  silence(c130Sound);
  playOn(c130Interior);
  setState(charAnim, "CurrentState", 1);
  playOn(footStepsSound);
  // From here onPhysicsStep() carries him forward until the flag is cleared at the jump.
  isRunning = true;
  co_await wait(runTimer);

  silence(footStepsSound);
  silence(c130Interior);
  setState(charAnim, "CurrentState", 2);
  playOn(skySound);
  // The dive pose is enabled here and not disabled again by this sequence.
  if (DivePose* pose = diveBiped.get()) pose->setEnabled(true);
  // The two flags change together, so the run speed and the glide speed are not added to each
  // other.
  isRunning = false;
  isJumping = true;
  // Whatever slowed the world down before the jump, the dive plays at full speed.
  Time::setTimeScale(1);
  co_await wait(DiveSeconds);

  // The dummy goes and the canopy appears in the same step, with no wait between them.
  show(dummyTrooper, false);
  setState(charAnim, "CurrentState", 3);
  show(parachuateObj, true);
  playOn(parachuateSound);
  co_await wait(CanopySeconds);

  silence(skySound);
  show(cutScene, false);
  co_await nextFrame();
}

void ParatrooperController::onPhysicsStep() {
  const float dt = Time::fixedDeltaTime();
  Transform& me = transform();
  // Speeds are in units per second: 4 over a 0.02 s step moves him 0.08 units along his own
  // forward axis.
  if (isRunning) me.setPosition(me.position() + me.forward() * (runningSpeed * dt));
  // The forward glide goes on under the canopy: the jump never clears isJumping.
  if (isJumping) {
    me.setPosition(me.position() + me.forward() * (jumpingSpeed * dt));
    if (Rigidbody* body = rb.get()) body->setDrag(GlideDrag);
  }
  // Independent of the glide above: with both flags set he moves forward at jumpingSpeed and down
  // his own up axis at landingSpeed in the same step.
  if (isFlying) {
    me.setPosition(me.position() - me.up() * (landingSpeed * dt));
    if (Rigidbody* body = rb.get()) body->setDrag(GlideDrag);
  }
}

// ---------------------------------------------------------------------------------------------
// The parachute shot

void ParaOpen::onCreate() { instance = this; }

void ParaOpen::onFirstFrame() {
  show(parachuate, false);
  show(paraCam, false);
  // Starts wide at 60 degrees, so that the later cut to 20 reads as a zoom.
  if (Camera* c = cameraOf(paraCam)) c->fieldOfView = 60;
  startSequence("StateChanger", StateChanger());
}

// With the default timers the canopy opens at 3 s, the view changes to paraCam at 5 s, zooms at 7
// s and the scene is switched off at 11 s.
Sequence ParaOpen::StateChanger() {
  co_await wait(flyTimer);
  setState(charAnim, "CurrentAnim", 1);
  // The jump may not be in the scene, in which case there is no wind to silence.
  if (ParatrooperController* jump = ParatrooperController::instance.get()) silence(jump->skySound);
  playOn(parachuateSound);
  // setEulerAngles takes degrees, so the constant is converted: 116 radians is about 6646 degrees,
  // which after 18 full turns leaves a heading of about 166.
  if (SceneObject* t = trooper.get())
    t->transform().setEulerAngles(Vec3(0, CanopyHeadingRadians * radToDeg, 0));
  show(parachuate, true);
  show(paraCam1, true);
  show(paraCam2, false);
  co_await wait(camTiming);

  // paraCam1 gives way to paraCam; paraCam2 was switched off earlier and stays off.
  show(paraCam1, false);
  show(paraCam, true);
  co_await wait(2);

  // A zoom on the canopy.
  if (Camera* c = cameraOf(paraCam)) c->fieldOfView = 20;
  co_await wait(4);

  silence(parachuateSound);
  show(cutScene1, false);
  co_await nextFrame();
}

void ParaOpen::onPhysicsStep() {
  // isFlying starts true and the sequence does not touch it, so the glide runs from the first
  // physics step, before the canopy opens as well as after.
  if (!isFlying) return;
  Transform& me = transform();
  // landingSpeed acts along the forward axis here, not downward: 2 units per second by default.
  me.setPosition(me.position() + me.forward() * (static_cast<float>(landingSpeed) * Time::fixedDeltaTime()));
  if (Rigidbody* body = rb.get()) body->setDrag(3);
}

// ---------------------------------------------------------------------------------------------
// The landing

void ParatrooperEnemies::onCollisionEnter(const Collision&) {
  // Landing usually brings several contacts; only the first makes the swap, whatever was touched.
  if (spawned) return;
  spawned = true;
  SceneObject* gun = gunSoldier.get();
  if (SceneObject* para = paratrooperSoldier.get()) {
    // The position is copied before the figure is destroyed, so the soldier stands where it came
    // down. His rotation is left as the scene set it.
    if (gun) gun->transform().setPosition(para->transform().position());
    destroy(para);
  }
  // Activated only after the move, so he does not show at his old place. If the figure is already
  // gone, he appears where he stands.
  if (gun) gun->setActive(true);
}

}  // namespace fl
