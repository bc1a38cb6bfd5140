// Playing a controller: the Animator's parameters, transitions, events and time, and the pass
// that advances every live animator once a frame.
#include "platform/animation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/log.h"

namespace fl {

namespace {
// Normalised time stops growing here: past it a float no longer tells one point of a loop from
// another (an idle loop of a tenth of a second gets there after 19 days).
constexpr float kMaxNormalizedTime = 16777216.0f;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Animator

FL_REGISTER(Animator) {
  // The cast picks the overload that takes a ready controller, since setController can also be
  // called with a name.
  r.property("controller", &Animator::controller,
             static_cast<void (Animator::*)(AnimatorControllerPtr)>(&Animator::setController));
  r.field("speed", &Animator::speed);
  r.field("updateMode", &Animator::updateMode);
  r.method("SetTrigger", &Animator::setTrigger);
  r.method("ResetTrigger", &Animator::resetTrigger);
  r.method("Play", static_cast<void (Animator::*)(std::string_view)>(&Animator::play));
}

// Goes through reset even when the same controller is given again, so parameters return to their
// defaults and playback starts over. A null controller is allowed and leaves the animator idle.
void Animator::setController(AnimatorControllerPtr c) {
  controller_ = std::move(c);
  reset();
}

// Installs the result even when loading fails, so a bad name also removes the controller that was
// playing. The preset text in err is what gets logged when there is no engine or system to ask.
bool Animator::setController(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  AnimationSystem* sys = e ? e->system<AnimationSystem>() : nullptr;
  std::string err = "no running engine to load animation controllers";
  AnimatorControllerPtr c = sys ? sys->controller(name, &err) : nullptr;
  if (!c) Log::error("Animator on " + (gameObjectPtr() ? gameObject().name : std::string("?")) + ": " + err);
  setController(std::move(c));
  return controller_ != nullptr;
}

// The raised epoch_ tells a running fireEvents that playback was restarted under it. values_ is
// rebuilt with one entry per controller parameter in the same order, because one index is used for
// both lists.
void Animator::reset() {
  ++epoch_;
  values_.clear();
  warned_.clear();
  state_ = 0;
  time_ = 0;
  justEntered_ = true;
  if (!controller_) return;
  for (const auto& p : controller_->parameters()) {
    Value v;
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    // Only a Bool takes its default here; a Trigger starts unset.
    v.b = p.type == AnimatorParameterType::Bool && p.defaultBool;
    values_.push_back(v);
  }
  state_ = controller_->defaultState();
}

// The key, not the text, decides what counts as a repeat. A missing parameter and one of the wrong
// type share the parameter's name as key, so only the first of the two is logged until reset
// clears the list.
void Animator::warnOnce(const std::string& key, const std::string& text) const {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  Log::warning(text);
}

// Returns an index valid for both parameters() and values_, or -1 after a warning. The setters
// then do nothing and the getters give false or 0, so callers need no check of their own.
int Animator::param(std::string_view name, AnimatorParameterType want, const char* call) const {
  std::string who = gameObjectPtr() ? gameObject().name : std::string("?");
  if (!controller_) {
    warnOnce("#none", "Animator on " + who + " has no controller (" + call + " \"" + std::string(name) + "\")");
    return -1;
  }
  int i = controller_->findParameter(name);
  if (i < 0) {
    warnOnce(std::string(name), "Animator on " + who + ": controller " + controller_->name() + " has no parameter \"" +
                                    std::string(name) + "\"");
    return -1;
  }
  if (controller_->parameters()[static_cast<size_t>(i)].type != want) {
    warnOnce(std::string(name), "Animator on " + who + ": parameter \"" + std::string(name) + "\" is a " +
                                    parameterTypeName(controller_->parameters()[static_cast<size_t>(i)].type) + ", not a " +
                                    parameterTypeName(want) + " (" + call + ")");
    return -1;
  }
  return i;
}

// The trigger stays set over as many frames as it takes, until take uses it up, resetTrigger
// clears it or reset rebuilds the values.
void Animator::setTrigger(std::string_view name) {
  int i = param(name, AnimatorParameterType::Trigger, "setTrigger");
  if (i >= 0) values_[static_cast<size_t>(i)].b = true;
}
void Animator::resetTrigger(std::string_view name) {
  int i = param(name, AnimatorParameterType::Trigger, "resetTrigger");
  if (i >= 0) values_[static_cast<size_t>(i)].b = false;
}
bool Animator::getTrigger(std::string_view name) const {
  int i = param(name, AnimatorParameterType::Trigger, "getTrigger");
  return i >= 0 && values_[static_cast<size_t>(i)].b;
}
void Animator::setBool(std::string_view name, bool v) {
  int i = param(name, AnimatorParameterType::Bool, "setBool");
  if (i >= 0) values_[static_cast<size_t>(i)].b = v;
}
bool Animator::getBool(std::string_view name) const {
  int i = param(name, AnimatorParameterType::Bool, "getBool");
  return i >= 0 && values_[static_cast<size_t>(i)].b;
}
void Animator::setInteger(std::string_view name, int v) {
  int i = param(name, AnimatorParameterType::Int, "setInteger");
  if (i >= 0) values_[static_cast<size_t>(i)].i = v;
}
int Animator::getInteger(std::string_view name) const {
  int i = param(name, AnimatorParameterType::Int, "getInteger");
  return i >= 0 ? values_[static_cast<size_t>(i)].i : 0;
}
// A NaN or infinite value is dropped and the old one kept, so the comparisons in conditionsHold
// work on finite numbers set through here.
void Animator::setFloat(std::string_view name, float v) {
  int i = param(name, AnimatorParameterType::Float, "setFloat");
  if (i >= 0 && std::isfinite(v)) values_[static_cast<size_t>(i)].f = v;
}
float Animator::getFloat(std::string_view name) const {
  int i = param(name, AnimatorParameterType::Float, "getFloat");
  return i >= 0 ? values_[static_cast<size_t>(i)].f : 0.0f;
}
// Asks the controller directly instead of through param, so probing for a name logs nothing.
bool Animator::hasParameter(std::string_view name) const {
  return controller_ && controller_->findParameter(name) >= 0;
}

void Animator::play(std::string_view stateName) { play(stateName, 0); }

// Restarts the state even if it is the current one, and leaves parameters and pending triggers
// alone. In a looping state, 2.5 means halfway through the third loop. An unknown state changes
// nothing.
void Animator::play(std::string_view stateName, float normalizedTime) {
  std::string who = gameObjectPtr() ? gameObject().name : std::string("?");
  if (!controller_) {
    warnOnce("#none", "Animator on " + who + " has no controller (play \"" + std::string(stateName) + "\")");
    return;
  }
  int s = controller_->findState(stateName);
  if (s < 0) {
    warnOnce("#state:" + std::string(stateName), "Animator on " + who + ": controller " + controller_->name() +
                                                     " has no state \"" + std::string(stateName) + "\"");
    return;
  }
  // Makes an advance that is in the middle of firing events stop, so that it doesn't write its old
  // time over the new state's.
  ++epoch_;
  enter(s, std::isfinite(normalizedTime) ? std::clamp(normalizedTime, 0.0f, kMaxNormalizedTime) : 0.0f);
}

std::string_view Animator::currentStateName() const {
  if (!controller_) return {};
  return controller_->states()[static_cast<size_t>(state_)].name;
}

float Animator::currentStateLength() const {
  if (!controller_) return 0;
  return controller_->states()[static_cast<size_t>(state_)].length;
}

bool Animator::isInState(std::string_view stateName) const { return controller_ && currentStateName() == stateName; }

// Leaves epoch_ alone on purpose: advance goes on through its own transitions, and only play and
// reset count as an interruption. justEntered_ lets events at the very start of the state fire.
void Animator::enter(int state, float normalizedTime) {
  state_ = state;
  time_ = normalizedTime;
  justEntered_ = true;
}

// All conditions must hold, so a transition without conditions passes at once. Greater and Less
// are strict: an Int with threshold 3 passes Greater at 4, not at 3.
bool Animator::conditionsHold(const AnimatorController::Transition& t) const {
  for (const auto& c : t.conditions) {
    const Value& v = values_[static_cast<size_t>(c.parameter)];
    bool isInt = controller_->parameters()[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Int;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If:
        ok = v.b;
        break;
      case AnimatorConditionMode::IfNot:
        ok = !v.b;
        break;
      case AnimatorConditionMode::Equals:
        ok = v.i == c.intThreshold;
        break;
      case AnimatorConditionMode::NotEquals:
        ok = v.i != c.intThreshold;
        break;
      case AnimatorConditionMode::Greater:
        ok = isInt ? v.i > c.intThreshold : v.f > c.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = isInt ? v.i < c.intThreshold : v.f < c.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// In a loop, an exit time below 1 is compared with the fraction of the current loop: with 0.75,
// time 2.8 passes and 3.1 does not. From 1 upwards it counts total time, so 2 means after two full
// loops.
bool Animator::exitReached(const AnimatorController::Transition& t) const {
  const auto& s = controller_->states()[static_cast<size_t>(state_)];
  if (!s.loop || t.exitTime >= 1) return time_ >= t.exitTime;
  return time_ - std::floor(time_) >= t.exitTime;
}

// Uses up the triggers this transition tested, so one setTrigger can't drive a second transition.
// Triggers it did not name stay set.
void Animator::take(const AnimatorController::Transition& t) {
  for (const auto& c : t.conditions)
    if (controller_->parameters()[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      values_[static_cast<size_t>(c.parameter)].b = false;
  enter(t.to, 0);
}

// Takes at most one transition. Those from any state (from == -1) go first, without a look at exit
// time, then those of the current state; within each group the list order is the priority.
bool Animator::tryTransition() {
  const auto& list = controller_->transitions();
  for (const auto& t : list) {
    if (t.from != -1) continue;
    // Without this, a Bool that stays true would send the state back to its start every frame.
    if (t.to == state_ && !t.canTransitionToSelf) continue;
    if (conditionsHold(t)) {
      take(t);
      return true;
    }
  }
  for (const auto& t : list) {
    if (t.from != state_) continue;
    if (t.hasExitTime && !exitReached(t)) continue;
    if (conditionsHold(t)) {
      take(t);
      return true;
    }
  }
  return false;
}

// Fires the events in (from, to], or in [from, to] right after entering, when an event at the
// start has had no earlier step to fire in. Returns false when a called method interrupted
// playback; the caller must then leave the state and time untouched.
bool Animator::fireEvents(float from, float to) {
  const auto& st = controller_->states()[static_cast<size_t>(state_)];
  if (st.events.empty()) return true;
  bool inclusive = justEntered_;
  auto inRange = [&](float t) { return (t > from || (inclusive && t >= from)) && t <= to; };
  struct Due {
    float at;
    const AnimatorController::Event* ev;
  };
  std::vector<Due> due;
  if (st.loop) {
    // Each loop touched by the step is tried in full and inRange sorts out the rest. From 1.8 to
    // 2.3 with an event at 0.1, the candidates are 1.1 and 2.1, and only 2.1 fires.
    double firstLoop = std::floor(from);
    double lastLoop = std::floor(to);
    // A frame longer than thousands of loops is a stalled run, not an animation; it fires each event
    // once per loop all the same, up to a bound that keeps the frame finite.
    const double maxLoops = 10000;
    if (lastLoop - firstLoop > maxLoops) {
      warnOnce("#loops", "Animator on " + gameObject().name + ": a frame passed more than 10000 loops of state \"" +
                             st.name + "\"; events of the extra loops are dropped");
      firstLoop = lastLoop - maxLoops;
    }
    // Counted in whole loops: a double that only grew by one each time could stop growing.
    const auto loops = static_cast<int64_t>(lastLoop - firstLoop);
    for (int64_t n = 0; n <= loops; ++n)
      for (const auto& e : st.events) {
        float at = static_cast<float>(firstLoop + static_cast<double>(n) + e.time);
        if (inRange(at)) due.push_back({at, &e});
      }
  } else {
    for (const auto& e : st.events)
      if (inRange(e.time)) due.push_back({e.time, &e});
  }
  if (due.empty()) return true;

  // Reads as null once this animator is destroyed, which is why it is tested before any member
  // after each call.
  Ref<Animator> self(this);
  uint64_t epoch = epoch_;
  SceneObject& obj = gameObject();
  for (const Due& d : due) {
    // During the call the animator stands at the event's own time, not at the end of the step.
    time_ = d.at;
    // Gathered before any call, because a method may add or remove components while the list is
    // being walked. A receiver destroyed by an earlier one comes back null and is skipped.
    std::vector<Ref<Script>> receivers;
    for (const auto& c : obj.components())
      if (auto* s = dynamic_cast<Script*>(c.get()); s && s->type().method(d.ev->method)) receivers.emplace_back(s);
    if (receivers.empty())
      warnOnce("#event:" + d.ev->method,
               "animation event " + d.ev->method + " of state \"" + st.name + "\" on " + obj.name + " has no receiver");
    for (auto& r : receivers) {
      if (Script* s = r.get()) callMethod(*s, d.ev->method, d.ev->argument);
      // The method may have destroyed, disabled or restarted us.
      if (!self || !live_ || epoch_ != epoch) return false;
    }
  }
  return true;
}

// Splits the frame's time at exit-time transitions and hands the rest to the next state, firing
// events piece by piece.
void Animator::advance(float dt) {
  if (!controller_) return;
  // An event's method may replace the controller; the one being played stays alive to the end.
  AnimatorControllerPtr keep = controller_;
  float d = dt * std::max(0.0f, speed);
  // Written as a negation so NaN also ends up as 0. Transitions are still tried with no time to
  // spend, so a trigger works at speed 0.
  if (!(d > 0) || !std::isfinite(d)) d = 0;
  // Runs before time moves, so a state entered here already plays for this frame. States entered
  // in the loop below wait until the next frame for transitions without an exit time.
  tryTransition();
  uint64_t epoch = epoch_;
  const auto& transitions = controller_->transitions();
  // The bound ends a frame in which very short states keep passing control around.
  for (int guard = 0; d > 0 && guard < 64; ++guard) {
    const auto& st = controller_->states()[static_cast<size_t>(state_)];
    // A state of 0.5 seconds at speed 1 gives 2, so a step of 0.1 seconds moves the normalised
    // time by 0.2. A speed of 0 or less holds the state still.
    double rate = static_cast<double>(st.speed) / st.length;  // normalised time per second
    if (!(rate > 0)) break;
    float from = time_;
    float to = static_cast<float>(std::min(from + d * rate, static_cast<double>(kMaxNormalizedTime)));
    // The earliest exit-time transition met within this step cuts the step there.
    const AnimatorController::Transition* pick = nullptr;
    float cut = to;
    for (const auto& t : transitions) {
      if (t.from != state_ || !t.hasExitTime) continue;
      float at;
      if (!st.loop || t.exitTime >= 1) {
        at = t.exitTime;
      } else {
        // Finds the next crossing after from: with exit time 0.25 and from at 2.4, 2.25 has
        // passed, so it is 3.25.
        at = static_cast<float>(std::floor(from) + t.exitTime);
        if (at <= from) at += 1;
      }
      if (at <= from || at > to) continue;
      // On equal times the transition listed first wins. Conditions are tested before this piece's
      // events fire, so a value set by an event does not affect the choice.
      if ((pick && at >= cut) || !conditionsHold(t)) continue;
      pick = &t;
      cut = at;
    }
    if (!fireEvents(from, cut)) return;
    time_ = cut;
    justEntered_ = false;
    if (!pick) break;
    // Turns the distance covered back into seconds: from 0.5 to 0.9 at a rate of 2 costs 0.2
    // seconds.
    d -= static_cast<float>((cut - from) / rate);
    take(*pick);
    if (epoch_ != epoch) return;
  }
}

// Switching off only clears live_; the entry stays until the system's next pass. listed_ keeps an
// animator that goes off and on again in between from being listed twice.
void Animator::enabledStateChanged(bool running) {
  live_ = running;
  if (!running || listed_) return;
  Engine* e = Engine::currentOrNull();
  if (AnimationSystem* sys = e ? e->system<AnimationSystem>() : nullptr) sys->list(*this);
}

// ---------------------------------------------------------------------------------------------
// The system

namespace {
Engine::SystemRegistration<AnimationSystem> animationRegistration(400);
}

AnimationSystem::AnimationSystem(Engine& e) : engine_(e) {}

void AnimationSystem::list(Animator& a) {
  a.listed_ = true;
  live_.emplace_back(&a);
}

void AnimationSystem::afterFrameCalls(float dt) {
  const float unscaled = engine_.time().unscaledDeltaTime;
  // Animators enabled during the pass join the next one.
  size_t n = live_.size();
  // Goes by index because an event's method can enable an animator, and the list may then move in
  // memory as it grows.
  for (size_t i = 0; i < n; ++i) {
    Animator* a = live_[i].get();
    if (!a || !a->live_) continue;
    a->advance(a->updateMode == AnimatorUpdateMode::UnscaledTime ? unscaled : dt);
  }
  size_t w = 0;
  // Covers the whole list, including animators added during the pass, and closes the gaps in
  // order. Clearing listed_ lets a disabled animator be listed again when it is enabled.
  for (size_t i = 0; i < live_.size(); ++i) {
    Animator* a = live_[i].get();
    if (!a) continue;
    if (!a->live_) {
      a->listed_ = false;
      continue;
    }
    live_[w++] = live_[i];
  }
  live_.resize(w);
}

}  // namespace fl
