#pragma once
// Marks a scene whose own scripts are not there yet: logs one line when the scene opens, so a run
// shows that the game got there.
#include <string>

#include "platform/engine.h"

namespace fl {

class SceneArrival : public Script {
  FL_OBJECT(SceneArrival, Script)
 public:
  std::string message;  // the line logged on the first frame

  void onFirstFrame() override;
};

}  // namespace fl
