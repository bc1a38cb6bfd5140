#pragma once
// The team-match bot's hands inside one match (tdm_bot.cpp makes one per match): it waits out the
// matchmaking and the grey countdown, then fights with the fight bot and, with no enemy in sight,
// walks along the navmesh toward the nearest one; a gun run dry is switched for the next; while
// dead it waits for the revive. Once the
// results table is filled it writes the outcome and the table's figures and presses Rematch or
// the arena button, as it was told.
//
// With a pause time it presses the match HUD's pause button that many seconds into the play,
// watches the match for a while with the game stopped, and presses resume; the match must not
// have moved meanwhile (no point, no soldier a step further, no game time gone by), or the bot
// says so and its run fails.
//
// Transcript lines: "bot fights in arena <key>" when the play begins, "bot paused ..." and
// "bot resumed ...", then "outcome won|lost" and
// "results blue <score> red <score> kills <player's kills> deaths <player's deaths> streak <n>".
#include <string>
#include <vector>

#include "driver.h"
#include "fight_bot.h"

namespace fl::app {

struct MatchPlan {
  bool rematch = false;    // press Rematch on the results panel (else the arena button)
  double pauseAt = -1;     // seconds into the play to pause at; negative: no pause
  double pauseFor = 2;     // real seconds the match stays paused
};

class MatchPlayer {
 public:
  explicit MatchPlayer(MatchPlan plan) : plan_(plan) {}

  // One frame of the match; true once its results are written and the button is pressed.
  bool frame(Session& s);
  bool won() const { return outcome_ == "won"; }
  const std::string& outcome() const { return outcome_; }
  // Why the match went wrong for the bot ("" when it did not): a button missing, a pause that
  // did not hold.
  const std::string& fault() const { return fault_; }

 private:
  bool playing();
  void fight(Session& s);
  void pause(Session& s);
  void walkToward(const Vec3& point);
  void results(Session& s);
  bool press(Session& s, const char* method);
  void fail(Session& s, const std::string& why);
  // Everything that must stand still while the match is paused.
  struct Still {
    double gameTime = 0;
    int blue = 0, red = 0;
    std::vector<Vec3> soldiers;
  };
  Still still() const;

  MatchPlan plan_;
  FightBot fight_{fightSettings()};
  static FightBotSettings fightSettings();
  std::string outcome_;
  std::string fault_;
  bool started_ = false;
  bool sawCountdown_ = false;
  bool pressed_ = false;
  double playFrom_ = 0;    // the bot's clock (unscaled) when the play began
  double notBefore_ = 0;
  double lastSight_ = -100;
  double nextSwitch_ = 0;
  // The walk: the path's corners toward the enemy sought, and when to look for a new one.
  std::vector<Vec3> path_;
  double repath_ = 0;
  Vec3 lastSpot_{0};
  double stuckSince_ = 0;
  double sidestepUntil_ = 0;
  // The pause: 0 not yet, 1 paused, 2 resumed.
  int pausePhase_ = 0;
  double pausedAt_ = 0;
  Still before_;
};

}  // namespace fl::app
