#pragma once
// The headless driver: one run of the game from build index 0, frame after frame with a fixed
// frame time, a seeded generator, the device the options describe and a preference store file,
// printing a transcript (transcript.h).
//
// Reproducibility: nothing in a run reads the wall clock; the engine's real time advances by the
// fixed frame time. `--realtime` only sleeps between frames, it never changes what a frame does.
//
// The preference store: `--prefs PATH` is used as given and kept. Without it the run gets a
// temporary store in a folder of its own under `<folder of the fireline program>/fireline-runs/`
// (the system's temporary folder when that cannot be written; the environment variable
// FIRELINE_RUN_DIR names another parent), removed when the run ends, also after Ctrl-C, so runs
// never see each other's keys. The analytics event store is treated alike.
//
// The ad networks and the analytics service. The run configures them before the game touches
// them: a driven clock advanced by the fixed frame time, the device's reachability as the
// networks' online state, the run's seed for the fill draws and the event store's file. After
// each frame the run waits for the analytics service's dependency check, so the frame in which
// analytics becomes ready does not depend on thread timing, and prints what the frame did with
// them: "event <name>" for each analytics event stored, "ad <network> <what>" for each request,
// show, hide or destroy the networks recorded, and "ad payout scene <n> selector <k>" for each
// rewarded-video payout. The game's prizes print as "prize <what>" when they are paid, and the
// stored coin balance as "coins <balance>" after each frame or press that changed it. A team
// match prints "score blue <n> red <n>" on every point, "respawn <name> <spawn index>" for each
// soldier brought back, "badge <index>" for each badge shown and "cue <name>" for each cue played.
//
// Bots. `fireline autoplay` lets a bot play. The game registers its bot from a file of its own in
// app/fireline with a BotRegistration; until it does, autoplay runs the built-in demo with the
// demo's bot. A bot is called after every frame and plays through the same channels as a player:
// interface presses (clickObject) and injected input (platform/input.h).
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "transcript.h"

namespace fl::app {

class Session;

class Bot {
 public:
  virtual ~Bot() = default;
  // Once, after the engine is made and scene 0 requested, before the first frame.
  virtual void begin(Session& /*session*/) {}
  // After every frame.
  virtual void frame(Session& session) = 0;
  // True when the bot has played to its end; autoplay then stops before its time limit.
  virtual bool finished() const { return false; }
  // The process exit status of an autoplay run that this bot played (0: it went as it should).
  virtual int exitCode() const { return 0; }
  // How long an autoplay run lasts when --seconds is not given: long enough for what the bot was
  // sent to play (0: the driver's default).
  virtual double defaultSeconds() const { return 0; }
};

// Someone who follows a run frame by frame besides the bot: the window that shows it, the
// recorder that keeps it for a replay. Told in the order they were added.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The engine exists, the preset keys are stored and scene 0 is requested; no frame has run.
  virtual void started(Session& /*session*/) {}
  // Just before a frame's tick of dt seconds: everything played into this frame has been made.
  virtual void beforeFrame(Session& /*session*/, float /*dt*/) {}
  // After the frame's tick and the report of what it did, before the bot's turn.
  virtual void afterFrame(Session& /*session*/) {}
  // The run has ended and its "end" line is written; the engine still exists.
  virtual void finishing(Session& /*session*/) {}
  // A scenario's screenshot step: writes the frame as drawn under `name`. Returns why it could
  // not, or "" (also when this observer draws nothing).
  virtual std::string screenshot(Session& /*session*/, const std::string& /*name*/) { return {}; }
};

using BotFactory = std::function<std::unique_ptr<Bot>(const RunOptions&)>;

// From a static initialiser: `static fl::app::BotRegistration reg(makeMyBot);`. The last one
// registered wins.
struct BotRegistration {
  explicit BotRegistration(BotFactory factory);
};
// The game's bot for the game's own content; the built-in demo's for any other content folder or
// when the game has registered none.
std::unique_ptr<Bot> makeBot(const RunOptions& opts);
std::unique_ptr<Bot> makeDemoBot(const RunOptions& opts);

// Set by SIGINT / SIGTERM; runs stop after the current frame and clean up.
extern volatile std::sig_atomic_t interruptRequested;
void installInterruptHandlers();

