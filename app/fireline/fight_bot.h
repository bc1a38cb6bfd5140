#pragma once
// The fight bot: the player's hands in a fight, for autoplay. Each frame it picks the living enemy
// it can see from the camera (a campaign soldier whose mind is still on, a team-match soldier of
// the red side with health left, or a helicopter, drone or aircraft not yet shot down): an
// aircraft in reach that has slowed to fire on the player first, else the nearest soldier, else
// the nearest vehicle. It turns the view toward it
// through the look input down the sights, leading a moving target by what it moved since the last
// frame, and once the view rests on it fires: a semi-automatic gun with taps of the fire button, an
// automatic one (and any gun on an aircraft level, where the mini-gun fires only while the
// trigger is held) by holding the button while the view stays on. An empty magazine is reloaded
// with the reload button. It touches nothing a player could not: every action is an injected input
// of the next frame.
//
// Callers (the campaign and team-match bots) make one FightBot per mission and call frame() after
// every frame of play; it returns whether it is engaging someone, so the caller may walk or wait
// when it is not. release() lets go of the trigger (a cutscene, a panel).
#include <cstdint>

#include "platform/engine.h"
#include "platform/math.h"

namespace fl {
class PlayerController;
}

namespace fl::app {

struct FightBotSettings {
  float aimSlack = 0.12f;      // metres from the aim point at a soldier's distance that still fire
  float vehicleSlack = 0.8f;   // the same for a vehicle, whose body is a larger mark
  int steadyFrames = 2;        // frames on the aim point before a shot
  float lookGain = 0.3f;       // share of the aim error turned each frame (the look smooths)
  float headShotRange = 25.0f; // nearer than this it aims for the head (a kill in one or two shots)
  float sightRange = 120.0f;   // soldiers further than this are left alone
  double shotPause = 0.08;     // seconds between taps of a semi-automatic gun
  float leadFrames = 2.5f;     // frames of a target's motion the aim is put ahead by
};

class FightBot {
 public:
  explicit FightBot(FightBotSettings settings = {}) : settings_(settings) {}

  // One frame of fighting; true while an enemy is in sight.
  bool frame(Engine& engine);
  // Lets go of a held trigger.
  void release();

  SceneObject* target() const { return target_.get(); }
  int triggerPulls() const { return pulls_; }
  int reloads() const { return reloads_; }

 private:
  struct Pick {
    SceneObject* enemy = nullptr;
    Vec3 aim{0};
    float distance = 0;
    bool vehicle = false;
    bool attacking = false;  // a vehicle firing at the player now
  };
  Pick pickTarget(Engine& engine, const Vec3& eye) const;
  Pick pickVehicle(Engine& engine, const Vec3& eye) const;
  bool visible(const Vec3& eye, const Vec3& point, const SceneObject& enemy) const;
  // Turns the view toward the point; true once it rests there.
  bool aimAt(const Vec3& eye, const Vec3& point, float distance, float slack);
  bool reloadIfEmpty();
  void sightDown(PlayerController& pc, double now);
  void pullTrigger(bool ready, double now);

  FightBotSettings settings_;
  Ref<SceneObject> target_;
  Vec3 lastTargetPos_{0};
  int steady_ = 0;
  int pulls_ = 0;
  int reloads_ = 0;
  double nextPull_ = 0;
  double nextZoomPress_ = 0;
  bool reloadAsked_ = false;
  bool holding_ = false;
};

// Walks the player toward point as a player would: turns the view toward it through the look
// input (levelling the view on the way, so the next enemy is met at eye height) and pushes the
// stick forward while the heading is within a cone of it; nothing within `arrived` metres.
void walkPlayerToward(const Vec3& point, float arrived);

}  // namespace fl::app
