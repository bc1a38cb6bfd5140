// The team-match bot (`fireline autoplay --arena N`): from the loading screen it presses the
// menu's Play, the team-match mode and the arena button of N (N as the menu stores it under
// "TdmEnv": 1 random, 2 pool, 3 urban, 4 park, 5 hangar, 6 winter), then plays the whole match
// in the team-match scene (tdm_player.cpp) to its results table. There it presses the arena
// button, and the run ends when the menu shows its arena choice again; with --rematch it presses
// Rematch first and plays the rematch to its results as well.
//
// It writes "bot <what>" lines; its run exits 1 when it could not get where it was sent (a button
// missing, a pause that did not hold, or the time ran out first).
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "game/mission/game_manager.h"
#include "game/shell/scenes.h"
#include "options.h"
#include "tdm_player.h"

namespace fl::app {

std::unique_ptr<Bot> makeTeamMatchBot(const RunOptions& opts);

namespace {

// The arena buttons by the number each stores under "TdmEnv" (index 0 is unused).
const char* const ArenaButtons[] = {"", "Random", "Pool", "Urban", "Park", "Hanger", "Snow"};

constexpr double ThinkTime = 0.5;  // s a player looks before the next press
constexpr double PauseFor = 2;     // real seconds a pause lasts

OptionRegistration rematchOption({"--rematch", "rematch", "",
                                  "autoplay --arena: after the match the bot presses Rematch and plays the rematch too",
                                  [](RunOptions& o, const Json& v) -> std::string {
                                    bool on = false;
                                    if (std::string why = readBool(v, on); !why.empty()) return why;
                                    if (on) o.extra["rematch"] = true;
                                    return {};
                                  }});

OptionRegistration pauseOption({"--pause", "pause", "S",
                                "autoplay --arena: S seconds into the play the bot pauses the match for 2 s and resumes",
                                [](RunOptions& o, const Json& v) -> std::string {
                                  double at = 0;
                                  if (std::string why = readNumber(v, 0, 3600, at); !why.empty()) return why;
                                  o.extra["pause"] = at;
                                  return {};
                                }});

class TeamMatchBot : public Bot {
 public:
  explicit TeamMatchBot(const RunOptions& o) : arena_(o.arena) {
    matchesLeft_ = o.extra.count("rematch") ? 2 : 1;
    if (auto it = o.extra.find("pause"); it != o.extra.end()) pauseAt_ = it->second.get<double>();
    presses_ = {"Canvas/MainMenuPanel/Play", "Canvas/ModeSelectionPanel/TeamMatch",
                std::string("Canvas/TdmEnvPanel/") + ArenaButtons[arena_]};
  }

  void begin(Session& s) override {
    std::string plan = std::string("plays a team match in arena ") + ArenaButtons[arena_];
    if (matchesLeft_ > 1) plan += " and its rematch";
    s.transcript().line("bot", plan);
  }

  void frame(Session& s) override {
    if (done_) return;
    const int scene = s.engine().scenes().activeSceneIndex();
    if (scene == scenes::Menu) menu(s);
    else if (scene == scenes::TeamMatch) match(s);
  }

  bool finished() const override { return done_; }
  int exitCode() const override { return done_ && !failed_ ? 0 : 1; }

 private:
  void menu(Session& s) {
    Engine& e = s.engine();
    if (!inMenu_) {
      inMenu_ = true;
      notBefore_ = s.now() + ThinkTime;
    }
    if (s.now() < notBefore_ || findObject(e, "Canvas/LoadingScreen", false)) return;
    // Back from a match: the menu opens at the arena choice, and the road ends there.
    if (played_ > 0) {
      if (findObject(e, "Canvas/TdmEnvPanel", false)) {
        s.transcript().line("bot", "reached the arena choice");
        done_ = true;
      }
      return;
    }
    if (next_ >= presses_.size()) return;
    const std::string& path = presses_[next_];
    if (!findObject(e, path, false)) {
      // Not there at all (as opposed to not shown yet): the content has no such button.
      if (!findObject(e, path, true)) giveUp(s, "no button " + path);
      return;
    }
    bool taken = false;
    s.clickObject(path, taken);
    if (taken) ++next_;
    notBefore_ = s.now() + ThinkTime;
  }

  void match(Session& s) {
    inMenu_ = false;
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    // A fresh mission controller is a new match (the first, or the rematch).
    if (gm != match_.get()) {
      if (player_) return;  // the old match's scene is still going
      match_ = gm;
      MatchPlan plan;
      plan.rematch = matchesLeft_ > 1;
      plan.pauseAt = played_ == 0 ? pauseAt_ : -1;
      plan.pauseFor = PauseFor;
      player_ = std::make_unique<MatchPlayer>(plan);
      s.transcript().line("bot", played_ == 0 ? "reached the match" : "reached the rematch");
    }
    if (!player_) return;
    const bool over = player_->frame(s);
    if (!player_->fault().empty()) {
      failed_ = done_ = true;
      return;
    }
    if (!over) return;
    ++played_;
    --matchesLeft_;
    player_.reset();
  }

  void giveUp(Session& s, const std::string& why) {
    s.transcript().line("bot", "gives up: " + why);
    s.err() << "fireline autoplay: the bot gave up: " << why << "\n";
    failed_ = done_ = true;
  }

  int arena_;
  int matchesLeft_ = 1;
  int played_ = 0;
  double pauseAt_ = -1;
  std::vector<std::string> presses_;
  size_t next_ = 0;
  double notBefore_ = 0;
  bool inMenu_ = false;
  bool done_ = false;
  bool failed_ = false;
  Ref<GameManager> match_;
  std::unique_ptr<MatchPlayer> player_;
};

}  // namespace

std::unique_ptr<Bot> makeTeamMatchBot(const RunOptions& opts) {
  if (opts.arena < 1 || opts.arena > 6) return nullptr;
  return std::make_unique<TeamMatchBot>(opts);
}

}  // namespace fl::app
