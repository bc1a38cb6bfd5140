/*
 * Sets the pointer hidden on every frame, so showing it elsewhere does not last.
 */
#include "game/shell/small_scripts.h"

#include "platform/input.h"

namespace fl {

FL_REGISTER(MouseLock) {}
FL_REGISTER(Quit) {}
FL_REGISTER(SplashtoMain) { r.field("IsReadyToLoad", &SplashtoMain::IsReadyToLoad); }

void MouseLock::onFrame() { Cursor::setVisible(false); }

}  // namespace fl
