#pragma once
// The score of a team match and its rules: the cues at 10, 20 and 35 points and the end of the
// match at 40. The counters are the mission controller's; they are kept together here so that
// the soldiers' death handling, the results table and the controller read the same numbers.
//
// The mission controller of a team-match scene is the match's host: it owns the score and the
// HUD, badges and effects that a death touches. It registers itself with TeamMatchHost::attach
// and the soldiers' death handling reaches it through TeamMatchHost::current().
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace fl {

class SoldierHealth;

struct MatchScore {
  int playerScore = 0;       // blue team's points (red deaths)
  int enemyScore = 0;        // red team's points (blue deaths, the player's included)
  int playerKills = 0;       // enemies killed by the player's own shots
  int playerKillStreak = 0;  // counted with playerKills, never reset during a match
  int playerDeaths = 0;
  int headShots = 0;         // head shots that landed on every fifth kill
  bool halfMatch = false;    // the half-time cue has played
  bool levelCompleted = false;  // blue won
  bool levelFailed = false;     // red won
  bool status = false;       // the outcome handed to the end sequence: true = blue won
  bool weaponChanged = false;   // a player kill asks for a weapon change
};

enum class MatchCue { None, HalfTime, BlueUnstoppable, BlueGonnaWin };
const char* cueName(MatchCue cue);

// Step 1 of the status check: the cue this score plays, first matching case only (the half-time
// cue at most once a match: it sets halfMatch). Any record with the counters' names will do (the
// mission controller keeps them as its own fields).
template <class Score>
MatchCue statusCue(Score& s) {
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

// Steps 2 and 3: true when this check ends the match (the first team to 40 wins; the winner's
// score is held at 40 and later deaths end nothing).
template <class Score>
bool statusEndsMatch(Score& s) {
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

class Badges;

class TeamMatchHost {
 public:
  virtual ~TeamMatchHost() = default;
  virtual MatchScore& matchScore() = 0;
  // The HUD's live score, then the status check (cues, end of the match).
  virtual void UpdateTDMScoreCounter() = 0;
  // The badges a player's kill shows: the kill badge, the head-shot badge and its sound.
  virtual SceneObject* killerBadgeObject() = 0;
  virtual SceneObject* headShotBadgeObject() = 0;
  virtual SceneObject* headShotSoundObject() = 0;
  // The scene's badge panel that every second kill of the player shows (may be null).
  virtual Badges* killBadgePanel() { return nullptr; }
  // The effect created where an enemy dies to the player (may be empty).
  virtual const Template* killEffect() = 0;
  // The per-soldier death counts (red for an enemy, blue for a companion).
  virtual void countSoldierDeath(bool enemy, int soldierIndex) = 0;
  // The weapon slots a weapon change after kills draws from.
  virtual const std::vector<int>& weaponSlots() = 0;
  // Places the player at a drawn position of the loaded arena (after a revive).
  virtual void placePlayerInArena() = 0;

  // The host of the running match, or null.
  static TeamMatchHost* current();
  static void attach(Script& host);
};

}  // namespace fl
