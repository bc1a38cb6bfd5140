#pragma once
// The checkpoint walk's avatar: a third-person body on a navigation agent that walks the player
// from a cleared checkpoint to the next one while the first-person view is put away. The level's
// wave manager starts the walk (LevelManager::AgentEnable); arrival at the checkpoint's trigger
// fades back to the first-person view standing on the checkpoint, whose trigger then releases the
// next wave. A pick-up ("Usable") met on the way stops the walk for a second while the avatar
// picks it up.
//
// "AnimState" of the avatar's animation controller: 0 idle, 2 walking, 6 picking up.
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/navigation.h"

namespace fl {

class AgentDestination : public Script {
  FL_OBJECT(AgentDestination, Script)
 public:
  static Ref<AgentDestination> instance;
  static constexpr int AnimIdle = 0, AnimWalk = 2, AnimPickUp = 6;
  static constexpr double PickUpPause = 1.0, PickUpRemove = 1.5, ArrivalFade = 2.0, FadeTime = 1.0;

  Ref<NavMeshAgent> _navAgent;
  Ref<SceneObject> _TpsPlayer;
  Ref<Animator> anim;
  Ref<Behaviour> tpsCam;  // the follow camera script
  Ref<SceneObject> fadeImg;
  Vec3 destination{0};   // not used
  float currentTime = 2;  // not used

  void onCreate() override;
  void onFrame() override;
  void onTriggerEnter(Collider& other) override;

  void RotateTowards();
  void FadeImage();
  void FadeImageOFF();

 private:
  void arrive();
  void pickUp(Collider& item);
};

}  // namespace fl
