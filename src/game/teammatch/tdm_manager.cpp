/*
 * Fills the end-of-match tables once. onFrame waits for match_over, then hands the host's score to
 * FillResults, which writes each row as text and gives the last row of a column whatever the
 * others left.
 */
#include "game/teammatch/tdm_manager.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "game/menu/new_main_menu.h"
#include "platform/log.h"

namespace fl {

void PlayerStats::reflect(Fields<PlayerStats>& r) {
  r.field("player_names", &PlayerStats::player_names);
  r.field("player_kills", &PlayerStats::player_kills);
  r.field("player_deaths", &PlayerStats::player_deaths);
}

void PlayersResults::reflect(Fields<PlayersResults>& r) { r.field("ps", &PlayersResults::ps); }

Ref<TDMManager> TDMManager::instance;

FL_REGISTER(TDMManager) {
  r.field("pr_red", &TDMManager::pr_red);
  r.field("pr_blue", &TDMManager::pr_blue);
  r.field("match_over", &TDMManager::match_over, FieldRuntime);
  r.field("match_finished", &TDMManager::match_finished, FieldRuntime);
  r.field("results", &TDMManager::results);
}

// Outside multiplayer mode the script switches itself off and never becomes the instance.
// Otherwise the results object starts hidden.
void TDMManager::onFirstFrame() {
  if (!NewMainMenu::MultiplayerMode) {
    setEnabled(false);
    return;
  }
  setEnabled(true);
  instance = this;
  if (SceneObject* r = results.get()) r->setActive(false);
}

void TDMManager::onFrame() {
  // With no host the tables stay unfilled and match_finished stays false, so the next frame tries
  // again.
  if (!match_over || match_finished) return;
  if (TeamMatchHost* host = TeamMatchHost::current()) FillResults(host->matchScore(), device().random);
}

namespace {

// A column of a table: written as decimal text, read back from its text.
enum class Column { Kills, Deaths };
// Null for a row the table lacks or a text that is not set. Callers pass rows from 0 up.
Text* cell(PlayersResults& t, int row, Column c) {
  if (row >= static_cast<int>(t.ps.size())) return nullptr;
  PlayerStats& s = t.ps[static_cast<size_t>(row)];
  return (c == Column::Kills ? s.player_kills : s.player_deaths).get();
}
void put(PlayersResults& t, int row, Column c, int v) {
  if (Text* x = cell(t, row, c)) x->text = std::to_string(v);
}
// A missing cell or text that is not a number reads as 0, because from_chars leaves v alone on
// failure. The last row then takes over that share.
int get(PlayersResults& t, int row, Column c) {
  Text* x = cell(t, row, c);
  int v = 0;
  if (x) std::from_chars(x->text.data(), x->text.data() + x->text.size(), v);
  return v;
}

}  // namespace

void TDMManager::FillResults(int& enemyScore, int& playerScore, int playerKills, int playerDeaths, Random& random) {
  match_finished = true;
  // The upper bound is exclusive and a share of zero or less draws 0, so range is not asked for an
  // empty span.
  auto draw = [&random](int n) { return n > 0 ? random.range(0, n) : 0; };

  // Red kills: three random rows, the fourth the rest of red's score.
  enemyScore = std::min(enemyScore, 40);
  int k = enemyScore / 3;
  Log::info("num = " + std::to_string(k));
  // With a score of 40, k is 13 and each row gets 0 to 12. Three rows take at most 36, so the
  // fourth keeps at least 4.
  for (int row = 0; row < 3; ++row) put(pr_red, row, Column::Kills, draw(k));
  put(pr_red, 3, Column::Kills,
      enemyScore - get(pr_red, 0, Column::Kills) - get(pr_red, 1, Column::Kills) - get(pr_red, 2, Column::Kills));

  // Blue kills: the player's own, two random rows, the fourth the rest.
  playerScore = std::min(playerScore, 40);
  k = (playerScore - playerKills) / 2;
  Log::info("num = " + std::to_string(k));
  put(pr_blue, 0, Column::Kills, playerKills);
  // With 40 points and 12 player kills, k is 14. Two rows take at most 26 of the remaining 28.
  for (int row = 1; row < 3; ++row) put(pr_blue, row, Column::Kills, draw(k));
  put(pr_blue, 3, Column::Kills,
      playerScore - playerKills - get(pr_blue, 1, Column::Kills) - get(pr_blue, 2, Column::Kills));

  // Blue deaths: the player's own, then red's score split the same way.
  k = (std::min(enemyScore, 40) - playerDeaths) / 2;
  Log::info("deaths = " + std::to_string(k));
  // enemyScore is already capped here. With 40 and 7 player deaths, k is 16, and the two draws
  // leave at least 3 of 33.
  put(pr_blue, 0, Column::Deaths, playerDeaths);
  for (int row = 1; row < 3; ++row) put(pr_blue, row, Column::Deaths, draw(k));
  put(pr_blue, 3, Column::Deaths,
      enemyScore - playerDeaths - get(pr_blue, 1, Column::Deaths) - get(pr_blue, 2, Column::Deaths));

  // Red deaths: blue's score split over the four rows.
  k = playerScore / 3;
  Log::info("deaths = " + std::to_string(k));
  // Uses the capped blue score, so these deaths add up to the same total as blue's kills.
  for (int row = 0; row < 3; ++row) put(pr_red, row, Column::Deaths, draw(k));
  put(pr_red, 3, Column::Deaths,
      playerScore - get(pr_red, 0, Column::Deaths) - get(pr_red, 1, Column::Deaths) - get(pr_red, 2, Column::Deaths));
}

}  // namespace fl
