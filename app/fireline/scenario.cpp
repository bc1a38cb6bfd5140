/*
 * Plays a loaded scenario against one game session and turns the result into an exit status.
 * runScenarioCommand parses the arguments and loads the file, runScenario merges the options and
 * starts the session, and a Runner executes the steps in file order until one fails. Waiting steps
 * run frames through Runner::advance, while the others act or check between frames. Each step
 * reports through an Outcome, whose interrupted and cannotStart flags select their own exit
 * statuses; a plain failure is printed with its expected and found texts.
 */
#include "scenario.h"

#include <cmath>

#include "driver.h"
#include "replay.h"
#include "platform/input.h"
#include "platform/reflect.h"
#include "scenario_check.h"
#include "scenario_text.h"

namespace fl::app {

namespace {

// One Runner serves the whole scenario: limit_ bounds the session time of all steps together, and
// quitAt_ has to survive from the step in which the game quit to the later one that reports it.
class Runner {
 public:
  Runner(Session& s, double limit) : s_(s), checker_(s), limit_(limit) {}

  Outcome execute(const Step& st) {
    Engine& e = s_.engine();
    switch (st.kind) {
      case Step::Kind::WaitSeconds: {
        // Measured on the engine's clock, which follows the time scale. While the scale stays 0
        // the target is not reached, and the wait ends when advance refuses another frame. The
        // slack below scales too: with dt 0.02 at scale 0.5 a frame adds 0.01 s, so half a frame
        // is 0.005 s.
        const double target = e.time().time + st.seconds;
        // Half a frame of slack: frame times are 32-bit floats, so 0.7 s may add up to 0.69999.
        while (e.time().time < target - 0.5 * s_.options().dt * e.time().timeScale) {
          Outcome o = advance();
          if (!o.ok) return o;
        }
        return Outcome::pass();
      }
      case Step::Kind::WaitFrames:
        for (long long i = 0; i < st.frames; ++i) {
          Outcome o = advance();
          if (!o.ok) return o;
        }
        return Outcome::pass();
      case Step::Kind::WaitScene:
      case Step::Kind::WaitUntil: {
        // A scene wait is turned into a scene expectation, so both kinds of wait share the polling
        // loop below.
        Expectation sceneCheck;
        sceneCheck.kind = Expectation::Kind::Scene;
        sceneCheck.scene = st.scene;
        const Expectation& cond = st.kind == Step::Kind::WaitScene ? sceneCheck : st.expect;
        // The deadline uses the session's clock, not the engine's scaled one, so a paused game
        // still times out.
        const double deadline = s_.now() + st.timeout;
        while (true) {
          Outcome o = checker_.check(cond);
          if (o.ok) return o;
          // The check comes before this test, so the state at the deadline itself still counts.
          // With timeout 1 and dt 0.02, another frame is run at 0.98 (0.99 is not past 1) but not
          // at 1.00 (1.01 is). A timeout of 0 checks once and runs no frame.
          if (s_.now() + 0.5 * s_.options().dt > deadline)
            return Outcome::fail(o.expected + " within " + Transcript::seconds(st.timeout) + " s", o.found);
          Outcome a = advance();
          if (!a.ok) return a;
        }
      }
      case Step::Kind::Call: {
        Component* c = checker_.target(st.componentType, st.object);
        if (!c) return checker_.missing(st.componentType, st.object);
        Arg a;
        Arg::fromJson(st.arg, a);
        if (!callMethod(*c, st.member, a)) return Outcome::fail("a call of " + st.componentType + "." + st.member, "the call was refused (see the log)");
        return Outcome::pass();
      }
      case Step::Kind::Set: {
        Component* c = checker_.target(st.componentType, st.object);
        if (!c) return checker_.missing(st.componentType, st.object);
        std::string why;
        if (!setField(*c, st.member, st.arg, &why))
          return Outcome::fail(st.componentType + "." + st.member + " set to " + oneLine(st.arg), why);
        return Outcome::pass();
      }
      case Step::Kind::Click: {
        bool taken = false;
        if (!s_.clickObject(st.object, taken)) return Outcome::fail("an object at " + inQuotes(st.object), "nothing there");
        // A step that gives no "taken" accepts either result; the press only has to find its
        // object.
        if (st.taken && *st.taken != taken)
          return Outcome::fail(std::string("the press ") + (*st.taken ? "taken" : "ignored"),
                               std::string("it was ") + (taken ? "taken" : "ignored"));
        return Outcome::pass();
      }
      case Step::Kind::Input:
        return applyInput(st.input);
      case Step::Kind::Expect:
        return checker_.check(st.expect);
      case Step::Kind::SetClassData:
      case Step::Kind::SetTimeScale:
      case Step::Kind::SetLoadProgress:
      case Step::Kind::SetOnline:
      case Step::Kind::Ads:
        return applyCondition(s_, st);
      case Step::Kind::Screenshot:
        // The first observer to return a reason fails the step, and those after it are not asked.
        // With no observers the step passes and nothing is written.
        for (RunObserver* o : s_.observers())
          if (std::string why = o->screenshot(s_, st.object); !why.empty())
            return Outcome::fail("the screenshot " + inQuotes(st.object) + " written", why);
        return Outcome::pass();
    }
    return Outcome::pass();
  }

