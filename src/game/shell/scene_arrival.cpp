/*
 * Logs the configured message once, on the first frame; an empty message logs nothing.
 */
#include "game/shell/scene_arrival.h"

#include "platform/log.h"

namespace fl {

FL_REGISTER(SceneArrival) { r.field("message", &SceneArrival::message); }

void SceneArrival::onFirstFrame() {
  if (!message.empty()) Log::info(message);
}

}  // namespace fl
