// Animation controllers: the records of a controller file, the checks that tie their names
// together, and the engine's library of loaded controllers.
#include "platform/animation.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "platform/scene.h"

namespace fl {

namespace {

using Type = AnimatorParameterType;
using Mode = AnimatorConditionMode;

bool nonEmpty(const std::string& s) { return !s.empty(); }
constexpr const char* kNonEmpty = "a non-empty string";

// A value whose kind follows another key (a parameter's default follows the parameter's type): kept
// as the file's own scalar until that kind is known, then read by the kind's codec.
struct FileScalar {
  Json value;
};

}  // namespace

template <>
struct Codec<FileScalar> {
  static constexpr bool holdsReference = false;
  static void load(FileScalar& v, const Json& j, LoadContext& ctx) {
    // Only the broad kind is checked here, so a string or an array fails at once under its own
    // key. Whether the scalar suits the parameter's type is settled later, when Reader passes it
    // to Codec<float>, Codec<int> or Codec<bool>.
    if (!j.is_number() && !j.is_boolean()) ctx.failFound("a number or a boolean", j);
    v.value = j;
  }
  static Json save(const FileScalar& v, const SaveContext&) { return v.value; }
};

namespace {

struct ParameterRecord {
  std::string name;
  Type type = Type::Float;
  // Optional so that a default that was given can be told from one left out: a trigger refuses a
  // default whatever its value.
  std::optional<FileScalar> defaultValue;
  static void reflect(Fields<ParameterRecord>& r) {
    r.dataRecord("a parameter object");
    r.field("name", &ParameterRecord::name, nonEmpty, kNonEmpty).required();
    r.field("type", &ParameterRecord::type).required();
    r.field("default", &ParameterRecord::defaultValue);
  }
};

struct ConditionRecord {
  std::string parameter;
  // Kept as text because the words allowed depend on the parameter's type, which is unknown until
  // Reader has looked the parameter up.
  std::optional<std::string> mode;
  std::optional<FileScalar> value;
  static void reflect(Fields<ConditionRecord>& r) {
    r.dataRecord("a condition object");
    r.field("parameter", &ConditionRecord::parameter, nonEmpty, kNonEmpty).required();
    r.field("mode", &ConditionRecord::mode);
    r.field("value", &ConditionRecord::value);
  }
};

struct TransitionRecord {
  // Both ends stay names here and become indexes in Reader::transition, once all states have been
  // read. A transition may therefore name any state, wherever it stands in the list.
  std::string from;
  std::string to;
  std::vector<ConditionRecord> conditions;
  std::optional<float> exitTime;
  bool canTransitionToSelf = false;
  static void reflect(Fields<TransitionRecord>& r) {
    r.dataRecord("a transition object");
    r.field("from", &TransitionRecord::from, nonEmpty, kNonEmpty).required();
    r.field("to", &TransitionRecord::to, nonEmpty, kNonEmpty).required();
    r.field("conditions", &TransitionRecord::conditions);
    // Unlike an event's time, an exit time has no upper limit, since normalised time counts loops
    // and goes on past 1.
    r.field("exitTime", &TransitionRecord::exitTime, [](float t) { return t >= 0; }, "a normalised time of 0 or more");
    r.field("canTransitionToSelf", &TransitionRecord::canTransitionToSelf);
  }
};

struct ControllerRecord {
  std::vector<ParameterRecord> parameters;
  std::vector<AnimatorController::State> states;
  std::vector<TransitionRecord> transitions;
  std::optional<std::string> defaultState;
  static void reflect(Fields<ControllerRecord>& r) {
    r.dataRecord("a controller object");
    r.field("parameters", &ControllerRecord::parameters);
    // At least one state is demanded, which also keeps index 0 valid as the default state when the
    // file names none.
    r.field(
         "states", &ControllerRecord::states,
         [](const std::vector<AnimatorController::State>& s) { return !s.empty(); }, "a non-empty array of states")
        .required();
    r.field("transitions", &ControllerRecord::transitions);
    r.field("defaultState", &ControllerRecord::defaultState);
  }
};

}  // namespace

void AnimatorController::Event::reflect(Fields<Event>& r) {
  r.dataRecord("an event object");
  r.field("time", &Event::time, [](float t) { return t >= 0 && t <= 1; }, "a normalised time from 0 to 1").required();
  r.field("method", &Event::method, nonEmpty, kNonEmpty).required();
  r.field("argument", &Event::argument);
}

void AnimatorController::State::reflect(Fields<State>& r) {
  r.dataRecord("a state object");
  r.field("name", &State::name, nonEmpty, kNonEmpty).required();
  // Normalised time is a fraction of the length, so a length of 0 would leave it undefined. A
  // speed of 0 is allowed.
  r.field("length", &State::length, [](float s) { return s > 0; }, "a number of seconds above 0");
  r.field("loop", &State::loop);
  r.field("speed", &State::speed, [](float s) { return s >= 0; }, "a speed of 0 or more");
  r.field("events", &State::events);
}

// The records say what each value is; the reader checks what they say of each other: names used
// once, states and parameters that exist, conditions that fit their parameter's type. Names are
// looked up in tables, so a long file costs its length, not its length squared.
struct AnimatorController::Reader {
  AnimatorController& c;
  LoadContext& ctx;
  // Each table maps a name to its position in c's states_ or parameters_. Those positions are what
  // the finished transitions and conditions store, so neither vector may be reordered once its
  // table is filled.
  std::unordered_map<std::string, int> stateIndex;
  std::unordered_map<std::string, int> parameterIndex;

