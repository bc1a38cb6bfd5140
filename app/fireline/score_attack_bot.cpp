// The score-attack bot (`fireline autoplay --score-attack N`): from the loading screen it presses
// the menu's score-attack button and level N's button, closes the objective panel in the
// score-attack scene, then turns the view onto each target that is still standing and fires with
// the touch fire button until the victory panel shows. It turns through the look input the way a
// finger or a mouse does, a little each frame, and fires only once the crosshair is on a target
// and steady, so every bullet it spends is one a careful player would spend.
//
// It writes "bot <what>" lines: the plan, each target struck, the victory panel. Its run exits 1
// when it could not get there: no such level, the level failed, or the time ran out first.
#include <algorithm>
#include <cmath>
#include <string>

#include "driver.h"
#include "game/shell/scenes.h"
#include "game/weapons/smooth_mouse_look.h"
#include "options.h"
#include "packages/fpskit/input_state.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/math.h"
#include "score_attack_bot.h"

namespace fl::app {

namespace {

OptionRegistration scoreAttackOption({"--score-attack", "scoreAttack", "N",
                                      "autoplay: the bot plays score-attack level N (0 to 49) to its victory panel",
                                      [](RunOptions& o, const Json& v) -> std::string {
                                        long long n = 0;
                                        if (std::string why = readInt(v, 0, 1000, n); !why.empty()) return why;
                                        o.extra["scoreAttack"] = n;
                                        return {};
                                      }});

constexpr double ThinkTime = 0.5;     // s a player looks before the next press
constexpr float AimGain = 0.12f;      // share of the aiming error taken out each frame
constexpr float OnTarget = 0.25f;     // degrees: close enough to fire
constexpr float Steady = 0.05f;       // degrees a frame: the view has stopped swinging
constexpr double ShotInterval = 0.3;  // s between two shots, enough for the rifle and its kick

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Yaw (from +z towards +x) and pitch (up) of a direction, degrees.
Vec2 anglesOf(const Vec3& d) {
  const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  return {glm::degrees(std::atan2(d.x, d.z)), glm::degrees(std::atan2(d.y, horizontal))};
}

float wrap(float degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return degrees;
}

class ScoreAttackBot : public Bot {
 public:
  explicit ScoreAttackBot(int level) : level_(level) {
    levelPath_ = "Levels/Level" + std::to_string(level_);
    menuPresses_ = {"Canvas/MainMenuPanel/ScoreAttack", "Canvas/ScoreAttackPanel/Level" + twoDigits(level_)};
  }

  void begin(Session& s) override { s.transcript().line("bot", "plays score-attack level " + std::to_string(level_)); }

  void frame(Session& s) override {
    if (done_) return;
    const int scene = s.engine().scenes().activeSceneIndex();
    if (scene == scenes::Menu) menu(s);
    else if (scene == scenes::ScoreAttack) play(s);
  }

  bool finished() const override { return done_; }
  int exitCode() const override { return done_ && !failed_ ? 0 : 1; }

 private:
  void menu(Session& s) {
    if (next_ >= menuPresses_.size()) return;
    if (!inMenu_) {
      inMenu_ = true;
      notBefore_ = s.now() + ThinkTime;
    }
    if (s.now() < notBefore_ || findObject(s.engine(), "Canvas/LoadingScreen", false)) return;
    const std::string& path = menuPresses_[next_];
    if (!findObject(s.engine(), path, false)) {
      if (!findObject(s.engine(), path, true)) giveUp(s, "there is no score-attack level " + std::to_string(level_));
      return;
    }
    bool taken = false;
    s.clickObject(path, taken);
    if (taken) ++next_;
    notBefore_ = s.now() + ThinkTime;
  }

