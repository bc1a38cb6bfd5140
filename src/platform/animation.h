#pragma once
// Animation controllers and the Animator component.
//
// A controller is a small state machine read from content/animation/NAME.json:
//
//   {"parameters": [{"name": "AnimState", "type": "int", "default": 0},
//                   {"name": "Fire", "type": "trigger"},
//                   {"name": "Moving", "type": "bool"}, {"name": "Blend", "type": "float", "default": 0.5}],
//    "defaultState": "Idle",
//    "states": [{"name": "Idle", "length": 1.0, "loop": true, "speed": 1,
//                "events": [{"time": 0.5, "method": "Footstep", "argument": 1}]}, ...],
//    "transitions": [
//      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "AnimState", "mode": "equals", "value": 2}]},
//      {"from": "*", "to": "Fire", "conditions": [{"parameter": "Fire"}]},
//      {"from": "Fire", "to": "Idle", "exitTime": 1}]}
//
// - "from": "*" is the any-state: such a transition is tried from every state, before the current
//   state's own transitions. It does not re-enter the state it leads to unless it says
//   "canTransitionToSelf": true (a bool condition would otherwise restart the state every frame).
// - Conditions (all must hold): a trigger is set ({"parameter": "Fire"}); a bool equals "value"
//   (true when left out); an int "equals", "notEquals", "greater" or "less" than "value"; a float
//   "greater" or "less" than "value". Triggers named by a transition are consumed when it is taken;
//   a trigger nobody consumes stays set.
// - "exitTime" (normalised time of the state) makes a transition wait for the state to get that far
//   (once the state has completed, for 1). On a looping state an exit time below 1 is met again in
//   every loop.
// - Events call a method by name on every script of the animated object that has it (with the
//   optional argument, a number, string or bool), once each time the state's time passes the
//   event's normalised time: a frame that jumps over it still fires it, and a looping state fires it
//   once per loop passed. An event at time 0 fires when the state is entered.
// - Transitions are instant (no cross-fades). Normalised time counts loops: 2.25 is a quarter into
//   the third pass of a looping state; a state that does not loop goes on past 1 holding its end.
//
// The Animator advances once per frame on game time after the frame calls (or on unscaled time when
// its update mode says so), scaled by its own speed and the state's speed. An animator that is
// disabled or on an inactive object does not advance and keeps its state and parameters.
// A controller file with an error is refused as a whole with the file, the JSON path and what was
// expected; a scene that names such a controller is refused the same way.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace fl {

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };
template <>
struct EnumNames<AnimatorParameterType> {
  static constexpr std::array<const char*, 4> names{"float", "int", "bool", "trigger"};
};
inline const char* parameterTypeName(AnimatorParameterType t) {
  return EnumNames<AnimatorParameterType>::names[static_cast<size_t>(t)];
}

enum class AnimatorConditionMode : uint8_t { If, IfNot, Equals, NotEquals, Greater, Less };

enum class AnimatorUpdateMode : uint8_t { Normal, UnscaledTime };
template <>
struct EnumNames<AnimatorUpdateMode> {
  static constexpr std::array<const char*, 2> names{"Normal", "UnscaledTime"};
};

class AnimatorController {
 public:
  struct Parameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
  };
  // Events and states are read from the file as they are written.
  struct Event {
    float time = 0;  // normalised, 0..1
    std::string method;
    Arg argument;
    static void reflect(Fields<Event>& r);
  };
  struct State {
    std::string name;
    float length = 1;  // seconds at speed 1
    bool loop = false;
    float speed = 1;
    std::vector<Event> events;  // sorted by time
    static void reflect(Fields<State>& r);
  };
  struct Condition {
    int parameter = 0;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;   // float comparisons
    int intThreshold = 0;  // int comparisons, exact over the whole int range
  };
  struct Transition {
    int from = -1;  // -1: any state
    int to = 0;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    bool canTransitionToSelf = false;
  };

  // Reads a controller document through the registered records of its file; throws LoadError
  // naming `file`, the JSON path and what was expected there.
  static std::shared_ptr<const AnimatorController> fromJson(std::string name, const std::string& file, const Json& doc);
  // Parses text first (a syntax error reports its byte offset).
  static std::shared_ptr<const AnimatorController> fromText(std::string name, const std::string& file,
                                                            std::string_view text);

  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::vector<State>& states() const { return states_; }
  const std::vector<Transition>& transitions() const { return transitions_; }
  int defaultState() const { return defaultState_; }
  int findState(std::string_view name) const;      // -1 when absent
  int findParameter(std::string_view name) const;  // -1 when absent

 private:
  struct Reader;  // turns the file's records into the indexed machine
  std::string name_;
  std::string file_;
  std::vector<Parameter> parameters_;
  std::vector<State> states_;
  std::vector<Transition> transitions_;
  int defaultState_ = 0;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