  static int lookUp(const std::unordered_map<std::string, int>& table, const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? -1 : it->second;
  }

  // Parameters and states must be read before transitions, which look names up in both tables. The
  // nested scopes build the JSON path for errors, such as transitions, 2, conditions, 0, and the
  // inner braces end one section's scope before the next begins. The states are moved out of rec,
  // so rec is spent afterwards.
  void read(ControllerRecord& rec) {
    {
      LoadContext::Scope s(ctx, "parameters");
      for (size_t i = 0; i < rec.parameters.size(); ++i) {
        LoadContext::Scope si(ctx, i);
        parameter(rec.parameters[i]);
      }
    }
    {
      LoadContext::Scope s(ctx, "states");
      for (size_t i = 0; i < rec.states.size(); ++i) {
        LoadContext::Scope si(ctx, i);
        state(std::move(rec.states[i]));
      }
    }
    // Without this key defaultState_ stays 0, the first state in the file.
    if (rec.defaultState) {
      LoadContext::Scope s(ctx, "defaultState");
      c.defaultState_ = lookUp(stateIndex, *rec.defaultState);
      if (c.defaultState_ < 0) ctx.fail("the name of a state (no state \"" + *rec.defaultState + "\")");
    }
    LoadContext::Scope s(ctx, "transitions");
    for (size_t i = 0; i < rec.transitions.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      transition(rec.transitions[i]);
    }
  }

  void parameter(const ParameterRecord& p) {
    // The size before push_back is the index the new entry will get: with two parameters stored,
    // the third is entered as 2. A name already in the table makes emplace return false, and the
    // load fails.
    if (!parameterIndex.emplace(p.name, static_cast<int>(c.parameters_.size())).second) {
      LoadContext::Scope sn(ctx, "name");
      ctx.fail("a parameter name not used before (\"" + p.name + "\" is)");
    }
    Parameter par;
    par.name = p.name;
    par.type = p.type;
    if (p.defaultValue) {
      LoadContext::Scope sd(ctx, "default");
      const Json& d = p.defaultValue->value;
      // Only the field matching the type is filled. An int parameter with default 3 sets
      // defaultInt to 3 and leaves defaultFloat at 0 and defaultBool false.
      switch (p.type) {
        case Type::Float: Codec<float>::load(par.defaultFloat, d, ctx); break;
        case Type::Int: Codec<int>::load(par.defaultInt, d, ctx); break;
        case Type::Bool: Codec<bool>::load(par.defaultBool, d, ctx); break;
        case Type::Trigger: ctx.fail("no default for a trigger (triggers start clear)");
      }
    }
    c.parameters_.push_back(std::move(par));
  }

