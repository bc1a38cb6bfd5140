/*
 * Names the cues and keeps the one script registered as match host; a later attach replaces the
 * earlier one.
 */
#include "game/teammatch/match_score.h"

namespace fl {

const char* cueName(MatchCue cue) {
  switch (cue) {
    case MatchCue::HalfTime: return "halfTime";
    case MatchCue::BlueUnstoppable: return "blueTeamUnStop";
    case MatchCue::BlueGonnaWin: return "blueTeamGonnaWin";
    case MatchCue::None: break;
  }
  return "none";
}

namespace {
Ref<Script> hostScript;
}

// Gives null when no script is held or it is not a TeamMatchHost.
TeamMatchHost* TeamMatchHost::current() { return dynamic_cast<TeamMatchHost*>(hostScript.get()); }
void TeamMatchHost::attach(Script& host) { hostScript = &host; }

}  // namespace fl
