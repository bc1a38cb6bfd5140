// fireline-window: the game in an SDL2 window.
//
//   fireline-window [--fixed-step] [--frames N] [--record FILE] [run options]
//   fireline-window --scenario FILE.json [--screenshot-dir DIR] [run options]
//
// The window plays a run of the headless driver (app/fireline) and shows it: the same start-up,
// the same transcript on standard output, the same run options (--seed, --memory-mb, --offline,
// --prefs, --content, ...). Its frames take the real time that passed between them; with
// --fixed-step every frame is --dt of game time (1/60 s by default) however long it really took,
// so a run does the same work at any frame rate. The ad networks always run on the engine's
// clock, as in the headless driver.
//
// --scenario plays a scenario file of the headless driver at its fixed frame time, with the same
// steps and checks; its screenshot steps write the frame as drawn into --screenshot-dir (default:
// the current folder). The player's keys and pointer are not passed to the game meanwhile.
//
// --record FILE writes the run down for `fireline replay FILE` (app/fireline/replay.h), which plays
// it headless to the same transcript; a run in the window prints its digest when it quits
// ("replay digest <hex>"), as the replay does.
//
// Every run ends with "fireline-window: N frames, scene <index> <name>" and a line per scene with
// the frames shown there and their rate.
//
// Exit status: 0; 1 a scenario check failed or the window could not be set up; 2 bad options, a
// bad scenario file or content that cannot start; 77 no window with an OpenGL 3.3 context can be
// made (no display or GL), so that tests can skip; 130 interrupted (or the window closed while a
// scenario played).
#include <charconv>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "options.h"
#include "platform/log.h"
#include "replay.h"
#include "scenario.h"
#include "window_host.h"

namespace {

using namespace fl;

struct WindowOptions {
  std::optional<long long> frames;
  bool fixedStep = false;
  std::string screenshotDir = ".";
  app::CommandLine run;  // the driver's options and --scenario
};

void usage(std::ostream& out) {
  out << "usage: fireline-window [--fixed-step] [--frames N] [options]\n"
         "       fireline-window --scenario FILE.json [--screenshot-dir DIR] [options]\n"
         "  --fixed-step          every frame is --dt of game time, however long it took to draw\n"
         "  --frames N            quit after N frames\n"
         "  --scenario FILE.json  play a scenario of the headless driver in the window\n"
         "  --screenshot-dir DIR  where a scenario's screenshot steps write (default: .)\n"
         "options of the run, as for fireline:\n";
  for (const app::OptionSpec& s : app::OptionTable::instance().all()) {
    std::string left = s.flag + (s.valueName.empty() ? "" : " " + s.valueName);
    out << "  " << std::left << std::setw(20) << left << " " << s.help << "\n";
  }
  out << "exit status 77: no window with an OpenGL 3.3 context could be made\n";
}

// Returns 0 to go on, -1 after --help, otherwise the exit status.
int parse(int argc, char** argv, WindowOptions& o) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> rest;
  auto bad = [](const std::string& why) {
    std::cerr << "fireline-window: " << why << "\n";
    usage(std::cerr);
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    if (size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
    }
    if (flag == "--help" || flag == "-h") {
      usage(std::cout);
      return -1;
    }
    if (flag == "--fixed-step") {
      if (value) return bad("--fixed-step takes no value");
      o.fixedStep = true;
      continue;
    }
    if (flag != "--frames" && flag != "--screenshot-dir") {
      rest.push_back(args[i]);
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return bad(flag + " needs a value");
      value = args[++i];
    }
    if (flag == "--frames") {
      long long n = 0;
      auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
      if (ec != std::errc() || end != value->data() + value->size() || n < 1 || n > (1LL << 40))
        return bad("--frames: not a positive whole number: " + *value);
      o.frames = n;
    } else {
      if (value->empty()) return bad("--screenshot-dir: an empty path");
      o.screenshotDir = *value;
    }
  }
  std::string error;
  if (!app::parseCommandLine(rest, true, o.run, error)) return bad(error);
  if (!o.run.scenario.empty() && o.frames) return bad("--frames does not go with --scenario (the scenario decides)");
  for (const app::GivenOption& g : o.run.options)
    if (!o.run.scenario.empty() && g.spec->flag == "--record") return bad("--record does not go with --scenario");
  return 0;
}