 private:
  // One frame, unless the run cannot go on.
  Outcome advance() {
    // Tested before the quit and the limit, so an interrupted run is reported as such even when
    // one of those also holds.
    if (s_.interrupted()) {
      Outcome o = Outcome::fail("the run to go on", "interrupted");
      o.interrupted = true;
      return o;
    }
    // A quit fails the next attempt to run a frame, not the frame that caused it. Steps that need
    // no frame, such as checks, can therefore still follow a quit and pass.
    if (s_.quitRequested()) return Outcome::fail("the game still running", "it quit at t=" + Transcript::seconds(quitAt()));
    // Half a frame of tolerance keeps rounding in the summed time from costing or adding a frame:
    // with a limit of 1 and dt 0.02, the frame at 0.98 runs and the one at 1.00 does not.
    if (s_.now() + 0.5 * s_.options().dt > limit_)
      return Outcome::fail("the scenario done within " + Transcript::seconds(limit_) + " s (--seconds)",
                           "the limit was reached at t=" + Transcript::seconds(s_.now()));
    s_.frame();
    // Known only once a frame has run, so a scenario without waiting steps does not get this
    // result.
    if (s_.startFailed()) {
      Outcome o = Outcome::fail("the start scene loaded", "it cannot be loaded");
      o.cannotStart = true;
      return o;
    }
    // Keeps the time of the first frame that ended with a quit request.
    if (s_.quitRequested() && !quitAt_) quitAt_ = s_.now();
    return Outcome::pass();
  }
  // quitAt_ is empty when the quit was requested between frames, for instance by a called method;
  // no frame has run since, so the current time is the right one.
  double quitAt() const { return quitAt_.value_or(s_.now()); }

  Outcome applyInput(const InputAction& in) {
    Input* input = Input::get();
    if (!input) return Outcome::fail("the input system", "no input system in this engine");
    using C = InputAction::Control;
    using M = InputAction::Mode;
    // In the button-like controls any mode other than Hold and Release counts as a press. An axis
    // or stick is set to its value unless the mode says otherwise.
    switch (in.control) {
      case C::Key: {
        Key k = keyFromName(in.name);
        if (in.mode == M::Hold) input->holdKey(k, in.frames);
        else if (in.mode == M::Release) input->releaseKey(k);
        else input->pressKey(k);
        break;
      }
      case C::Button:
        if (in.mode == M::Hold) input->holdButton(in.name, in.frames);
        else if (in.mode == M::Release) input->releaseButton(in.name);
        else input->pressButton(in.name);
        break;
      case C::MouseButton:
        if (in.mode == M::Hold) input->holdMouseButton(in.mouseButton, in.frames);
        else if (in.mode == M::Release) input->releaseMouseButton(in.mouseButton);
        else input->pressMouseButton(in.mouseButton);
        break;
      case C::TouchButton:
        if (in.mode == M::Hold) input->holdTouchButton(in.name, in.frames);
        else if (in.mode == M::Release) input->releaseTouchButton(in.name);
        else input->pressTouchButton(in.name);
        break;
      case C::Axis:
        if (in.mode == M::Hold) input->holdAxis(in.name, in.value, in.frames);
        else if (in.mode == M::Delta) input->addAxisDelta(in.name, in.value);
        else input->setAxis(in.name, in.value);
        break;
      case C::Stick:
        if (in.mode == M::Hold) input->holdStick(in.name, in.vec, in.frames);
        else input->setStick(in.name, in.vec);
        break;
      case C::Look: input->addLook(in.vec); break;
      case C::MouseDelta: input->addMouseDelta(in.vec); break;
      case C::Scroll: input->addScroll(in.value); break;
      case C::MousePosition: input->setMousePosition(in.vec); break;
      case C::ReleaseAll: input->releaseAll(); break;
    }
    return Outcome::pass();
  }

