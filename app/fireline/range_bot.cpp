// The range bot (`fireline autoplay --range`): opens the test range, aims down the sights with the
// look input and fires with the fire button, as a player would, at the range's soldier (chest
// shots first, then the head for the kill), then at the targets on the other layers until the
// magazine is empty, and reloads. Every hit, kill and reload of the player's weapons is a line of
// the transcript ("hit <layer> <tag> <damage>", "kill <name> headshot=0|1", "reload <weapon>").
//
// The run exits 1 unless the soldier died to a head shot and a reload followed.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "game/weapons/combat_report.h"
#include "options.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "platform/input.h"
#include "platform/render.h"

namespace fl::app {

std::unique_ptr<Bot> makeRangeBot(const RunOptions& opts);

namespace {

constexpr const char* RangeScene = "Range";
constexpr double SettleTime = 2.3;      // the weapons are ready once the scene is 2 s old
constexpr float AimTolerance = 0.25f;   // degrees
constexpr int SteadyFrames = 4;         // frames on target before a shot
constexpr double ShotPause = 0.3;       // lets the kick settle between shots
constexpr double GiveUpAfter = 40;      // seconds of range time

OptionRegistration rangeOption({"--range", "range", "",
                                "start at the test range; autoplay: the bot shoots there instead of playing the menu",
                                [](RunOptions& o, const Json& v) -> std::string {
                                  bool on = false;
                                  if (std::string why = readBool(v, on); !why.empty()) return why;
                                  if (on) {
                                    o.extra["range"] = true;
                                    o.extra["startScene"] = RangeScene;  // the run opens at the range
                                  } else {
                                    o.extra.erase("range");
                                    o.extra.erase("startScene");
                                  }
                                  return {};
                                }});

// One aim of the plan: an object of the range and when to move on.
struct Aim {
  std::string path;
  enum class Until { ChestDone, Dead, OneHit } until;
};

class RangeBot : public Bot {
 public:
  void begin(Session& s) override {
    s.transcript().line("bot", "shoots at the range");
    // The session prints the lines; the bot counts them as well.
    CombatReport::sink = [this, print = CombatReport::sink](std::string_view kind, std::string_view detail) {
      if (print) print(kind, detail);
      if (kind == "kill" && detail.find("headshot=1") != std::string_view::npos) headShotKill_ = true;
      if (kind == "reload") ++reloads_;
      if (kind == "hit") ++hits_;
    };
    plan_ = {{"Soldier/Chest", Aim::Until::ChestDone},
             {"Soldier/Head", Aim::Until::Dead},
             {"Crate", Aim::Until::OneHit},
             {"GlassPane", Aim::Until::OneHit},
             {"DroneTarget", Aim::Until::OneHit},
             {"HeliTarget", Aim::Until::OneHit},
             {"AircraftTarget", Aim::Until::OneHit},
             {"SunkenCrate", Aim::Until::OneHit},
             {"HitBoxTarget/Torso", Aim::Until::OneHit},
             {"Apple", Aim::Until::OneHit},
             {"Barrel", Aim::Until::OneHit},
             {"Backstop", Aim::Until::OneHit}};
  }

  ~RangeBot() override { CombatReport::sink = nullptr; }

  void frame(Session& s) override {
    if (done_) return;
    Engine& e = s.engine();
    const Scene* scene = e.scenes().activeScene();
    if (!scene || scene->name != RangeScene) return;
    if (Time::timeSinceLevelLoad() < SettleTime) return;
    if (startedAt_ < 0) {
      startedAt_ = s.now();
      Input::get()->holdTouchButton(TouchControls::aim, 1);  // down the sights
      notBefore_ = s.now() + 0.5;
    }
    if (s.now() - startedAt_ > GiveUpAfter) return finish(s, "ran out of time");
    PlayerController* pc = PlayerController::instance.get();
    WeaponInventory* inv = pc ? pc->inventory.get() : nullptr;
    KitWeapon* gun = inv ? inv->heldWeapon() : nullptr;
    if (!gun) return;
    WeaponHandling h;
    gun->readHandling(h);

    if (reloading_) {
      if (reloads_ > 0 && h.bulletsLeft > 0) return finish(s, "");
      return;
    }
    if (h.bulletsLeft <= 0) {
      // The magazine is empty: reload with the button (the weapon may already have begun).
      Input::get()->holdTouchButton(TouchControls::reload, 1);
      reloading_ = true;
      return;
    }
    if (s.now() < notBefore_) return;
    while (next_ < plan_.size() && aimDone(e, plan_[next_])) {
      ++next_;
      steady_ = 0;
      hitsAtAim_ = hits_;
    }
    if (next_ >= plan_.size()) next_ = plan_.size() - 1;  // keep firing at the backstop
    SceneObject* target = findObject(e, plan_[next_].path, false);
    if (!target) {
      ++next_;
      return;
    }
    if (aimAt(target->transform().position())) {
      Input::get()->holdTouchButton(TouchControls::fire, 1);
      notBefore_ = s.now() + ShotPause;
      steady_ = 0;
    }
  }

