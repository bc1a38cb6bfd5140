// The yard bot (`fireline autoplay --yard fight|idle`): opens the fight yard, where five campaign
// soldiers under different orders come for the player. With "fight" the fight bot plays the
// player (aims with the look input, fires and reloads with the buttons) and the run exits 0 once
// every soldier is dead with the player alive; with "idle" nobody plays and the run exits 0 once
// the soldiers have killed the player. Every hit, kill and reload of the player's weapons is a
// transcript line, and the end says how it went ("bot done: won ..." or "bot done: the player
// died ...").
#include <memory>
#include <string>

#include "driver.h"
#include "fight_bot.h"
#include "game/weapons/combat_report.h"
#include "options.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"

namespace fl::app {

std::unique_ptr<Bot> makeYardBot(const RunOptions& opts);

namespace {

constexpr const char* YardScene = "Yard";
constexpr double SettleTime = 2.3;  // the player's weapons are ready once the scene is 2 s old
constexpr double GiveUpAfter = 120;  // seconds of yard time

OptionRegistration yardOption({"--yard", "yard", "MODE",
                               "autoplay: fight|idle: the fight yard, with the fight bot as the player or nobody",
                               [](RunOptions& o, const Json& v) -> std::string {
                                 std::string mode;
                                 if (std::string why = readString(v, mode); !why.empty()) return why;
                                 if (mode != "fight" && mode != "idle")
                                   return "expected fight or idle, found \"" + mode + "\"";
                                 o.extra["yard"] = mode;
                                 o.extra["startScene"] = YardScene;
                                 return {};
                               }});

class YardBot : public Bot {
 public:
  explicit YardBot(bool fight) : fight_(fight) {}
  ~YardBot() override { CombatReport::sink = nullptr; }

  void begin(Session& s) override {
    s.transcript().line("bot", fight_ ? "fights in the yard" : "stands idle in the yard");
    session_ = &s;
    CombatReport::sink = [this](std::string_view kind, std::string_view detail) {
      if (!session_) return;
      session_->transcript().line(kind, detail);
      if (kind == "kill") ++kills_;
    };
  }

  void frame(Session& s) override {
    if (done_) return;
    Engine& e = s.engine();
    const Scene* scene = e.scenes().activeScene();
    if (!scene || scene->name != YardScene || Time::timeSinceLevelLoad() < SettleTime) return;
    if (startedAt_ < 0) startedAt_ = s.now();
    PlayerController* pc = PlayerController::instance.get();
    if (!pc) return finish(s, false, "no player in the yard");
    // The dead are counted by the kill lines: their bodies are cleared away after a while.
    int alive = 0;
    for (NpcAi* ai : e.findObjectsOfType<NpcAi>(true)) alive += ai->enabled() ? 1 : 0;
    const int total = kills_ + alive;
    const std::string tally = "soldiers " + std::to_string(kills_) + "/" + std::to_string(total) +
                              " dead, player hit points " + std::to_string(static_cast<int>(pc->hitPoints));
    if (pc->dead) return finish(s, !fight_, "the player died, " + tally);
    if (total > 0 && alive == 0) return finish(s, fight_, "won, " + tally);
    if (s.now() - startedAt_ > GiveUpAfter) return finish(s, false, "ran out of time, " + tally);
    if (fight_) fighter_.frame(e);
  }

  bool finished() const override { return done_; }
  int exitCode() const override { return ok_ ? 0 : 1; }

 private:
  void finish(Session& s, bool asMeant, const std::string& how) {
    done_ = true;
    ok_ = asMeant;
    s.transcript().line("bot", "done: " + how);
    if (!ok_) s.err() << "fireline autoplay --yard: " << how << "\n";
  }

  bool fight_;
  FightBot fighter_;
  Session* session_ = nullptr;
  double startedAt_ = -1;
  int kills_ = 0;
  bool done_ = false;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<Bot> makeYardBot(const RunOptions& opts) {
  auto it = opts.extra.find("yard");
  return std::make_unique<YardBot>(it != opts.extra.end() && it->second == "fight");
}

}  // namespace fl::app