  void play(Session& s) {
    Engine& e = s.engine();
    if (!inLevel_) {
      inLevel_ = true;
      notBefore_ = s.now() + ThinkTime;
    }
    if (findObject(e, "Canvas/VictoryPanel", false)) {
      s.transcript().line("bot", "reached the victory panel after " + std::to_string(shots_) + " shots");
      done_ = true;
      return;
    }
    if (findObject(e, "Canvas/FailedPanel", false)) {
      giveUp(s, "score-attack level " + std::to_string(level_) + " failed");
      return;
    }
    if (s.now() < notBefore_) return;
    if (findObject(e, "Canvas/ObjectivePanel", false)) {
      bool taken = false;
      s.clickObject("Canvas/ObjectivePanel/OK", taken);
      notBefore_ = s.now() + ThinkTime;
      return;
    }
    aimAndFire(s);
  }

  // The standing target nearest the crosshair, or null.
  SceneObject* pickTarget(Session& s, const Transform& eye, Vec2 view) {
    SceneObject* level = findObject(s.engine(), levelPath_, false);
    if (!level) return nullptr;
    SceneObject* best = nullptr;
    float bestOff = 1e9f;
    Transform& t = level->transform();
    for (int i = 0; i < t.childCount(); ++i) {
      SceneObject& target = t.child(i)->gameObject();
      if (!target.activeSelf()) continue;
      const Vec2 a = anglesOf(target.transform().position() - eye.position());
      const float off = std::fabs(wrap(a.x - view.x)) + std::fabs(a.y - view.y);
      if (off < bestOff) best = &target, bestOff = off;
    }
    return best;
  }

  void aimAndFire(Session& s) {
    Engine& e = s.engine();
    Camera* cam = Camera::main();
    SmoothMouseLook* look = e.findObjectOfType<SmoothMouseLook>();
    InputState* in = e.findObjectOfType<InputState>();
    if (!cam || !look || !in) return;
    Transform& eye = cam->transform();
    const Vec2 view = anglesOf(eye.forward());

    // The target aimed at last is gone: the last shot broke it.
    if (!aimedName_.empty() && (!aimedAt_ || !aimedAt_->activeSelf())) {
      s.transcript().line("bot", "struck " + aimedName_ + " with shot " + std::to_string(shots_));
      aimedName_.clear();
    }
    SceneObject* target = pickTarget(s, eye, view);
    aimedAt_ = target;
    if (!target) return;
    aimedName_ = target->name;

    const Vec2 want = anglesOf(target->transform().position() - eye.position());
    const Vec2 error{wrap(want.x - view.x), want.y - view.y};
    // The look turns by axis x scale x sensitivity degrees a frame.
    const float degreesPerUnit = std::max(0.01f, in->mouseLookScale * look->sensitivityAmt);
    Input& input = *Input::get();
    input.setAxis("Mouse X", std::clamp(AimGain * error.x / degreesPerUnit, -1.0f, 1.0f));
    input.setAxis("Mouse Y", std::clamp(AimGain * error.y / degreesPerUnit, -1.0f, 1.0f));

    const float swing = std::fabs(wrap(view.x - lastView_.x)) + std::fabs(view.y - lastView_.y);
    lastView_ = view;
    if (std::fabs(error.x) < OnTarget && std::fabs(error.y) < OnTarget && swing < Steady &&
        s.now() >= nextShot_) {
      input.holdTouchButton(TouchControls::fire, 1);
      ++shots_;
      nextShot_ = s.now() + ShotInterval;
    }
  }

  void giveUp(Session& s, const std::string& why) {
    s.transcript().line("bot", "gives up: " + why);
    s.err() << "fireline autoplay: the bot gave up: " << why << "\n";
    failed_ = done_ = true;
  }

  int level_;
  std::string levelPath_;
  std::vector<std::string> menuPresses_;
  size_t next_ = 0;
  bool inMenu_ = false, inLevel_ = false;
  double notBefore_ = 0, nextShot_ = 0;
  Ref<SceneObject> aimedAt_;
  std::string aimedName_;
  Vec2 lastView_{0, 0};
  int shots_ = 0;
  bool done_ = false, failed_ = false;
};

}  // namespace

std::unique_ptr<Bot> makeScoreAttackBot(const RunOptions& o) {
  auto it = o.extra.find("scoreAttack");
  if (it == o.extra.end()) return nullptr;
  return std::make_unique<ScoreAttackBot>(it->second.get<int>());
}

}  // namespace fl::app
