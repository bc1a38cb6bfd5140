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

MatchCue statusCue(MatchScore& s) {
  auto halfTime = [&s] {
    if (s.halfMatch) return MatchCue::None;
    s.halfMatch = true;
    return MatchCue::HalfTime;
  };
  if (s.playerScore == 20) return halfTime();
  if (s.playerScore == 10) return MatchCue::BlueUnstoppable;
  if (s.enemyScore == 20) return halfTime();
  if (s.playerScore == 35) return MatchCue::BlueGonnaWin;
  return MatchCue::None;
}

bool statusEndsMatch(MatchScore& s) {
  if (s.playerScore >= 40 && !s.levelFailed && !s.levelCompleted) {
    s.levelCompleted = true;
    s.playerScore = 40;
    s.status = true;
    return true;
  }
  if (s.enemyScore >= 40 && !s.levelFailed && !s.levelCompleted) {
    s.status = false;
    s.levelFailed = true;
    s.enemyScore = 40;
    return true;
  }
  return false;
}

namespace {
Ref<Script> hostScript;
}

TeamMatchHost* TeamMatchHost::current() { return dynamic_cast<TeamMatchHost*>(hostScript.get()); }
void TeamMatchHost::attach(Script& host) { hostScript = &host; }

}  // namespace fl
