// The game's bot: from the loading screen through the main menu to a mission, pressing the
// menu's buttons as a player would. It presses only what a player could press at that moment: a
// button that is shown, while no loading screen covers the menu, and a level whose lock is off.
//
//   campaign (default): Play, the campaign, the level, the store's equip button, then the mission
//                       itself (campaign_bot.cpp) to its result; with --levels K it goes on with
//                       Next and the store's equip button for K levels in all. With
//                       --unlock-level a level the store has not unlocked yet is unlocked before
//                       the first frame (a locked level is otherwise given up, as a player must);
//                       with --skip-cutscenes every cutscene's skip button is pressed, without it
//                       the bot waits for each to end. Without --seconds the run lasts long
//                       enough for the levels asked for.
//   --arena N:          the team-match bot plays a whole match in arena N (tdm_bot.cpp).
//   --score-attack N:   the score-attack bot plays level N to its victory panel (score_attack_bot.cpp).
//
// The bot writes "bot <what>" lines; its run exits 1 when it could not get where it was sent
// (a locked or missing level, or the time ran out first).
#include <string>
#include <vector>

#include "campaign_bot.h"
#include "driver.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "options.h"
#include "score_attack_bot.h"

namespace fl::app {

std::unique_ptr<Bot> makeRangeBot(const RunOptions& opts);
std::unique_ptr<Bot> makeYardBot(const RunOptions& opts);
std::unique_ptr<Bot> makeTeamMatchBot(const RunOptions& opts);

namespace {

struct Press {
  std::string path;
  std::string lock;  // when set and shown, the press is impossible: the bot gives up
};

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

OptionRegistration levelsOption({"--levels", "levels", "K",
                                 "autoplay: the campaign bot plays K levels, going on with Next after each win (default 1)",
                                 [](RunOptions& o, const Json& v) -> std::string {
                                   long long n = 0;
                                   if (std::string why = readInt(v, 1, 60, n); !why.empty()) return why;
                                   o.extra["levels"] = n;
                                   return {};
                                 }});

OptionRegistration unlockOption({"--unlock-level", "unlockLevel", "",
                                 "autoplay: the store has the bot's level unlocked before the run, as a player who "
                                 "has come that far has it",
                                 [](RunOptions& o, const Json& v) -> std::string {
                                   bool on = false;
                                   if (std::string why = readBool(v, on); !why.empty()) return why;
                                   if (on) o.extra["unlockLevel"] = true;
                                   return {};
                                 }});

OptionRegistration skipCutscenesOption({"--skip-cutscenes", "skipCutscenes", "",
                                        "autoplay: the campaign bot presses the skip button of every cutscene "
                                        "(without it the bot watches each one to its end)",
                                        [](RunOptions& o, const Json& v) -> std::string {
                                          bool on = false;
                                          if (std::string why = readBool(v, on); !why.empty()) return why;
                                          if (on) o.extra["skipCutscenes"] = true;
                                          return {};
                                        }});

// A run's length when --seconds is not given: the boot and the menu, then per level the longest
// level clock of the campaigns (330 s) with an intro cutscene, the reload after it, the result
// panels and the reward track around it.
constexpr double BootSeconds = 60;
constexpr double LevelSeconds = 480;

Campaign campaignOf(const std::string& name) {
  if (name == "snow") return Campaign::Snow;
  if (name == "market") return Campaign::Market;
  return Campaign::Classic;
}

class GameBot : public Bot {
 public:
  explicit GameBot(const RunOptions& o) {
    campaign_ = o.campaign.empty() ? "classic" : o.campaign;
    level_ = o.level < 0 ? 0 : o.level;
    if (auto it = o.extra.find("levels"); it != o.extra.end()) levelsLeft_ = it->second.get<int>();
    unlock_ = o.extra.count("unlockLevel") != 0;
    skipCutscenes_ = o.extra.count("skipCutscenes") != 0;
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
    if (unlock_ && target_ == scenes::Mission && level_ > 0 && level_ < GameManager::LevelsPerCampaign) {
      Prefs& p = s.engine().prefs();
      const keys::IntFamily& unlocked = keys::unlockedFamily(campaignOf(campaign_));
      if (unlocked.read(p, level_) == 0) {
        unlocked.write(p, level_, 1);
        s.transcript().line("bot", "unlocks " + unlocked.key(level_));
      }
    }
  }

  void frame(Session& s) override {
    if (done_) return;
    Engine& e = s.engine();
    if (e.scenes().activeSceneIndex() == target_) {
      playMission(s);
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
  double defaultSeconds() const override {
    return target_ == scenes::Mission ? BootSeconds + LevelSeconds * levelsLeft_ : 0;
  }

 private:
  // The mission scene: a fresh mission controller is a new mission to play.
  void playMission(Session& s) {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    if (gm != mission_.get()) {
      mission_ = gm;
      s.transcript().line("bot", "reached scene " + std::to_string(target_));
      player_ = std::make_unique<MissionPlayer>(levelsLeft_ > 1, skipCutscenes_);
    }
    if (!player_ || !player_->frame(s)) return;
    --levelsLeft_;
    const bool goOn = player_->won() && levelsLeft_ > 0;
    player_.reset();
    if (!goOn) {
      done_ = true;
      return;
    }
    // Next opens the store straight away; its equip button starts the next level.
    presses_ = {{"Canvas/WeaponSelection/Equip", ""}};
    next_ = 0;
    inMenu_ = false;
  }

  bool reached() const { return done_ && !failed_; }
  void giveUp(Session& s, const std::string& why) {
    s.transcript().line("bot", "gives up: " + why);
    s.err() << "fireline autoplay: the bot gave up: " << why << "\n";
    failed_ = done_ = true;
  }

  std::string campaign_;
  int level_ = 0;
  int target_ = scenes::Mission;
  std::string plan_;
  std::vector<Press> presses_;
  size_t next_ = 0;
  double notBefore_ = 0;
  bool inMenu_ = false;
  bool done_ = false;
  bool failed_ = false;
  int levelsLeft_ = 1;
  bool unlock_ = false;
  bool skipCutscenes_ = false;
  Ref<GameManager> mission_;
  std::unique_ptr<MissionPlayer> player_;
};

BotRegistration registration([](const RunOptions& o) -> std::unique_ptr<Bot> {
  if (o.extra.count("range")) return makeRangeBot(o);  // range_bot.cpp
  if (std::unique_ptr<Bot> scoreAttack = makeScoreAttackBot(o)) return scoreAttack;
  if (o.extra.count("yard")) return makeYardBot(o);  // yard_bot.cpp
  if (std::unique_ptr<Bot> teamMatch = makeTeamMatchBot(o)) return teamMatch;  // tdm_bot.cpp
  return std::make_unique<GameBot>(o);
});

}  // namespace

}  // namespace fl::app
