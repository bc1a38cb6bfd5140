#pragma once
// fireline match: whole team matches of bots alone, as fast as the machine runs them.
//
//   fireline match [--arena N] [--matches K] [--seed S] [--content DIR]
//
// N is the arena choice as the menu stores it under "TdmEnv" (1 random, 2 pool, 3 urban, 4 park,
// 5 hangar, 6 winter; default 1), K the number of matches (default 1), S the run's seed (default 1),
// DIR another content folder than the game's own (a scenes/build.json and what it names).
// Each match opens the team-match scene as the menu would and plays it through its own start
// sequence, score and end to the results table; the player's place is taken by a blue soldier of
// the tactical AI (the "TdmBlue0" template), which comes back 4.5 s after each death at one of the
// arena's player places, as the player is revived. One line per match:
//   match <i> arena <name> blue <score> red <score> winner <team> seconds <game time of play>
// (the score when the match was decided; play runs from the release of the guns to the deciding
// point), and a last line:
//   matches K blue-wins B red-wins R mean-seconds M realtime-factor F
// where F is the game time of the whole run over the wall-clock time it took. Everything but F
// depends only on the seed.
//
// Exit status: 0; 1 a match that did not end within its time; 2 bad usage or content with which a
// match cannot start (no build table, no team-match scene, no soldiers whose guns the start
// releases); 130 interrupted.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fl {
class Engine;
}

namespace fl::app {

struct MatchSettings {
  int tdmEnv = 1;
  int matches = 1;
  uint64_t seed = 1;
  std::string contentDir;  // empty: the game's own
};

// Why a match could not be played; `content` when the content cannot start one.
struct MatchFailure {
  std::string why;
  bool content = false;
};

// One match as it was decided.
struct MatchResult {
  int arena = -1;  // 0 pool .. 4 winter (the arena key the set-up wrote); -1 none
  int blue = 0, red = 0;
  bool blueWon = false;
  double seconds = 0;  // game time from the release of the guns to the deciding point
};

// "pool", "urban", "park", "hangar", "winter"; "none" for any other index.
const char* matchArenaName(int arena);

// Matches of bots alone, one after the other in one engine (the benchmark plays them too).
class MatchSeries {
 public:
  explicit MatchSeries(const MatchSettings& s);
  ~MatchSeries();
  MatchSeries(const MatchSeries&) = delete;
  MatchSeries& operator=(const MatchSeries&) = delete;

  // False with the reason when the content folder has no usable build table.
  bool ready(MatchFailure& failure) const;
  // Plays the next whole match to its results table. False with the reason when it did not get
  // going, did not end within its time or was interrupted.
  bool next(MatchResult& out, MatchFailure& failure);
  // Game time of the whole series so far.
  double gameSeconds() const;

 private:
  std::unique_ptr<Engine> engine_;
  std::string startError_;
  bool savedMode_ = false;
};

// Reads the words after "match". False with a message for an unknown word or a refused value.
bool parseMatchOptions(const std::vector<std::string>& args, MatchSettings& out, std::string& error);

int runMatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fl::app
