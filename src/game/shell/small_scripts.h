#pragma once
// The shell's small scripts: the cursor hider of the mission scenes and two scripts the scenes
// carry without any behaviour of their own.
#include "platform/engine.h"

namespace fl {

// Keeps the system pointer hidden while playing: touch and the look pad steer, not a mouse.
class MouseLock : public Script {
  FL_OBJECT(MouseLock, Script)
 public:
  void onFrame() override;
};

// Kept on the exit button of older scenes; it does nothing.
class Quit : public Script {
  FL_OBJECT(Quit, Script)
};

// Left on the splash object of the start-up scene; the loader there does the work.
class SplashtoMain : public Script {
  FL_OBJECT(SplashtoMain, Script)
 public:
  bool IsReadyToLoad = false;  // nothing reads it
};

}  // namespace fl
