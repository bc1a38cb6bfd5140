/*
 * Splits the player's movement between the frame and the physics step. The frame turns input into
 * stance and sprint flags, fits capsule and camera height to them, then tests for water, which
 * needs the fresh camera height. The physics step looks for ground first and then drives the rigid
 * body's velocity from those flags. The queued jump carries a press from one to the other, and the
 * highest point reached since the ground was last touched gives the fall distance.
 */
#include "packages/fpskit/movement_controller.h"

#include <algorithm>
#include <cmath>

#include "packages/fpskit/input_state.h"
#include "packages/fpskit/iron_sights.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "platform/render.h"

namespace fl {

FL_REGISTER(MovementController) {
  r.field("walkSpeed", &MovementController::walkSpeed);
  r.field("sprintSpeed", &MovementController::sprintSpeed);
  r.field("crouchSpeed", &MovementController::crouchSpeed);
  r.field("proneSpeed", &MovementController::proneSpeed);
  r.field("swimSpeed", &MovementController::swimSpeed);
  r.field("jumpSpeed", &MovementController::jumpSpeed);
  r.field("acceleration", &MovementController::acceleration);
  r.field("airControl", &MovementController::airControl);
  r.field("standingHeight", &MovementController::standingHeight);
  r.field("crouchingHeight", &MovementController::crouchingHeight);
  r.field("proneHeight", &MovementController::proneHeight);
  r.field("capsuleRadius", &MovementController::capsuleRadius);
  r.field("standingCamHeight", &MovementController::standingCamHeight);
  r.field("crouchCamHeight", &MovementController::crouchCamHeight);
  r.field("proneCamHeight", &MovementController::proneCamHeight);
  r.field("camHeightSpeed", &MovementController::camHeightSpeed);
  r.field("sprintForwardOnly", &MovementController::sprintForwardOnly);
  r.field("sprintReload", &MovementController::sprintReload);
  r.field("playerHeightMod", &MovementController::playerHeightMod);
  r.field("holdBreathDuration", &MovementController::holdBreathDuration);
  r.field("drownDamage", &MovementController::drownDamage);
  r.field("groundMask", &MovementController::groundMask);
  r.field("waterMask", &MovementController::waterMask);
  r.field("inputX", &MovementController::inputX, FieldRuntime);
  r.field("inputY", &MovementController::inputY, FieldRuntime);
  r.field("sprintActive", &MovementController::sprintActive, FieldRuntime);
  r.field("cancelSprint", &MovementController::cancelSprint, FieldRuntime);
  r.field("moving", &MovementController::moving, FieldRuntime);
  r.field("prone", &MovementController::prone, FieldRuntime);
  r.field("crouched", &MovementController::crouched, FieldRuntime);
  r.field("grounded", &MovementController::grounded, FieldRuntime);
  r.field("jumping", &MovementController::jumping, FieldRuntime);
  r.field("fallingDistance", &MovementController::fallingDistance, FieldRuntime);
  r.field("midPos", &MovementController::midPos, FieldRuntime);
  r.field("proneRisen", &MovementController::proneRisen, FieldRuntime);
  r.field("swimming", &MovementController::swimming, FieldRuntime);
  r.field("holdingBreath", &MovementController::holdingBreath, FieldRuntime);
  r.field("breathTimer", &MovementController::breathTimer, FieldRuntime);
  r.field("lowerGunForSwim", &MovementController::lowerGunForSwim, FieldRuntime);
  r.field("lowerGunForClimb", &MovementController::lowerGunForClimb, FieldRuntime);
  r.field("holdingObject", &MovementController::holdingObject, FieldRuntime);
  r.field("hideWeapon", &MovementController::hideWeapon, FieldRuntime);
  r.field("waterLevel", &MovementController::waterLevel, FieldRuntime);
  r.field("capsule", &MovementController::capsule);
  r.field("body", &MovementController::body);
}

void MovementController::onCreate() {
  if (!capsule) capsule = getComponent<CapsuleCollider>();
  if (!body) body = getComponent<Rigidbody>();
  // Without frozen rotation, contacts could tip the capsule over. Centring it at half its height
  // puts its lower end on the object's origin, the feet.
  if (Rigidbody* b = body.get()) b->setFreezeRotation(true);
  if (CapsuleCollider* c = capsule.get()) {
    c->setRadius(capsuleRadius);
    c->setHeight(standingHeight);
    c->setCenter(Vec3(0, standingHeight * 0.5f, 0));
  }
  midPos = standingCamHeight;
  highestY_ = transform().position().y;
}

// Read again because the player may have been placed after creation; the old height would
// otherwise count as part of a fall.
void MovementController::onFirstFrame() { highestY_ = transform().position().y; }

// Prone outranks crouched here, as it does for camera height and speed.
float MovementController::currentHeight() const {
  return prone ? proneHeight : crouched ? crouchingHeight : standingHeight;
}

bool MovementController::roomToStand(float height) const {
  // Nothing solid between the top of the current capsule and the top of the taller one.
  Vec3 feet = transform().position();
  // From crouched to standing, the cast starts at 1.2 - 0.4 = 0.8 above the feet and runs 1.8 -
  // 0.8 = 1.0 upward.
  float from = currentHeight() - capsuleRadius;
  Vec3 start = feet + Vec3(0, std::max(from, capsuleRadius), 0);
  float rise = height - from;
  if (rise <= 0) return true;
  Hit h;
  // The sphere is a tenth thinner than the capsule, so a wall the player merely leans on doesn't
  // block standing up.
  return !Physics::sphereCast(start, capsuleRadius * 0.9f, up, h, rise, groundMask, QueryTriggers::Ignore);
}

void MovementController::readInput() {
  InputState* in = InputState::current();
  PlayerController* pc = PlayerController::instance.get();
  bool alive = !pc || !pc->dead;
  inputX = (in && alive) ? in->moveX : 0;
  inputY = (in && alive) ? in->moveY : 0;
  moving = std::fabs(inputX) > 0.1f || std::fabs(inputY) > 0.1f;
  // A dead player, or one without input, keeps the present stance but loses both sprint flags, and
  // no jump is queued.
  if (!in || !alive) {
    sprintActive = false;
    cancelSprint = false;
    return;
  }
  // A press leads from prone to crouched, from crouched to standing and from standing to crouched.
  // Under a low ceiling a rise is refused and the stance stays as it was.
  if (in->crouchPress) {
    if (prone) {
      if (roomToStand(crouchingHeight)) prone = false, crouched = true, proneRisen = true;
    } else if (crouched) {
      if (roomToStand(standingHeight)) crouched = false;
    } else {
      crouched = true;
    }
  }
  if (in->pronePress && !swimming) {
    if (prone) {
      if (roomToStand(standingHeight)) prone = false, crouched = false, proneRisen = true;
    } else {
      prone = true;
      crouched = false;
    }
  }
  if (in->jumpPress) {
    if (prone || crouched) {
      // A jump press first stands the player up.
      if (roomToStand(standingHeight)) {
        if (prone) proneRisen = true;
        prone = crouched = false;
      }
    } else if (grounded || swimming) {
      // Queued rather than applied, since a frame may pass without a physics step and the press
      // would be lost.
      jumpQueued_ = true;
    }
  }
  bool zoomed = pc && pc->zoomed;
  bool forward = inputY > 0.1f;
  // Set only while the sprint button is held, so it tells a refused sprint from one that wasn't
  // asked for. The swimming flag used below is still that of the previous frame.
  cancelSprint = in->sprintHold && (zoomed || in->fireHold || inputY < -0.1f);
  sprintActive = in->sprintHold && moving && !cancelSprint && !crouched && !prone && !swimming &&
                 (!sprintForwardOnly || forward);
}

void MovementController::updateStance(float dt) {
  float h = currentHeight();
  // The capsule changes length at once while the camera height glides. Its radius is held to half
  // the length, because a capsule can't be shorter than its own width.
  if (CapsuleCollider* c = capsule.get(); c && c->height() != h) {
    c->setHeight(h);
    c->setCenter(Vec3(0, h * 0.5f, 0));
    c->setRadius(std::min(capsuleRadius, h * 0.5f));
  }
  float target = prone ? proneCamHeight : crouched ? crouchCamHeight : standingCamHeight;
  float k = 1 - std::exp(-camHeightSpeed * dt);
  midPos += (target - midPos) * k;
  // An exponential approach never quite arrives, so the last 2 mm are closed in one step.
  if (std::fabs(target - midPos) < 0.002f) midPos = target;
  // Rising to a crouch clears the flag in the same frame. Rising to full height keeps it until the
  // camera passes 1.65 - 0.01 = 1.64, about 0.8 s from prone at the default speed.
  if (proneRisen && (prone || midPos >= standingCamHeight - 0.01f || crouched)) {
    proneRisen = !prone && !crouched && midPos < standingCamHeight - 0.01f;
  }
}

void MovementController::updateWater(float dt) {
  Vec3 feet = transform().position();
  Hit h;
  // A water surface above the chest: swimming; above the eye: holding breath.
  bool surfaceAboveChest = Physics::raycast(feet + Vec3(0, standingHeight * 0.5f, 0), up, h, 200, waterMask,
                                            QueryTriggers::Collide);
  swimming = surfaceAboveChest;
  waterLevel = surfaceAboveChest ? h.point.y : 0;
  // With the feet at 0 and the eye at 1.65, a surface at 1.2 means swimming with the gun lowered;
  // a surface at 3 means holding breath with the gun up again.
  holdingBreath = surfaceAboveChest && h.point.y > feet.y + midPos;
  lowerGunForSwim = swimming && !holdingBreath;
  if (holdingBreath) {
    breathTimer += dt;
    // Scaling by dt keeps the loss at drownDamage per second at any frame rate. Coming up for air
    // resets the timer in full.
    if (breathTimer > holdBreathDuration)
      if (PlayerController* pc = PlayerController::instance.get()) pc->ApplyDamage(drownDamage * dt);
  } else {
    breathTimer = 0;
  }
}

void MovementController::onFrame() {
  float dt = Time::deltaTime();
  readInput();
  updateStance(dt);
  updateWater(dt);
  hideWeapon = lowerGunForSwim || lowerGunForClimb || holdingObject;
  // Deep water ends prone and crouch without the headroom test. The capsule follows in the next
  // frame, since updateStance has already run.
  if (swimming) prone = crouched = false;
  // While sprinting the held weapon may reload on the run.
  if (sprintActive)
    if (PlayerController* pc = PlayerController::instance.get())
      if (WeaponInventory* inv = pc->inventory.get())
        if (KitWeapon* w = inv->heldWeapon()) w->CheckForReload();
}

void MovementController::checkGround() {
  Vec3 feet = transform().position();
  float r = std::min(capsuleRadius, currentHeight() * 0.5f) * 0.9f;
  Hit h;
  // With the standing radius the sphere is 0.36 wide from its centre and starts with its underside
  // 0.05 above the feet. The 0.12 cast therefore finds ground down to 0.07 below them.
  grounded = Physics::sphereCast(feet + Vec3(0, r + 0.05f, 0), r, down, h, 0.12f, groundMask, QueryTriggers::Ignore);
  if (grounded) {
    fallingDistance = 0;
    highestY_ = feet.y;
  } else {
    // A jump from 0 up to 1 that has come down to 0.4 gives a fall of 0.6. Touching ground sets
    // the distance back to 0.
    highestY_ = std::max(highestY_, feet.y);
    fallingDistance = highestY_ - feet.y;
  }
}

void MovementController::onPhysicsStep() {
  Rigidbody* b = body.get();
  if (!b) return;
  float dt = Time::fixedDeltaTime();
  checkGround();
  Vec3 v = b->velocity();
  // Just after take-off the ground cast can still hit, so the flag is cleared only once the upward
  // speed is gone.
  if (grounded && v.y <= 0.01f) jumping = false;

  // Directions from the view's yaw.
  // The view is looked up once: finding the main camera walks every camera.
  if (!view_)
    if (Camera* cam = Camera::main()) view_ = &cam->transform();
  Vec3 fwd = view_ ? view_->forward() : transform().forward();
  fwd.y = 0;
  fwd = normalizeSafe(fwd);
  // Looking straight up or down leaves no level direction, so the world's forward axis stands in.
  if (glm::length2(fwd) < 0.5f) fwd = forward;
  Vec3 rightDir(fwd.z, 0, -fwd.x);
  Vec3 wish = rightDir * inputX + fwd * inputY;
  // Keeps diagonals from being faster, as (1, 1) has length 1.41, while a half-pushed stick still
  // walks slowly.
  if (glm::length2(wish) > 1) wish = glm::normalize(wish);
  float speed = swimming ? swimSpeed
                : prone  ? proneSpeed
                : crouched ? crouchSpeed
                : sprintActive ? sprintSpeed
                               : walkSpeed;
  Vec3 target = wish * speed;
  Vec3 horiz(v.x, 0, v.z);
  float accel = acceleration * ((grounded || swimming) ? 1.0f : airControl);
  // At the defaults, reaching walking speed from rest takes 4 / 30 = 0.13 s on the ground and four
  // times that in the air. The vertical speed is left to gravity and jumps.
  horiz = moveTowards(horiz, target, accel * dt);
  v.x = horiz.x;
  v.z = horiz.z;

  if (swimming) {
    b->setUseGravity(false);
    InputState* in = InputState::current();
    // Jump swims up, sprint without a direction dives, and otherwise the player sinks slowly. The
    // queued jump is dropped so that it can't fire on leaving the water.
    float wantY = (in && in->jumpHold) ? swimSpeed : (in && in->sprintHold && !moving) ? -swimSpeed : -0.3f;
    v.y = moveTowards(v.y, wantY, acceleration * dt);
    jumpQueued_ = false;
  } else {
    b->setUseGravity(true);
    if (jumpQueued_ && grounded) {
      v.y = jumpSpeed;
      jumping = true;
      grounded = false;
    }
    // Dropped even when it wasn't used, so a press can't cause a late jump on landing.
    jumpQueued_ = false;
  }
  b->setVelocity(v);
}

void MovementController::Teleport(const Vec3& feet) {
  transform().setPosition(feet);
  if (Rigidbody* b = body.get()) b->setVelocity(Vec3(0));
  // Without this reset, a teleport to a lower place would count as a fall from the old height.
  highestY_ = feet.y;
  fallingDistance = 0;
  if (PlayerController* pc = PlayerController::instance.get())
    if (LookControl* l = pc->look()) l->notePlayerMoved(static_cast<float>(Time::time()));
}

}  // namespace fl
