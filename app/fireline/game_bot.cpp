// The game's bot: from the loading screen through the main menu to a mission, pressing the
// menu's buttons as a player would. It presses only what a player could press at that moment: a
// button that is shown, while no loading screen covers the menu, and a level whose lock is off.
//
//   campaign (default): Play, the campaign, the level, the store's equip button; done when the
//                       mission scene opens.
//   --arena N:          Play, team match, arena N (0 Pool, 1 Urban, 2 Park, 3 Hanger, 4 Snow);
//                       done when the team-match scene opens.
//   --score-attack N:   the score-attack bot plays level N to its victory panel (score_attack_bot.cpp).
//
// The bot writes "bot <what>" lines; its run exits 1 when it could not get where it was sent
// (a locked or missing level, or the time ran out first).
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "game/shell/scenes.h"
#include "options.h"
#include "score_attack_bot.h"

namespace fl::app {

std::unique_ptr<Bot> makeRangeBot(const RunOptions& opts);
std::unique_ptr<Bot> makeYardBot(const RunOptions& opts);

namespace {

struct Press {
  std::string path;
  std::string lock;  // when set and shown, the press is impossible: the bot gives up
};

const char* const ArenaButtons[] = {"Pool", "Urban", "Park", "Hanger", "Snow"};
constexpr int ArenaCount = static_cast<int>(std::size(ArenaButtons));

// A player looks before the next press; it also lets each panel settle.
constexpr double ThinkTime = 0.5;

std::string campaignPanel(const std::string& campaign) {
  if (campaign == "snow") return "SnowLevelManager";
  if (campaign == "market") return "MarketLevelManager";
  return "LevelManagerPanel";
}

std::string campaignButton(const std::string& campaign) {
  if (campaign == "snow") return "Snow";
  if (campaign == "market") return "Market";
  return "Classic";
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

class GameBot : public Bot {
 public:
  explicit GameBot(const RunOptions& o) {
    if (o.arena >= 0) {
      arena_ = o.arena;
      target_ = scenes::TeamMatch;
      presses_ = {{"Canvas/MainMenuPanel/Play", ""}, {"Canvas/ModeSelectionPanel/TeamMatch", ""}};
      if (arena_ < ArenaCount) presses_.push_back({std::string("Canvas/TdmEnvPanel/") + ArenaButtons[arena_], ""});
      plan_ = "team match in arena " + std::to_string(arena_);
      return;
    }
    campaign_ = o.campaign.empty() ? "classic" : o.campaign;
    level_ = o.level < 0 ? 0 : o.level;
    target_ = scenes::Mission;
    std::string level = "Canvas/" + campaignPanel(campaign_) + "/Scroll/Content/Level" + twoDigits(level_);
    presses_ = {{"Canvas/MainMenuPanel/Play", ""},
                {"Canvas/ModeSelectionPanel/" + campaignButton(campaign_), ""},
                {level, level + "/Lock"},
                {"Canvas/WeaponSelection/Equip", ""}};
    plan_ = campaign_ + " level " + std::to_string(level_);
  }

  void begin(Session& s) override {
    s.transcript().line("bot", "plays " + plan_);
    if (arena_ >= ArenaCount) giveUp(s, "there is no arena " + std::to_string(arena_) + " (0 to 4)");
  }

  void frame(Session& s) override {
    if (done_) return;
    Engine& e = s.engine();
    if (e.scenes().activeSceneIndex() == target_) {
      s.transcript().line("bot", "reached scene " + std::to_string(target_));
      done_ = true;
      return;
    }
    if (next_ >= presses_.size() || e.scenes().activeSceneIndex() != scenes::Menu) return;
    if (!inMenu_) {
      inMenu_ = true;
      notBefore_ = s.now() + ThinkTime;
    }
    if (s.now() < notBefore_) return;
    // Nothing can be pressed through a loading screen.
    if (findObject(e, "Canvas/LoadingScreen", false)) return;
    const Press& p = presses_[next_];
    if (!p.lock.empty() && findObject(e, p.lock, false)) {
      giveUp(s, plan_ + " is locked");
      return;
    }
    SceneObject* o = findObject(e, p.path, false);
    if (!o) {
      // Not there at all (as opposed to not shown yet): the content has no such button.
      if (!findObject(e, p.path, true)) giveUp(s, "no button " + p.path);
      return;
    }
    bool taken = false;
    s.clickObject(p.path, taken);
    if (taken) ++next_;
    notBefore_ = s.now() + ThinkTime;
  }

  bool finished() const override { return done_; }
  int exitCode() const override { return reached() ? 0 : 1; }

 private:
  bool reached() const { return done_ && !failed_; }
  void giveUp(Session& s, const std::string& why) {
    s.transcript().line("bot", "gives up: " + why);
    s.err() << "fireline autoplay: the bot gave up: " << why << "\n";
    failed_ = done_ = true;
  }

  std::string campaign_;
  int level_ = 0;
  int arena_ = -1;
  int target_ = scenes::Mission;
  std::string plan_;
  std::vector<Press> presses_;
  size_t next_ = 0;
  double notBefore_ = 0;
  bool inMenu_ = false;
  bool done_ = false;
  bool failed_ = false;
};

BotRegistration registration([](const RunOptions& o) -> std::unique_ptr<Bot> {
  if (o.extra.count("range")) return makeRangeBot(o);  // range_bot.cpp
  if (std::unique_ptr<Bot> scoreAttack = makeScoreAttackBot(o)) return scoreAttack;
  if (o.extra.count("yard")) return makeYardBot(o);  // yard_bot.cpp
  return std::make_unique<GameBot>(o);
});

}  // namespace

}  // namespace fl::app
