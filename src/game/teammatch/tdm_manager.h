#pragma once
// The results table of a team match. Once the match end sequence has set `match_over`, the next
// frame fills both teams' tables, once: the player's own row holds the counted kills and deaths,
// the AI rows a random split of the rest, so each team's kill column sums to its score and each
// death column to the other team's score.
#include <vector>

#include "game/teammatch/match_score.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

// One row of a table (the name texts are set in the scene and never changed).
struct PlayerStats {
  Ref<Text> player_names;
  Ref<Text> player_kills;
  Ref<Text> player_deaths;
  static void reflect(Fields<PlayerStats>& r);
};

// A team's table: four rows; row 0 of the blue table is the player.
struct PlayersResults {
  std::vector<PlayerStats> ps;
  static void reflect(Fields<PlayersResults>& r);
};

class TDMManager : public Script {
  FL_OBJECT(TDMManager, Script)
 public:
  static Ref<TDMManager> instance;

  PlayersResults pr_red;
  PlayersResults pr_blue;
  bool match_over = false;      // set by the match end sequence
  bool match_finished = false;  // the tables have been filled
  Ref<SceneObject> results;

  void onFirstFrame() override;
  void onFrame() override;

  // Fills both tables from the score (both scores capped at 40 and stored back), drawing the AI
  // rows from `random`.
  void FillResults(int& enemyScore, int& playerScore, int playerKills, int playerDeaths, Random& random);
  void FillResults(MatchScore& s, Random& random) {
    FillResults(s.enemyScore, s.playerScore, s.playerKills, s.playerDeaths, random);
  }
};

}  // namespace fl