  bool finished() const override { return done_; }
  int exitCode() const override { return ok_ ? 0 : 1; }

 private:
  bool aimDone(Engine& e, const Aim& a) {
    SceneObject* soldier = findObject(e, "Soldier", false);
    NpcDamage* npc = soldier ? soldier->getComponent<NpcDamage>() : nullptr;
    switch (a.until) {
      // Two chest hits or so, so the transcript shows body hits before the head shot that kills.
      case Aim::Until::ChestDone:
        return !npc || npc->dead || npc->hitPoints < 50;
      case Aim::Until::Dead:
        return !npc || npc->dead;
      case Aim::Until::OneHit:
        return hits_ > hitsAtAim_ || !findObject(e, a.path, false);
    }
    return true;
  }

  // Turns the view toward the point through the look input; true once it has rested on it.
  bool aimAt(const Vec3& point) {
    Camera* cam = Camera::main();
    PlayerController* pc = PlayerController::instance.get();
    if (!cam || !pc) return false;
    Vec3 from = cam->transform().position();
    Vec3 want = normalizeSafe(point - from);
    Vec3 have = cam->transform().forward();
    float wantYaw = std::atan2(want.x, want.z) * radToDeg;
    float haveYaw = std::atan2(have.x, have.z) * radToDeg;
    float wantPitch = std::asin(std::clamp(want.y, -1.0f, 1.0f)) * radToDeg;
    float havePitch = std::asin(std::clamp(have.y, -1.0f, 1.0f)) * radToDeg;
    float yawErr = deltaAngle(haveYaw, wantYaw);
    float pitchErr = wantPitch - havePitch;
    float sens = 4;
    if (SceneObject* camObj = cam->gameObjectPtr())
      if (LookControl* look = lookOn(*camObj)) sens = std::max(0.05f, look->lookSensitivity());
    if (pc->zoomed) sens *= zoomSensitivity();
    // A share of the error each frame: the look smooths toward its target, so a full step
    // would overshoot.
    Input::get()->addLook(Vec2(yawErr, pitchErr) * (0.25f / sens));
    bool onTarget = std::fabs(yawErr) < AimTolerance && std::fabs(pitchErr) < AimTolerance;
    steady_ = onTarget ? steady_ + 1 : 0;
    return steady_ >= SteadyFrames;
  }

  float zoomSensitivity() const {
    PlayerController* pc = PlayerController::instance.get();
    KitWeapon* w = pc && pc->inventory ? pc->inventory->heldWeapon() : nullptr;
    if (!w) return 1;
    WeaponHandling h;
    w->readHandling(h);
    return h.zoomSensitivity;
  }

  void finish(Session& s, const std::string& failure) {
    done_ = true;
    ok_ = failure.empty() && headShotKill_ && reloads_ > 0;
    std::string why = failure;
    if (why.empty() && !headShotKill_) why = "the soldier did not die to a head shot";
    if (why.empty() && reloads_ == 0) why = "no reload";
    if (ok_) s.transcript().line("bot", "done: head-shot kill and reload");
    else {
      s.transcript().line("bot", "gives up: " + why);
      s.err() << "fireline autoplay --range: " << why << "\n";
    }
  }

  std::vector<Aim> plan_;
  size_t next_ = 0;
  int steady_ = 0;
  int hits_ = 0;
  int hitsAtAim_ = 0;
  int reloads_ = 0;
  bool headShotKill_ = false;
  bool reloading_ = false;
  bool done_ = false;
  bool ok_ = false;
  double startedAt_ = -1;
  double notBefore_ = 0;
};

}  // namespace

std::unique_ptr<Bot> makeRangeBot(const RunOptions&) { return std::make_unique<RangeBot>(); }

}  // namespace fl::app
