/*
 * Loads animator controllers from JSON and plays them: a state machine whose clock fires events
 * and whose parameters drive its transitions. AnimationSystem caches controllers by name and, once
 * a frame, advances the animators on its list. The loader turns names into indices and refuses bad
 * data, so playback indexes states and parameters without checks. Event methods run in the middle
 * of an advance and may call back into the animator; epoch_ goes up at each outside restart so
 * that the running advance can tell and stop.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"
#include "platform/scene.h"

namespace fl {

// ---------------------------------------------------------------------------------------------
// Controller files

namespace {

using Type = AnimatorParameterType;
using Mode = AnimatorConditionMode;

// The words match the type names of the controller file, so messages show what the file's writer
// typed.
const char* typeName(Type t) {
  switch (t) {
    case Type::Float:
      return "float";
    case Type::Int:
      return "int";
    case Type::Bool:
      return "bool";
    case Type::Trigger:
      return "trigger";
  }
  return "?";
}

// The loader counts on the ctx.fail calls not returning: after a check the value is used as good.
void requireObject(const Json& j, LoadContext& ctx, const char* what) {
  if (!j.is_object()) ctx.failFound(what, j);
}

// Unknown keys are errors: a misspelt "exitTime" must not silently make a transition fire at once.
void allowKeys(const Json& obj, std::initializer_list<const char*> keys, LoadContext& ctx) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) {
      std::string list;
      for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + "\"" + k + "\"";
      LoadContext::Scope s(ctx, it.key());
      ctx.fail("one of the keys " + list + " (no key \"" + it.key() + "\")");
    }
  }
}

// A missing key is reported on the object itself, a wrong value on the key, which is why the scope
// opens between the two checks.
std::string needString(const Json& obj, const char* key, LoadContext& ctx) {
  if (!obj.contains(key)) ctx.fail(std::string("a key \"") + key + "\"");
  LoadContext::Scope s(ctx, key);
  const Json& v = obj[key];
  if (!v.is_string() || v.get<std::string>().empty()) ctx.failFound("a non-empty string", v);
  return v.get<std::string>();
}

float number(const Json& v, LoadContext& ctx, const char* what) {
  if (!v.is_number()) ctx.failFound(what, v);
  double d = v.get<double>();
  // Tested after narrowing: 1e39 is a finite double but infinite as a float, so it is refused.
  if (!std::isfinite(static_cast<float>(d))) ctx.failFound(what, v);
  return static_cast<float>(d);
}

bool boolean(const Json& v, LoadContext& ctx) {
  if (!v.is_boolean()) ctx.failFound("a boolean", v);
  return v.get<bool>();
}

// Takes whole numbers in either spelling: 3 and 3.0 pass, 3.5 fails.
int integer(const Json& v, LoadContext& ctx) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    auto x = v.get<int64_t>();
    if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) return static_cast<int>(x);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // The bound of 2e9 lies inside the range of int, so the cast cannot overflow.
    if (std::floor(d) == d && std::abs(d) < 2e9) return static_cast<int>(d);
  }
  ctx.failFound("an integer", v);
}

}  // namespace

AnimatorControllerPtr AnimatorController::fromText(std::string name, const std::string& file, std::string_view text) {
  return fromJson(std::move(name), file, parseDocument(file, text));
}

// Order matters here: parameters and states are read before the default state and the transitions,
// which name them and are stored as indices. An error anywhere ends the load, so no half-built
// controller gets out.
AnimatorControllerPtr AnimatorController::fromJson(std::string name, const std::string& file, const Json& doc) {
  auto c = std::make_shared<AnimatorController>();
  c->name_ = std::move(name);
  c->file_ = file;
  LoadContext ctx;
  ctx.file = file;
  requireObject(doc, ctx, "a controller object");
  allowKeys(doc, {"parameters", "states", "transitions", "defaultState"}, ctx);

  if (doc.contains("parameters")) {
    LoadContext::Scope sp(ctx, "parameters");
    const Json& list = doc["parameters"];
    if (!list.is_array()) ctx.failFound("an array of parameters", list);
    for (size_t i = 0; i < list.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      const Json& p = list[i];
      requireObject(p, ctx, "a parameter object");
      allowKeys(p, {"name", "type", "default"}, ctx);
      Parameter par;
      par.name = needString(p, "name", ctx);
      // The new parameter is not in the list yet, so a match means an earlier one has the name.
      if (c->findParameter(par.name) >= 0) {
        LoadContext::Scope sn(ctx, "name");
        ctx.fail("a parameter name not used before (\"" + par.name + "\" is)");
      }
      std::string type = needString(p, "type", ctx);
      {
        LoadContext::Scope st(ctx, "type");
        if (type == "float")
          par.type = Type::Float;
        else if (type == "int")
          par.type = Type::Int;
        else if (type == "bool")
          par.type = Type::Bool;
        else if (type == "trigger")
          par.type = Type::Trigger;
        else
          ctx.failFound("one of \"float\", \"int\", \"bool\", \"trigger\"", p["type"]);
      }
      if (p.contains("default")) {
        LoadContext::Scope sd(ctx, "default");
        const Json& d = p["default"];
        // The type decides how the default is read and which field takes it; the other two keep
        // their initial values.
        switch (par.type) {
          case Type::Float:
            par.defaultFloat = number(d, ctx, "a finite number");
            break;
          case Type::Int:
            par.defaultInt = integer(d, ctx);
            break;
          case Type::Bool:
            par.defaultBool = boolean(d, ctx);
            break;
          case Type::Trigger:
            ctx.fail("no default for a trigger (triggers start clear)");
        }
      }
      c->parameters_.push_back(std::move(par));
    }
  }

  if (!doc.contains("states")) ctx.fail("a key \"states\"");
  {
    LoadContext::Scope ss(ctx, "states");
    const Json& list = doc["states"];
    if (!list.is_array() || list.empty()) ctx.failFound("a non-empty array of states", list);
    for (size_t i = 0; i < list.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      const Json& s = list[i];
      requireObject(s, ctx, "a state object");
      allowKeys(s, {"name", "length", "loop", "speed", "events"}, ctx);
      State st;
      st.name = needString(s, "name", ctx);
      if (c->findState(st.name) >= 0) {
        LoadContext::Scope sn(ctx, "name");
        ctx.fail("a state name not used before (\"" + st.name + "\" is)");
      }
      // A transition from "*" is read as one from any state, so a state of that name could not be
      // told apart from it.
      if (st.name == "*") {
        LoadContext::Scope sn(ctx, "name");
        ctx.fail("a state name other than \"*\" (it stands for any state)");
      }
      if (s.contains("length")) {
        LoadContext::Scope sl(ctx, "length");
        st.length = number(s["length"], ctx, "a number of seconds above 0");
        // advance divides by the length, so 0 has to be stopped here.
        if (!(st.length > 0)) ctx.failFound("a number of seconds above 0", s["length"]);
      }
      if (s.contains("loop")) {
        LoadContext::Scope sl(ctx, "loop");
        st.loop = boolean(s["loop"], ctx);
      }
      if (s.contains("speed")) {
        LoadContext::Scope sl(ctx, "speed");
        st.speed = number(s["speed"], ctx, "a speed of 0 or more");
        // A speed of 0 is allowed: the state's clock stands still, and transitions whose
        // conditions hold can still leave it.
        if (st.speed < 0) ctx.failFound("a speed of 0 or more", s["speed"]);
      }
      if (s.contains("events")) {
        LoadContext::Scope se(ctx, "events");
        const Json& evs = s["events"];
        if (!evs.is_array()) ctx.failFound("an array of events", evs);
        for (size_t k = 0; k < evs.size(); ++k) {
          LoadContext::Scope sk(ctx, k);
          const Json& e = evs[k];
          requireObject(e, ctx, "an event object");
          allowKeys(e, {"time", "method", "argument"}, ctx);
          Event ev;
          if (!e.contains("time")) ctx.fail("a key \"time\"");
          {
            LoadContext::Scope stt(ctx, "time");
            ev.time = number(e["time"], ctx, "a normalised time from 0 to 1");
            if (ev.time < 0 || ev.time > 1) ctx.failFound("a normalised time from 0 to 1", e["time"]);
          }
          ev.method = needString(e, "method", ctx);
          if (e.contains("argument")) {
            LoadContext::Scope sa(ctx, "argument");
            if (!Arg::fromJson(e["argument"], ev.argument))
              ctx.failFound("an argument that is a number, a string or a boolean", e["argument"]);
          }
          st.events.push_back(std::move(ev));
        }
        // fireEvents walks the events in list order and needs them sorted by time. The stable sort
        // keeps events with equal times in the order of the file.
        std::stable_sort(st.events.begin(), st.events.end(),
                         [](const Event& a, const Event& b) { return a.time < b.time; });
      }
      c->states_.push_back(std::move(st));
    }
  }

  if (doc.contains("defaultState")) {
    LoadContext::Scope sd(ctx, "defaultState");
    const Json& d = doc["defaultState"];
    if (!d.is_string()) ctx.failFound("a state name", d);
    c->defaultState_ = c->findState(d.get<std::string>());
    if (c->defaultState_ < 0) ctx.fail("the name of a state (no state \"" + d.get<std::string>() + "\")");
  }

  if (doc.contains("transitions")) {
    LoadContext::Scope stl(ctx, "transitions");
    const Json& list = doc["transitions"];
    if (!list.is_array()) ctx.failFound("an array of transitions", list);
    for (size_t i = 0; i < list.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      const Json& t = list[i];
      requireObject(t, ctx, "a transition object");
      allowKeys(t, {"from", "to", "conditions", "exitTime", "canTransitionToSelf"}, ctx);
      Transition tr;
      std::string from = needString(t, "from", ctx);
      if (from == "*") {
        // -1 stands for any state; real states count from 0, so the two cannot collide.
        tr.from = -1;
      } else {
        tr.from = c->findState(from);
        if (tr.from < 0) {
          LoadContext::Scope sf(ctx, "from");
          ctx.fail("the name of a state or \"*\" (no state \"" + from + "\")");
        }
      }
      std::string to = needString(t, "to", ctx);
      tr.to = c->findState(to);
      if (tr.to < 0) {
        LoadContext::Scope sf(ctx, "to");
        ctx.fail("the name of a state (no state \"" + to + "\")");
      }
      if (t.contains("exitTime")) {
        LoadContext::Scope se(ctx, "exitTime");
        // An exit time is measured on the clock of one known state, and the any-state pass of
        // tryTransition does not look at it.
        if (tr.from < 0) ctx.fail("no exit time on a transition from any state");
        tr.exitTime = number(t["exitTime"], ctx, "a normalised time of 0 or more");
        // Values above 1 count whole plays: 2.5 on a looping state means halfway through its third
        // loop.
        if (tr.exitTime < 0) ctx.failFound("a normalised time of 0 or more", t["exitTime"]);
        tr.hasExitTime = true;
      }
      if (t.contains("canTransitionToSelf")) {
        LoadContext::Scope ss(ctx, "canTransitionToSelf");
        tr.canTransitionToSelf = boolean(t["canTransitionToSelf"], ctx);
      }
      if (t.contains("conditions")) {
        LoadContext::Scope sc(ctx, "conditions");
        const Json& conds = t["conditions"];
        if (!conds.is_array()) ctx.failFound("an array of conditions", conds);
        for (size_t k = 0; k < conds.size(); ++k) {
          LoadContext::Scope sk(ctx, k);
          const Json& cj = conds[k];
          requireObject(cj, ctx, "a condition object");
          allowKeys(cj, {"parameter", "mode", "value"}, ctx);
          Condition cond;
          std::string pname = needString(cj, "parameter", ctx);
          cond.parameter = c->findParameter(pname);
          if (cond.parameter < 0) {
            LoadContext::Scope sp(ctx, "parameter");
            ctx.fail("the name of a parameter (no parameter \"" + pname + "\")");
          }
          // The parameter's type, not the file's mode text, picks the rules below, so a condition
          // can't compare a value of the wrong kind.
          Type type = c->parameters_[static_cast<size_t>(cond.parameter)].type;
          std::string mode;
          if (cj.contains("mode")) {
            LoadContext::Scope sm(ctx, "mode");
            if (!cj["mode"].is_string()) ctx.failFound("a condition mode", cj["mode"]);
            mode = cj["mode"].get<std::string>();
          }
          // Opens the "mode" scope even if the key is missing, so that the error still points to
          // where the mode belongs.
          auto modeError = [&](const char* allowed) {
            LoadContext::Scope sm(ctx, "mode");
            ctx.fail(std::string("for the ") + typeName(type) + " parameter \"" + pname + "\" " + allowed);
          };
          switch (type) {
            case Type::Trigger:
              if (!mode.empty()) modeError("no mode (a trigger condition holds while the trigger is set)");
              if (cj.contains("value")) {
                LoadContext::Scope sv(ctx, "value");
                ctx.fail("no value on a trigger condition");
              }
              // Triggers and bools share one flag in Animator::Value, so a trigger condition is
              // simply If.
              cond.mode = Mode::If;
              break;
            case Type::Bool: {
              if (!mode.empty()) modeError("no mode (give \"value\": true or false)");
              // A bool condition without a value asks for true.
              bool want = true;
              if (cj.contains("value")) {
                LoadContext::Scope sv(ctx, "value");
                want = boolean(cj["value"], ctx);
              }
              cond.mode = want ? Mode::If : Mode::IfNot;
              break;
            }
            case Type::Int:
            case Type::Float: {
              bool isInt = type == Type::Int;
              if (mode == "greater")
                cond.mode = Mode::Greater;
              else if (mode == "less")
                cond.mode = Mode::Less;
              else if (isInt && mode == "equals")
                cond.mode = Mode::Equals;
              else if (isInt && mode == "notEquals")
                cond.mode = Mode::NotEquals;
              else if (isInt)
                modeError("a mode \"equals\", \"notEquals\", \"greater\" or \"less\"");
              else
                modeError("a mode \"greater\" or \"less\"");
              // There is no default threshold: a numeric condition has to state its value.
              if (!cj.contains("value")) ctx.fail("a key \"value\"");
              LoadContext::Scope sv(ctx, "value");
              // Int thresholds travel in the float field too, and conditionsHold casts them back
              // to int before comparing.
              cond.threshold =
                  isInt ? static_cast<float>(integer(cj["value"], ctx)) : number(cj["value"], ctx, "a finite number");
              break;
            }
          }
          tr.conditions.push_back(cond);
        }
      }
      // Without either, a transition would fire the moment its state is entered, every time.
      if (tr.conditions.empty() && !tr.hasExitTime)
        ctx.fail(tr.from < 0 ? "conditions on a transition from any state" : "conditions or an exit time");
      // File order is kept because it is the priority: tryTransition takes the first transition
      // that fits.
      c->transitions_.push_back(std::move(tr));
    }
  }
  return c;
}

// Gives the index, or -1 when there is no such state; the loader uses the same answer to spot
// duplicates and bad references.
int AnimatorController::findState(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::findParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].name == name) return static_cast<int>(i);
  return -1;
}

// Reads a controller by name through the running engine's system, so fields with the same name
// share one cached controller. null clears the field and needs no engine.
void Codec<AnimatorControllerPtr>::load(AnimatorControllerPtr& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_string()) ctx.failFound("the name of a controller in content/animation", j);
  Engine* e = Engine::currentOrNull();
  AnimationSystem* sys = e ? e->system<AnimationSystem>() : nullptr;
  if (!sys) ctx.fail("a running engine to load animation controllers");
  std::string err;
  v = sys->controller(j.get<std::string>(), &err);
  if (!v) ctx.fail("a usable controller in content/animation (" + err + ")");
}

// ---------------------------------------------------------------------------------------------
// Animator

FL_REGISTER(Animator) {
  // Registered as a property, not a field, so that assigning it goes through setController and
  // restarts the animator. The cast picks the overload that takes a pointer.
  r.property("controller", &Animator::controller,
             static_cast<void (Animator::*)(AnimatorControllerPtr)>(&Animator::setController));
  r.field("speed", &Animator::speed);
  r.field("updateMode", &Animator::updateMode);
  r.method("SetTrigger", &Animator::setTrigger);
  r.method("ResetTrigger", &Animator::resetTrigger);
  r.method("Play", static_cast<void (Animator::*)(std::string_view)>(&Animator::play));
}

// Restarts even if the same controller is given again; null leaves the animator without one.
void Animator::setController(AnimatorControllerPtr c) {
  controller_ = std::move(c);
  reset();
}

// On failure the former controller is dropped as well: the animator ends up with none, the reason
// is logged and the result is false.
bool Animator::setController(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  AnimationSystem* sys = e ? e->system<AnimationSystem>() : nullptr;
  // This text stays only when there is no system to ask; otherwise a failed lookup replaces it.
  std::string err = "no running engine to load animation controllers";
  AnimatorControllerPtr c = sys ? sys->controller(name, &err) : nullptr;
  if (!c) Log::error("Animator on " + (gameObjectPtr() ? gameObject().name : std::string("?")) + ": " + err);
  setController(std::move(c));
  return controller_ != nullptr;
}

// Puts the animator back at the start of its controller: default values, default state, time 0.
void Animator::reset() {
  // Tells an advance or fireEvents further up the call stack that its state is no longer the one
  // being played.
  ++epoch_;
  values_.clear();
  // Forgotten so that mistakes made with the new controller are reported again.
  warned_.clear();
  state_ = 0;
  time_ = 0;
  justEntered_ = true;
  if (!controller_) return;
  for (const auto& p : controller_->parameters()) {
    Value v;
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    // The flag holds bools and triggers alike; a trigger starts clear.
    v.b = p.type == AnimatorParameterType::Bool && p.defaultBool;
    // One value per parameter in the controller's order, so a parameter's index is also the index
    // of its value.
    values_.push_back(v);
  }
  state_ = controller_->defaultState();
}

// Calls that repeat each frame would flood the log, so each key is logged once until the next
// reset. Keys that start with # are for messages that are not about a parameter.
void Animator::warnOnce(const std::string& key, const std::string& text) const {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  Log::warning(text);
}

// Finds the parameter's index if it exists and has the type wanted; otherwise warns and gives -1.
// On -1 the setters below do nothing and the getters give false or 0, so a misspelt name does not
// stop the game.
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
    // Uses the same key as the missing-name warning, so a name is complained about once, whichever
    // call comes first.
    warnOnce(std::string(name), "Animator on " + who + ": parameter \"" + std::string(name) + "\" is a " +
                                    typeName(controller_->parameters()[static_cast<size_t>(i)].type) + ", not a " +
                                    typeName(want) + " (" + call + ")");
    return -1;
  }
  return i;
}

// The trigger stays set until a transition that tests it is taken, or until resetTrigger or reset
// clears it.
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
void Animator::setFloat(std::string_view name, float v) {
  int i = param(name, AnimatorParameterType::Float, "setFloat");
  // A value that is not finite is dropped and the old one stays, since a NaN would fail both the
  // greater and the less comparison.
  if (i >= 0 && std::isfinite(v)) values_[static_cast<size_t>(i)].f = v;
}
float Animator::getFloat(std::string_view name) const {
  int i = param(name, AnimatorParameterType::Float, "getFloat");
  return i >= 0 ? values_[static_cast<size_t>(i)].f : 0.0f;
}
// Asks without a warning, unlike the getters, so it suits callers that don't know the controller.
bool Animator::hasParameter(std::string_view name) const {
  return controller_ && controller_->findParameter(name) >= 0;
}

void Animator::play(std::string_view stateName) { play(stateName, 0); }

// Jumps to the state at once, without looking at transitions or clearing triggers. An unknown
// state only warns and leaves the current one playing.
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
  // Marks the restart for an advance that may be running, as when an event's method calls play.
  ++epoch_;
  // Negative and non-finite times become 0. Times above 1 are kept, so 1.5 starts a looping state
  // halfway through its second loop.
  enter(s, std::isfinite(normalizedTime) ? std::max(0.0f, normalizedTime) : 0.0f);
}

std::string_view Animator::currentStateName() const {
  if (!controller_) return {};
  // The view points into the controller, so it must not outlive it.
  return controller_->states()[static_cast<size_t>(state_)].name;
}

float Animator::currentStateLength() const {
  if (!controller_) return 0;
  return controller_->states()[static_cast<size_t>(state_)].length;
}

bool Animator::isInState(std::string_view stateName) const { return controller_ && currentStateName() == stateName; }

// Leaves epoch_ alone: advance takes transitions through here and must not mistake its own for a
// restart from outside. Outside callers such as play raise it themselves.
void Animator::enter(int state, float normalizedTime) {
  state_ = state;
  time_ = normalizedTime;
  // Lets the first step also fire an event that sits exactly on the starting time.
  justEntered_ = true;
}

// All conditions must hold. An empty list holds too, which is how a transition with only an exit
// time gets through.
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
        ok = v.i == static_cast<int>(c.threshold);
        break;
      case AnimatorConditionMode::NotEquals:
        ok = v.i != static_cast<int>(c.threshold);
        break;
      case AnimatorConditionMode::Greater:
        // Strict: with a threshold of 3, a value of 3 fails and an int of 4 passes.
        ok = isInt ? v.i > static_cast<int>(c.threshold) : v.f > c.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = isInt ? v.i < static_cast<int>(c.threshold) : v.f < c.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// On a looping state an exit time below 1 is looked for within the current loop: with 0.25, a time
// of 2.3 has reached it (0.3) and 2.1 has not (0.1). From 1 up, or without looping, the total time
// since the start counts.
bool Animator::exitReached(const AnimatorController::Transition& t) const {
  const auto& s = controller_->states()[static_cast<size_t>(state_)];
  if (!s.loop || t.exitTime >= 1) return time_ >= t.exitTime;
  return time_ - std::floor(time_) >= t.exitTime;
}

// Uses up the triggers this transition tested and enters its target at time 0. Other triggers stay
// set for later transitions.
void Animator::take(const AnimatorController::Transition& t) {
  for (const auto& c : t.conditions)
    if (controller_->parameters()[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      values_[static_cast<size_t>(c.parameter)].b = false;
  enter(t.to, 0);
}

// Takes at most one transition: those from any state come first, then those of the current state,
// each group in file order.
bool Animator::tryTransition() {
  const auto& list = controller_->transitions();
  for (const auto& t : list) {
    if (t.from != -1) continue;
    // Without this a bool that stays true would restart the target state in every frame.
    if (t.to == state_ && !t.canTransitionToSelf) continue;
    if (conditionsHold(t)) {
      take(t);
      return true;
    }
  }
  for (const auto& t : list) {
    if (t.from != state_) continue;
    // Catches an exit time that went by while the conditions failed: with an exit at 0.5 and a
    // trigger set at 0.8, a non-looping state leaves at the start of the next advance.
    if (t.hasExitTime && !exitReached(t)) continue;
    if (conditionsHold(t)) {
      take(t);
      return true;
    }
  }
  return false;
}

// Calls the events after `from` up to and including `to`, in order of time. Leaving out `from`
// keeps an event on the border of two steps from firing twice; right after a state is entered it
// is let in, so an event at 0 fires. False means a method ended or restarted the playing, and the
// caller must not touch the state any more.
bool Animator::fireEvents(float from, float to) {
  const auto& st = controller_->states()[static_cast<size_t>(state_)];
  if (st.events.empty()) return true;
  bool inclusive = justEntered_;
  auto inRange = [&](float t) { return (t > from || (inclusive && t >= from)) && t <= to; };
  struct Due {
    float at;
    const AnimatorController::Event* ev;
  };
  // Gathered before any method runs, because a method may change the animator's time and state.
  std::vector<Due> due;
  if (st.loop) {
    double firstLoop = std::floor(from);
    double lastLoop = std::floor(to);
    // A frame longer than thousands of loops is a stalled run, not an animation; it fires each event
    // once per loop all the same, up to a bound that keeps the frame finite.
    const double maxLoops = 10000;
    if (lastLoop - firstLoop > maxLoops) {
      warnOnce("#loops", "Animator on " + gameObject().name + ": a frame passed more than 10000 loops of state \"" +
                             st.name + "\"; events of the extra loops are dropped");
      // Keeps the latest loops: a step from 0 to 20000.5 starts at loop 10000.
      firstLoop = lastLoop - maxLoops;
    }
    // A step from 0.9 to 2.2 with an event at 0.1 tries 0.1, 1.1 and 2.1 and fires the last two.
    for (double k = firstLoop; k <= lastLoop; k += 1)
      for (const auto& e : st.events) {
        float at = static_cast<float>(k + e.time);
        if (inRange(at)) due.push_back({at, &e});
      }
  } else {
    for (const auto& e : st.events)
      if (inRange(e.time)) due.push_back({e.time, &e});
  }
  if (due.empty()) return true;

  // Reads empty once the animator is destroyed, so it has to be tested before any member is
  // touched.
  Ref<Animator> self(this);
  uint64_t epoch = epoch_;
  SceneObject& obj = gameObject();
  for (const Due& d : due) {
    // A method that asks for the time sees that of its event, not the end of the step.
    time_ = d.at;
    // Collected anew for each event and held as handles: a method may add or destroy scripts, and
    // one destroyed by an earlier receiver is skipped.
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

// Moves the clock by dt seconds in pieces: each piece runs to the end of the step or to the first
// exit-time transition, fires its events, then goes on in the new state with the time left over.
void Animator::advance(float dt) {
  if (!controller_) return;
  // An event's method may replace the controller; the one being played stays alive to the end.
  AnimatorControllerPtr keep = controller_;
  float d = dt * std::max(0.0f, speed);
  // Written so that NaN also becomes 0. With no time to spend, the transitions below are still
  // tested once, so a paused animator reacts to its parameters.
  if (!(d > 0) || !std::isfinite(d)) d = 0;
  // The only place where transitions without an exit time are tested, so at most one of them is
  // taken per call.
  tryTransition();
  uint64_t epoch = epoch_;
  const auto& transitions = controller_->transitions();
  // At most 64 pieces per call, so very short states that lead to each other cannot hold up the
  // frame; time left after that is dropped.
  for (int guard = 0; d > 0 && guard < 64; ++guard) {
    const auto& st = controller_->states()[static_cast<size_t>(state_)];
    // A state of length 0.5 at speed 2 has a rate of 4, so 0.1 s moves it by 0.4.
    double rate = static_cast<double>(st.speed) / st.length;  // normalised time per second
    // A state of speed 0 would use up no time, so the step ends here.
    if (!(rate > 0)) break;
    float from = time_;
    float to = static_cast<float>(from + d * rate);
    // The earliest exit-time transition met within this step cuts the step there.
    const AnimatorController::Transition* pick = nullptr;
    float cut = to;
    for (const auto& t : transitions) {
      if (t.from != state_ || !t.hasExitTime) continue;
      float at;
      if (!st.loop || t.exitTime >= 1) {
        at = t.exitTime;
      } else {
        // The next time the loop meets the exit: from 2.3, an exit of 0.5 gives 2.5, while 0.25
        // gives 2.25, already past, and so 3.25.
        at = static_cast<float>(std::floor(from) + t.exitTime);
        if (at <= from) at += 1;
      }
      // An exit exactly at `from` belonged to the previous step; one exactly at `to` belongs to
      // this one.
      if (at <= from || at > to) continue;
      // Only a strictly earlier exit replaces the pick, so on a tie the first in the file wins.
      if ((pick && at >= cut) || !conditionsHold(t)) continue;
      pick = &t;
      cut = at;
    }
    // A method has restarted, disabled or destroyed the animator; writing time_ now would spoil
    // its new state.
    if (!fireEvents(from, cut)) return;
    time_ = cut;
    justEntered_ = false;
    if (!pick) break;
    // Turns the stretch played back into seconds: from 0.2 to 0.6 at a rate of 4 uses 0.1 s of the
    // step.
    d -= static_cast<float>((cut - from) / rate);
    take(*pick);
    if (epoch_ != epoch) return;
  }
}

// Disabling only clears the flag; the system drops the entry at its next sweep. An animator
// switched off and on before that is still listed, and the listed_ test keeps it from being added
// twice.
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

// Advances the running animators, then closes the gaps left by those that stopped or were
// destroyed. Removal waits for the second pass because an event's method may disable or add
// animators during the first.
void AnimationSystem::afterFrameCalls(float dt) {
  const float unscaled = engine_.time().unscaledDeltaTime;
  // Animators enabled during the pass join the next one.
  size_t n = live_.size();
  // Goes by index because list() may grow the vector meanwhile, which would break iterators.
  for (size_t i = 0; i < n; ++i) {
    Animator* a = live_[i].get();
    if (!a || !a->live_) continue;
    // Unscaled animators keep their pace when game time is slowed or stopped.
    a->advance(a->updateMode == AnimatorUpdateMode::UnscaledTime ? unscaled : dt);
  }
  size_t w = 0;
  for (size_t i = 0; i < live_.size(); ++i) {
    Animator* a = live_[i].get();
    if (!a) continue;
    if (!a->live_) {
      // Needed for enabledStateChanged to list the animator again when it is switched back on.
      a->listed_ = false;
      continue;
    }
    // Survivors move down in order: from A, gone, C the list becomes A, C.
    live_[w++] = live_[i];
  }
  live_.resize(w);
}

// Loads a controller at the first request for its name and answers from the cache afterwards.
// Failures are cached with their text, so a bad file is read once and later requests get the same
// error.
AnimatorControllerPtr AnimationSystem::controller(std::string_view name, std::string* error) {
  std::string key(name);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    CacheEntry entry;
    std::string file = engine_.options().contentDir + "/animation/" + key + ".json";
    std::string text;
    // Checked before the read, so a name that fails the test is not looked up on disk.
    if (!isPlainFileName(name)) {
      entry.error = "controller name \"" + key + "\" is not a plain file name";
    } else if (!readContentFile(file, text)) {
      entry.error = file + ": cannot be read (no controller \"" + key + "\")";
    } else {
      try {
        entry.controller = AnimatorController::fromText(key, file, text);
      } catch (const LoadError& e) {
        // A load error becomes text here; callers see a null controller rather than an exception.
        entry.error = e.what();
      }
    }
    it = cache_.emplace(key, std::move(entry)).first;
  }
  // `error` is written only on failure; on success the caller's text stays as it was.
  if (!it->second.controller && error) *error = it->second.error;
  return it->second.controller;
}

void AnimationSystem::addController(AnimatorControllerPtr c) {
  if (!c) return;
  // Replaces whatever the name had, a cached failure included. Animators that already hold the
  // former controller keep it until they are given another.
  cache_[c->name()] = CacheEntry{c, {}};
}

}  // namespace fl
