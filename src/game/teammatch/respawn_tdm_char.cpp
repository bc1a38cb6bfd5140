#include "game/teammatch/respawn_tdm_char.h"

namespace fl {

Ref<RespawnTDMChar> RespawnTDMChar::instance;

FL_REGISTER(RespawnTDMChar) {}

void RespawnTDMChar::onCreate() { instance = this; }

}  // namespace fl