  void state(State st) {
    // A state with this name could never be the source of a transition, because transition() takes
    // "*" as the any-state before it looks at the table.
    if (st.name == "*") {
      LoadContext::Scope sn(ctx, "name");
      ctx.fail("a state name other than \"*\" (it stands for any state)");
    }
    if (!stateIndex.emplace(st.name, static_cast<int>(c.states_.size())).second) {
      LoadContext::Scope sn(ctx, "name");
      ctx.fail("a state name not used before (\"" + st.name + "\" is)");
    }
    // A stable sort keeps events that share a time in file order: A at 0.5, B at 0.2 and C at 0.5
    // become B, A, C.
    std::stable_sort(st.events.begin(), st.events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    c.states_.push_back(std::move(st));
  }

  void transition(const TransitionRecord& t) {
    Transition tr;
    // The any-state and a failed lookup are both -1, so "*" is handled apart and an unknown name
    // is refused right after its lookup. Past this block a negative from can only mean any state.
    if (t.from == "*") {
      tr.from = -1;
    } else {
      tr.from = lookUp(stateIndex, t.from);
      if (tr.from < 0) {
        LoadContext::Scope sf(ctx, "from");
        ctx.fail("the name of a state or \"*\" (no state \"" + t.from + "\")");
      }
    }
    tr.to = lookUp(stateIndex, t.to);
    // "*" is refused here too, since no state can bear that name.
    if (tr.to < 0) {
      LoadContext::Scope sf(ctx, "to");
      ctx.fail("the name of a state (no state \"" + t.to + "\")");
    }
    if (t.exitTime) {
      LoadContext::Scope se(ctx, "exitTime");
      if (tr.from < 0) ctx.fail("no exit time on a transition from any state");
      // The flag tells whether there is an exit time, not the value: when the key is left out,
      // exitTime still holds its initial 1.
      tr.exitTime = *t.exitTime;
      tr.hasExitTime = true;
    }
    tr.canTransitionToSelf = t.canTransitionToSelf;
    {
      // This scope closes before the check for missing conditions, so that error points at the
      // transition itself and not at its conditions.
      LoadContext::Scope sc(ctx, "conditions");
      for (size_t k = 0; k < t.conditions.size(); ++k) {
        LoadContext::Scope sk(ctx, k);
        tr.conditions.push_back(condition(t.conditions[k]));
      }
    }
    // Without either, a transition would fire the moment its state is entered, every time.
    if (tr.conditions.empty() && !tr.hasExitTime)
      ctx.fail(tr.from < 0 ? "conditions on a transition from any state" : "conditions or an exit time");
    c.transitions_.push_back(std::move(tr));
  }

  Condition condition(const ConditionRecord& cr) {
    Condition cond;
    // Turns the name into an index into parameters_, then lets that parameter's type decide which
    // keys are allowed and which mode results. The failure must leave this function, because the
    // next step indexes the vector with the result.
    cond.parameter = lookUp(parameterIndex, cr.parameter);
    if (cond.parameter < 0) {
      LoadContext::Scope sp(ctx, "parameter");
      ctx.fail("the name of a parameter (no parameter \"" + cr.parameter + "\")");
    }
    const Type type = c.parameters_[static_cast<size_t>(cond.parameter)].type;
    const std::string mode = cr.mode.value_or("");
    // Reports under the "mode" key. The callers rely on it not returning, as they have no mode to
    // go on with.
    auto modeError = [&](const char* allowed) {
      LoadContext::Scope sm(ctx, "mode");
      ctx.fail(std::string("for the ") + parameterTypeName(type) + " parameter \"" + cr.parameter + "\" " + allowed);
    };
    switch (type) {
      case Type::Trigger:
        if (cr.mode) modeError("no mode (a trigger condition holds while the trigger is set)");
        if (cr.value) {
          LoadContext::Scope sv(ctx, "value");
          ctx.fail("no value on a trigger condition");
        }
        cond.mode = Mode::If;
        break;
      case Type::Bool: {
        if (cr.mode) modeError("no mode (give \"value\": true or false)");
        // A left-out value means true. The wanted value is folded into the mode, so {"parameter":
        // "Moving", "value": false} becomes IfNot and the thresholds stay unused.
        bool want = true;
        if (cr.value) {
          LoadContext::Scope sv(ctx, "value");
          Codec<bool>::load(want, cr.value->value, ctx);
        }
        cond.mode = want ? Mode::If : Mode::IfNot;
        break;
      }
      case Type::Int:
      case Type::Float: {
        const bool isInt = type == Type::Int;
        // The equality modes are for ints alone: "equals" on a float parameter falls through to
        // the last error.
        if (mode == "greater") cond.mode = Mode::Greater;
        else if (mode == "less") cond.mode = Mode::Less;
        else if (isInt && mode == "equals") cond.mode = Mode::Equals;
        else if (isInt && mode == "notEquals") cond.mode = Mode::NotEquals;
        else if (isInt) modeError("a mode \"equals\", \"notEquals\", \"greater\" or \"less\"");
        else modeError("a mode \"greater\" or \"less\"");
        // Checked before the "value" scope opens, so the error names the condition that lacks the
        // key.
        if (!cr.value) ctx.fail("a key \"value\"");
        LoadContext::Scope sv(ctx, "value");
        if (isInt) {
          Codec<int>::load(cond.intThreshold, cr.value->value, ctx);
          // The float copy is exact only up to 2^24 in size: 16777217 is stored here as 16777216,
          // while intThreshold keeps the full value. Int comparisons must therefore use
          // intThreshold.
          cond.threshold = static_cast<float>(cond.intThreshold);
        } else {
          Codec<float>::load(cond.threshold, cr.value->value, ctx);
        }
        break;
      }
    }
    return cond;
  }
};

AnimatorControllerPtr AnimatorController::fromText(std::string name, const std::string& file, std::string_view text) {
  return fromJson(std::move(name), file, parseDocument(file, text));
}

AnimatorControllerPtr AnimatorController::fromJson(std::string name, const std::string& file, const Json& doc) {
  LoadContext ctx;
  ctx.file = file;
  // Loading has two passes that share one context: the codec checks the shape of every record,
  // then Reader checks the names across them. An error in either leaves by exception, so a
  // half-filled controller is never returned.
  ControllerRecord rec;
  Codec<ControllerRecord>::load(rec, doc, ctx);
  auto c = std::make_shared<AnimatorController>();
  c->name_ = std::move(name);
  c->file_ = file;
  Reader{*c, ctx, {}, {}}.read(rec);
  return c;
}

// Compares exactly, case included, in time linear in the number of states. Reader refuses
// duplicate names, so the first match is the only one.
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

// Null clears the field. A name goes through the engine's cache, so fields that name the same
// controller share one object while its entry stands.
void Codec<AnimatorControllerPtr>::load(AnimatorControllerPtr& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_string()) ctx.failFound("the name of a controller in content/animation", j);
  Engine* e = Engine::currentOrNull();
  // No current engine and an engine without this system end in the same failure.
  AnimationSystem* sys = e ? e->system<AnimationSystem>() : nullptr;
  if (!sys) ctx.fail("a running engine to load animation controllers");
  std::string err;
  v = sys->controller(j.get<std::string>(), &err);
  if (!v) ctx.fail("a usable controller in content/animation (" + err + ")");
}

// ---------------------------------------------------------------------------------------------
// The engine's controllers

AnimatorControllerPtr AnimationSystem::controller(std::string_view name, std::string* error) {
  std::string key(name);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    CacheEntry entry;
    std::string file = engine_.options().contentDir + "/animation/" + key + ".json";
    std::string text;
    // The name is checked before the file is read, so a name that is not plain never reaches
    // readContentFile.
    if (!isPlainFileName(name)) {
      entry.error = "controller name \"" + key + "\" is not a plain file name";
    } else if (!readContentFile(file, text)) {
      entry.error = file + ": cannot be read (no controller \"" + key + "\")";
    } else {
      // A LoadError becomes text in the entry. Any other exception passes through before the
      // emplace below, so nothing is cached for that name.
      try {
        entry.controller = AnimatorController::fromText(key, file, text);
      } catch (const LoadError& e) {
        entry.error = e.what();
      }
    }
    // Successes and failures are both stored. A second request for a bad name returns the same
    // error without reading the file again, and an edited file is not noticed while its entry
    // stands.
    it = cache_.emplace(key, std::move(entry)).first;
  }
  // The caller's string is written only on failure and keeps its old content otherwise.
  if (!it->second.controller && error) *error = it->second.error;
  return it->second.controller;
}

void AnimationSystem::addController(AnimatorControllerPtr c) {
  if (!c) return;
  // Replaces whatever the name held, a remembered failure included. Holders of the earlier
  // controller keep it alive through their own shared pointers.
  cache_[c->name()] = CacheEntry{c, {}};
}

}  // namespace fl
