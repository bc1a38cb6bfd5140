#pragma once
// A campaign soldier's mind. While it is enabled the soldier is alive and active: the damage
// receiver switches it off on the killing blow, and the body-part receivers read its flag.
//
// Each frame, in this order:
//   perception  at most every sightInterval seconds a line of sight from the eyes to the player's
//               head over the sight layers; a soldier that has not yet noticed the player sees only
//               inside its field of view, one that has sees all round. A released soldier that
//               huntsPlayer knows where the player is from the start.
//   movement    on the navmesh through the NavMeshAgent beside it, by what its level says:
//               holdPosition stands where it was placed; takeCover runs to the nearest of its
//               coverPoints and fights from there (and gives the cover up after coverPatience
//               seconds without a sight of the player); otherwise it closes in on the player until
//               it sees him from engageRange or nearer.
//   turning     toward the player while it sees him (or knows where he is and stands), else along
//               its way, at turnSpeed.
//   combat      once the player has been in sight for reactionTime and the soldier faces him within
//               aimTolerance, bursts of shots every fireRate, each a ray from the muzzle toward the
//               player's chest thrown off by up to `spread` degrees; a ray that meets the player
//               damages him through the player controller, this soldier as the attacker. Magazines
//               are reloaded when empty. A soldier with no muzzle has no gun and never fires
//               (a target dummy); one with no agent never walks.
// Every draw comes from the engine's seeded random source, so a run with a given seed is the same
// on every machine. Comrades neither block the sight nor stop the shots: both masks leave the
// body-part layer out.
#include <array>
#include <vector>

#include "packages/fpskit/npc_damage.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace fl {

class MovementController;
class PlayerController;
class WeaponInventory;

enum class NpcAiState : uint8_t { Idle, Advancing, TakingCover, InCover, Holding, Fighting };
template <>
struct EnumNames<NpcAiState> {
  static constexpr std::array<const char*, 6> names{"Idle", "Advancing", "TakingCover", "InCover", "Holding",
                                                    "Fighting"};
};

// A level's orders for one placed soldier: a child object of the soldier's copy carries it, and the
// soldier takes the orders over when it is created (a copy of a template cannot change the
// template's own fields in a scene file). Wave code may also set the same fields on NpcAi directly.
class NpcOrders : public Script {
  FL_OBJECT(NpcOrders, Script)
 public:
  bool holdPosition = false;
  bool takeCover = false;
  std::vector<Ref<Transform>> coverPoints;
  bool huntsPlayer = true;
};

class NpcAi : public Script {
  FL_OBJECT(NpcAi, Script)
 public:
  static constexpr uint32_t SightMask = LayerMask::without(LayerMask::defaultCast, Layers::BodyPart);
  static constexpr uint32_t ShotMask = LayerMask::without(LayerMask::defaultCast, Layers::BodyPart);

  // ---- links (found when left empty)
  Ref<NpcDamage> characterDamage;      // on this object
  Ref<WeaponInventory> playerWeapons;  // the player controller's, on the first frame
  Ref<SceneObject> target;             // the player object, on the first frame
  Ref<NavMeshAgent> agent;             // on this object
  Ref<Transform> eyes;                 // this object, eyeHeight up, when empty
  Ref<Transform> muzzle;               // where shots leave: a soldier without one has no gun
  Ref<AudioSource> gunAudio;           // on the muzzle's object
  Ref<Renderer> muzzleFlash;           // shown for flashTime after each shot

  // ---- what the level decides
  bool holdPosition = false;
  bool takeCover = false;
  std::vector<Ref<Transform>> coverPoints;
  float coverPatience = 8;  // seconds in cover without a sight of the player before leaving it
  bool huntsPlayer = true;

  // ---- perception
  float sightRange = 70;
  float fieldOfView = 150;  // degrees, the whole cone, before the player has been noticed
  float eyeHeight = 1.6f;
  float sightInterval = 0.15f;
  uint32_t sightMask = SightMask;

  // ---- moving and turning
  float engageRange = 22;   // an advancing soldier stops once it sees the player this near
  float repathInterval = 0.5f;
  float turnSpeed = 270;    // degrees per second

  // ---- the gun
  float reactionTime = 0.7f;  // seconds of sight before the first shot
  float aimTolerance = 8;     // degrees between facing and the player that still fire
  float fireRange = 90;
  float damage = 4;           // each hit deals between damage and 1.5 x damage
  float fireRate = 0.12f;     // seconds between the shots of a burst
  int burstShots = 3;
  int randomShots = 3;        // a burst adds 0 to randomShots - 1 shots
  float burstPause = 1.1f;    // seconds between bursts
  float spread = 2.5f;        // degrees: the widest a shot strays from the aim
  int bulletsPerClip = 30;
  float reloadTime = 2.4f;
  float flashTime = 0.05f;
  float fireFxRandPitch = 0.86f;
  uint32_t shotMask = ShotMask;
  AudioClip fireSnd, reloadSnd;

  // ---- run-time
  NpcAiState state = NpcAiState::Idle;
  bool aware = false;       // knows where the player is
  bool canSee = false;      // the last sight test saw him
  double sightSince = 0;    // game time the current sight began
  double lastSeenTime = -1;
  Vec3 lastSeenPos{0};
  int coverIndex = -1;      // the cover point it holds or makes for
  double coverSince = 0;    // game time it reached the cover
  int bulletsLeft = 0;
  bool reloading = false;
  int shotsFired = 0;
  int shotsHit = 0;
  int sightTests = 0;
  double firstShotTime = -1;

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onFirstFrame() override;
  void onFrame() override;

  // The player controller of the target, when the target is the player.
  PlayerController* targetPlayer() const;
  bool targetAlive() const;
  Vec3 eyePoint() const;
  Vec3 muzzlePoint() const;
  // The player's head (what the sight test looks for) and chest (what the shots aim at).
  Vec3 targetHead() const;
  Vec3 targetChest() const;
  // Degrees between this soldier's facing and the player, about the vertical.
  float facingError() const;

 private:
  // The target's parts, looked up again only when the target changes.
  void knowTarget();
  // npc_ai_perception.cpp
  void perceive(double now);
  bool lineOfSight(const Vec3& from, const Vec3& to);
  // npc_ai_movement.cpp
  void move(double now);
  void goTo(const Vec3& point, double now);
  void standStill();
  int nearestCover() const;
  bool arrived(const Vec3& point) const;
  void turn(float dt);
  // npc_ai_combat.cpp
  void fight(double now);
  void fireShot(double now);
  void endFlash(double now);

  Ref<SceneObject> knownTarget_;
  Ref<PlayerController> targetController_;
  Ref<MovementController> targetMovement_;
  double nextSightTime_ = 0;
  double nextRepathTime_ = 0;
  Vec3 lastDestination_{0};
  bool hasDestination_ = false;
  bool coverAbandoned_ = false;
  double nextShotTime_ = 0;
  double reloadDoneTime_ = 0;
  double flashOffTime_ = -1;
  int burstLeft_ = 0;
};

}  // namespace fl
