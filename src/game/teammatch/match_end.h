#pragma once
// The end of a team match, from the winning point to the results table (waits in game time):
// the play HUD goes at once; 3 s later a blue win hides the decorative soldiers and, after 0.5 s
// more, plays the victory view for 12 s and shows the victory panel for 4 s; a red win shows
// the defeat panel for 4 s. Then the results panel opens (and the results table is filled by
// TDMManager the frame after). The mission controller runs it as its OnCompletion sequence with
// its own objects in the view.
#include <vector>

#include "game/teammatch/arena_markers.h"
#include "game/teammatch/match_score.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

struct MatchEndView {
  Ref<SceneObject> agents, crosshair, tdmFpsUI, touchPanel, radarObj;
  Ref<SceneObject> fpsCamera, tdm_fpsCam, victoryAnimationObj, victoryGO, defeatGO, gameResults;
  Ref<SceneObject> gamePlaySound, levelFailedSound, levelCompleteSound, blueTeamVictorySound, youLostMatchSound;
  Ref<Text> victory_blueScoreText, victory_redScoreText, defeat_blueScoreText, defeat_redScoreText;
  Ref<Text> finalBlue_teamScore, finalRed_teamScore, playerKillStreakText;
};

// `score` and `disableAgents` belong to the script that owns the sequence, so they live as long
// as it runs.
Sequence MatchEndSequence(MatchEndView v, const MatchScore* score, std::vector<Ref<soldieroff>>* disableAgents);

}  // namespace fl