  Session& s_;
  Checker checker_;
  double limit_;
  std::optional<double> quitAt_;
};

}  // namespace

// Returns 0 when all steps pass, 1 when a step fails, 2 when the run cannot be set up or the start
// scene does not load, and 130 when interrupted.
int runScenario(const Scenario& sc, const std::vector<GivenOption>& commandLine, std::ostream& out,
                std::ostream& err, const std::vector<RunObserver*>& observers) {
  RunOptions opts;
  if (!sc.contentDir.empty()) opts.contentDir = sc.contentDir;
  std::string error;
  // Order matters: the command line is applied second, over the scenario's options. The || stops
  // at the first set that fails, leaving its message in error.
  if (!applyOptions(sc.options, opts, error) || !applyOptions(commandLine, opts, error)) {
    err << "fireline run: " << error << "\n";
    return 2;
  }
  const double limit = opts.seconds.value_or(600.0);
  if (!recordPath(opts).empty()) {
    // A scenario's calls and sets change the game from outside any input: a replay could not.
    err << "fireline run: --record: a scenario cannot be recorded; record an autoplay or the window\n";
    return 2;
  }

  Session session(opts, out, err);
  // Observers are attached before start, so they are already in place when the session begins.
  for (RunObserver* o : observers) session.addObserver(o);
  if (!session.start(sc.prefs)) return 2;
  Runner runner(session, limit);
  for (const Step& st : sc.steps) {
    // Written before the step runs, so the transcript lines a step causes follow its own line.
    session.transcript().line("step", std::to_string(st.index) + " " + st.text);
    Outcome o = runner.execute(st);
    if (o.ok) continue;
    if (o.interrupted) {
      session.finish("interrupted");
      // 130 is the shell convention for a process ended by Ctrl+C: 128 plus signal number 2.
      return 130;
    }
    if (o.cannotStart) {
      session.finish("start scene failed");
      return 2;
    }
    session.transcript().line("fail", "step " + std::to_string(st.index));
    err << "fireline run: " << sc.file << ": step " << st.index << " failed: " << st.text << "\n"
        << "  expected: " << o.expected << "\n"
        << "  found:    " << o.found << "\n";
    if (!session.options().log) {
      const auto& lines = session.logLines();
      // At most the last five lines: 12 lines give from = 7 and print 7 to 11. The comparison
      // keeps the unsigned subtraction from wrapping when there are fewer than five.
      size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
      if (from < lines.size()) err << "  last log lines:\n";
      for (size_t i = from; i < lines.size(); ++i)
        err << "    t=" << Transcript::seconds(lines[i].t) << " " << Transcript::escape(lines[i].text) << "\n";
    }
    session.finish("failed");
    return 1;
  }
  session.finish("ok");
  return 0;
}

int runScenarioCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl;
  std::string error;
  // Faults in the arguments print the usage text as well; a scenario file that fails to load
  // prints its own message alone.
  if (!parseCommandLine(args, true, cl, error)) {
    err << "fireline run: " << error << "\n";
    OptionTable::instance().usage(err);
    return 2;
  }
  if (cl.scenario.empty()) {
    err << "fireline run: --scenario FILE.json is needed\n";
    OptionTable::instance().usage(err);
    return 2;
  }
  Scenario sc;
  try {
    sc = loadScenario(cl.scenario);
  } catch (const LoadError& e) {
    err << "fireline run: " << e.what() << "\n";
    return 2;
  }
  // Passes no observers, so screenshot steps succeed here without writing a file.
  return runScenario(sc, cl.options, out, err);
}

}  // namespace fl::app
