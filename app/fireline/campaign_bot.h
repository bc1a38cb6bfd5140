#pragma once
// The campaign bot's hands inside a mission (campaign_bot.cpp): it fights with the fight bot,
// walks to the next checkpoint or, along the navmesh, toward the enemies it cannot see (the
// nearest soldier, else a vehicle still flying), lets the checkpoint walk carry it, presses its
// way through the reward track and ends on the result or failed panel, where it writes the
// outcome and the score and presses Next (more levels to play) or Home. A cutscene is watched to
// its end, or skipped with its skip button when the run asks for that.
//
// Transcript lines: "outcome won|failed-time|failed-death" and then
// "score level=N kills=K headshots=H coins=C balance=B".
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "fight_bot.h"

namespace fl::app {

class MissionPlayer {
 public:
  // nextAfterWin: press Next after a win (false: Home); skipCutscenes: press a cutscene's skip
  // button as soon as it shows (false: watch the cutscene to its end).
  MissionPlayer(bool nextAfterWin, bool skipCutscenes) : next_(nextAfterWin), skip_(skipCutscenes) {}

  // One frame of the mission; true once the mission has ended and its panel's button is pressed.
  bool frame(Session& s);
  bool won() const { return outcome_ == "won"; }
  const std::string& outcome() const { return outcome_; }

 private:
  void play(Session& s);
  void walkToward(const Vec3& point);
  // The next corner of the navmesh's way from `me` toward `goal` (the goal itself when there is
  // no way or it is in straight reach).
  Vec3 pathCorner(Session& s, const Vec3& me, const Vec3& goal);
  void report(Session& s, const std::string& outcome);
  bool press(Session& s, const std::string& path);
  bool skipCutscene(Session& s);

  FightBot fight_;
  bool next_ = true;
  bool skip_ = false;
  std::string outcome_;
  bool pressed_ = false;
  bool started_ = false;
  double notBefore_ = 0;
  double lastSight_ = 0;
  std::vector<Vec3> path_;
  Vec3 pathGoal_{0};
  double repathAt_ = 0;
};

}  // namespace fl::app