// Scene fields name a controller by its file name; it is loaded (once per engine) when the field is.
template <>
struct Codec<AnimatorControllerPtr> {
  static constexpr bool holdsReference = false;
  static void load(AnimatorControllerPtr& v, const Json& j, LoadContext& ctx);
  static Json save(const AnimatorControllerPtr& v, const SaveContext&) {
    if (!v) return nullptr;
    return v->name();
  }
};

class Animator : public Behaviour {
  FL_OBJECT(Animator, Behaviour)
 public:
  // Playback speed multiplier (0 holds the animation; below 0 counts as 0).
  float speed = 1;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

  // Setting a controller (or another one) starts it afresh: parameters at their defaults, the
  // default state at time 0.
  void setController(AnimatorControllerPtr c);
  // Loads content/animation/NAME.json through the engine's cache; logs the error and keeps no
  // controller when the file is missing or bad. Returns whether a controller is set.
  bool setController(std::string_view name);
  const AnimatorControllerPtr& controller() const { return controller_; }
  // Has a controller and is enabled on an active object.
  bool isInitialized() const { return controller_ && isActiveAndEnabled(); }

  // Parameters by name. An unknown name or a parameter of another type does nothing (and reads
  // the type's zero), with one warning per name.
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool getTrigger(std::string_view name) const;
  void setBool(std::string_view name, bool v);
  bool getBool(std::string_view name) const;
  void setInteger(std::string_view name, int v);
  int getInteger(std::string_view name) const;
  void setFloat(std::string_view name, float v);
  float getFloat(std::string_view name) const;
  bool hasParameter(std::string_view name) const;

  // Jumps to a state now (from its start, or from normalizedTime); events at or after that time
  // fire as it plays on.
  void play(std::string_view stateName);
  void play(std::string_view stateName, float normalizedTime);
  // The current state's name (empty without a controller), its normalised time and length.
  std::string_view currentStateName() const;
  int currentStateIndex() const { return state_; }
  float normalizedTime() const { return controller_ ? time_ : 0.0f; }
  float currentStateLength() const;
  bool isInState(std::string_view stateName) const;

  // One step of dt seconds (before the animator's speed). The animation system calls this once per
  // frame; tests may call it directly.
  void advance(float dt);

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class AnimationSystem;
  struct Value {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  void reset();
  int param(std::string_view name, AnimatorParameterType want, const char* call) const;
  void warnOnce(const std::string& key, const std::string& text) const;
  bool conditionsHold(const AnimatorController::Transition& t) const;
  bool exitReached(const AnimatorController::Transition& t) const;
  void take(const AnimatorController::Transition& t);
  void enter(int state, float normalizedTime);
  bool tryTransition();
  // Fires the events of the current state in (from, to] (or [from, to] right after entering).
  // Returns false when the animator went away or was restarted by an event's method.
  bool fireEvents(float from, float to);

  AnimatorControllerPtr controller_;
  std::vector<Value> values_;
  int state_ = 0;
  float time_ = 0;
  bool justEntered_ = true;
  uint64_t epoch_ = 0;  // changes whenever the state is set from outside the advance
  bool listed_ = false;
  bool live_ = false;
  mutable std::vector<std::string> warned_;
};

// Advances every live animator after the frame calls, and keeps the parsed controllers.
class AnimationSystem : public EngineSystem {
 public:
  explicit AnimationSystem(Engine& e);

  void afterFrameCalls(float dt) override;

  // content/animation/NAME.json, parsed once; a failure is kept too (reported once).
  AnimatorControllerPtr controller(std::string_view name, std::string* error = nullptr);
  // Puts a controller into the cache under its name (tests, tools).
  void addController(AnimatorControllerPtr c);

 private:
  friend class Animator;
  void list(Animator& a);

  Engine& engine_;
  std::vector<Ref<Animator>> live_;
  struct CacheEntry {
    AnimatorControllerPtr controller;
    std::string error;
  };
  std::unordered_map<std::string, CacheEntry> cache_;
};

}  // namespace fl