// A folder of the run's own for temporary files, removed with everything in it on destruction.
class RunFolder {
 public:
  RunFolder() = default;
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  bool create(std::string& error);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct SeenLogLine {
  double t;
  LogLevel level;
  std::string text;
};

// Finds an object by its name path ("Canvas/Panel/Start": a root's name, then children's names).
// includeInactive also finds objects that are hidden, as a player's press on a hidden button needs.
SceneObject* findObject(const Engine& engine, std::string_view path, bool includeInactive);

class Session {
 public:
  Session(RunOptions opts, std::ostream& out, std::ostream& err);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Makes the run folder, the engine (build table, device, store), sets the preset keys and
  // requests scene 0. False, with the reason on err, when the run cannot start.
  bool start(const std::vector<Prefs::Entry>& presetKeys = {});
  void setBot(std::unique_ptr<Bot> bot);
  Bot* bot() const { return bot_.get(); }

  // One frame of the fixed frame time, then the bot's turn.
  void frame();
  // One frame of dt seconds (the window's real frame time).
  void frame(float dt);
  // Observers are not owned; they must outlive the run or be removed first.
  void addObserver(RunObserver* o) { observers_.push_back(o); }
  void removeObserver(RunObserver* o) { std::erase(observers_, o); }
  const std::vector<RunObserver*>& observers() const { return observers_; }
  // The start scene (build index 0) could not be loaded: its loader's message is already on err,
  // the bot has not been called, and the run ends with exit status 2.
  bool startFailed() const { return startFailed_; }
  bool quitRequested() const;
  bool interrupted() const { return interruptRequested != 0; }
  double now() const;  // the engine's unscaled time since start

  Engine& engine() { return *engine_; }
  Transcript& transcript() { return transcript_; }
  const RunOptions& options() const { return opts_; }
  std::ostream& err() { return err_; }
  // Every engine log line of the run so far.
  const std::vector<SeenLogLine>& logLines() const { return log_; }
  // This run's analytics events and "ad" lines so far, each as its transcript line's detail.
  struct ServiceLine {
    double t;
    std::string text;
  };
  const std::vector<ServiceLine>& events() const { return events_; }
  const std::vector<ServiceLine>& adLines() const { return adLines_; }

  // A press on the object at the path as a player would press it; writes "click <path> taken" or
  // "ignored" to the transcript. False (and nothing written) when there is no such object.
  bool clickObject(std::string_view path, bool& taken);
  // Inside clickObject: the lines written now follow from the press.
  bool pressing() const { return pressing_; }

  // Ends the run: "end <how>", the stored keys with --dump-prefs, then the engine shuts down.
  void finish(std::string_view how);

 private:
  void dumpPrefs();
  void configureServices();
  // After a frame: whether the start scene's load, once done, failed (and saying why).
  void checkStartLoad(size_t logLinesBefore);
  // Prints the analytics events and ad network calls made since the last call.
  void reportServices();

  RunOptions opts_;
  std::ostream& out_;
  std::ostream& err_;
  Transcript transcript_;
  RunFolder folder_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Bot> bot_;
  std::vector<RunObserver*> observers_;
  int sink_ = -1;
  std::vector<SeenLogLine> log_;
  std::vector<ServiceLine> events_;
  std::vector<ServiceLine> adLines_;
  bool holdLog_ = false;
  bool pressing_ = false;
  // Log and prize lines printed after the line of the press that caused them: kind, detail.
  std::vector<std::pair<std::string, std::string>> heldLog_;
  std::mutex logMutex_;  // the game logs from the main thread; this only guards against a stray worker
  bool finished_ = false;
  size_t mobileSeen_ = 0;
  size_t secondSeen_ = 0;
  int64_t lastEventId_ = 0;  // events of earlier runs in a kept store are not this run's
  float lastTimeScale_ = 1;  // the time scale last printed ("timescale" lines print its changes)
  int lastCoins_ = 0;        // the stored balance last printed ("coins" lines print its changes)
  std::shared_ptr<AsyncOperation> startLoad_;  // the load of scene 0, until it is done
  bool startFailed_ = false;
  std::optional<std::chrono::steady_clock::time_point> nextWall_;
};

// fireline autoplay [options]
int runAutoplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fl::app