void closingLines(const window::WindowHost& host, std::ostream& out, const std::string& scene) {
  out << "fireline-window: " << host.framesShown() << " frames, scene " << scene << "\n";
  for (const auto& [index, t] : host.sceneTimes()) {
    double rate = t.seconds > 0 ? static_cast<double>(t.frames) / t.seconds : 0;
    out << "fireline-window: scene " << index << ": " << t.frames << " frames at " << std::fixed << std::setprecision(0)
        << rate << " frames/s\n";
    out.unsetf(std::ios::fixed);
  }
}

int playScenario(const WindowOptions& wo) {
  app::Scenario sc;
  try {
    sc = app::loadScenario(wo.run.scenario);
  } catch (const LoadError& e) {
    std::cerr << "fireline-window: " << e.what() << "\n";
    return 2;
  }
  window::WindowHost::Settings s;
  s.playerInput = false;
  s.keepFrames = true;
  s.screenshotDir = wo.screenshotDir;
  s.contentDir = sc.contentDir;
  window::WindowHost host(s);
  std::string error;
  if (int code = host.open(error)) {
    std::cerr << "fireline-window: " << error << "\n";
    return code;
  }
  std::string scene = "-1 (none)";
  struct LastScene : app::RunObserver {
    std::string& out;
    explicit LastScene(std::string& o) : out(o) {}
    void finishing(app::Session& s) override {
      if (const Scene* sc = s.engine().scenes().activeScene()) out = std::to_string(sc->buildIndex) + " " + sc->name;
    }
  } last(scene);
  int code = app::runScenario(sc, wo.run.options, std::cout, std::cerr, {&host, &last});
  closingLines(host, std::cout, scene);
  return code;
}

int play(const WindowOptions& wo) {
  app::RunOptions opts;
  std::string error;
  if (!app::applyOptions(wo.run.options, opts, error)) {
    std::cerr << "fireline-window: " << error << "\n";
    usage(std::cerr);
    return 2;
  }
  window::WindowHost::Settings s;
  s.contentDir = opts.contentDir;
  window::WindowHost host(s);
  if (int code = host.open(error)) {
    std::cerr << "fireline-window: " << error << "\n";
    return code;
  }
  app::Session session(opts, std::cout, std::cerr);
  // The run's digest is printed at the end, so that a replay of a recording can be checked by eye.
  app::RunRecording recording;
  app::RunDigest ownDigest;
  if (!recording.attach(session, wo.run.options, "window", error)) {
    std::cerr << "fireline-window: --record: " << error << "\n";
    return 2;
  }
  if (!recording.active()) session.addObserver(&ownDigest);
  session.addObserver(&host);
  if (!session.start()) return 2;
  host.wallDt();  // the set-up's time is not the first frame's
  std::string how = "quit";
  long long frame = 0;
  while (true) {
    if (session.interrupted()) {
      how = "interrupted";
      break;
    }
    if (host.closeRequested() && !session.quitRequested()) {
      if (recording.active()) recording.recorder->setClosed();
      session.engine().quit();  // commits the store, as the game's own quit
    }
    if (session.quitRequested()) break;
    if (wo.frames && frame >= *wo.frames) {
      how = "frames";
      break;
    }
    session.frame(wo.fixedStep ? opts.dt : host.wallDt());
    ++frame;
  }
  std::string scene = "-1 (none)";
  if (const Scene* sc = session.engine().scenes().activeScene()) scene = std::to_string(sc->buildIndex) + " " + sc->name;
  session.finish(how);
  std::cout << "replay digest " << (recording.active() ? recording.digest.hex() : ownDigest.hex()) << "\n";
  closingLines(host, std::cout, scene);
  return session.interrupted() ? 130 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  WindowOptions wo;
  if (int code = parse(argc, argv, wo)) return code < 0 ? 0 : code;
  // Warnings and errors of the engine log go to the terminal the window was started from (the
  // run's own sink prints the log in the transcript with --log).
  int sink = Log::addSink([](const LogLine& l) {
    if (l.level != LogLevel::Info) std::fprintf(stderr, "%s: %s\n", l.level == LogLevel::Error ? "error" : "warning", l.text.c_str());
  });
  fl::app::installInterruptHandlers();
  int code = wo.run.scenario.empty() ? play(wo) : playScenario(wo);
  Log::removeSink(sink);
  return code;
}
