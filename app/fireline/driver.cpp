#include "driver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "game/ads/ad_services.h"
#include "game/ads/new_ads_manager.h"
#include "game/feedback/story_report.h"
#include "game/menu/prize_payments.h"
#include "game/shell/keys.h"
#include "game/teammatch/match_report.h"
#include "game/weapons/combat_report.h"
#include "platform/ui.h"
#include "replay.h"

namespace fl::app {

volatile std::sig_atomic_t interruptRequested = 0;

namespace {

void onInterrupt(int) { interruptRequested = 1; }

BotFactory& registeredBot() {
  static BotFactory factory;
  return factory;
}

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

std::filesystem::path programFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

bool makeUniqueFolder(const std::filesystem::path& parent, std::filesystem::path& out, std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    why = parent.string() + ": " + ec.message();
    return false;
  }
  // mkdtemp makes the folder itself, with a fresh name and private permissions, so two runs at
  // once (ctest -j) never share a store.
  std::string templ = (parent / "run-XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    why = templ + ": " + std::strerror(errno);
    return false;
  }
  out = std::filesystem::path(buf.data());
  return true;
}

}  // namespace

BotRegistration::BotRegistration(BotFactory factory) { registeredBot() = std::move(factory); }

std::unique_ptr<Bot> makeBot(const RunOptions& opts) {
  // The game's bot knows the game's scenes only; another content folder (the demo's, a test's)
  // is played by the demo's bot.
  bool gameContent = opts.contentDir.empty();
  if (!gameContent) {
    std::error_code ec;
    gameContent = std::filesystem::equivalent(opts.contentDir, FIRELINE_CONTENT_DIR, ec);
  }
  if (registeredBot() && gameContent) return registeredBot()(opts);
  return makeDemoBot(opts);
}

void installInterruptHandlers() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
}

// ---------------------------------------------------------------------------------------------
// RunFolder

RunFolder::~RunFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool RunFolder::create(std::string& error) {
  std::string why;
  if (const char* dir = std::getenv("FIRELINE_RUN_DIR"); dir && *dir) {
    if (makeUniqueFolder(dir, path_, why)) return true;
    error = "cannot make a folder for the run's temporary files (" + why + ")";
    path_.clear();
    return false;
  }
  std::filesystem::path parent = programFolder();
  if (!parent.empty() && makeUniqueFolder(parent / "fireline-runs", path_, why)) return true;
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (!ec && makeUniqueFolder(tmp / "fireline-runs", path_, why)) return true;
  error = "cannot make a folder for the run's temporary files (" + why + ")";
  path_.clear();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Finding

SceneObject* findObject(const Engine& engine, std::string_view path, bool includeInactive) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (SceneObject* o : engine.objects()) {
    if (!o || o->destroyed() || o->transform().parent() || o->name != rootName) continue;
    Transform* t = o->transform().find(rest);
    if (!t || t->gameObject().destroyed()) continue;
    if (includeInactive || t->gameObject().activeInHierarchy()) return &t->gameObject();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Session

Session::Session(RunOptions opts, std::ostream& out, std::ostream& err)
    : opts_(std::move(opts)), out_(out), err_(err), transcript_(out) {
  transcript_.setClock([this] { return now(); });
}

Session::~Session() {
  // A run that ends without finish() (an early error) still shuts down before its folder goes.
  if (sink_ >= 0) Log::removeSink(sink_);
  New_AdsManager::payoutObserver = nullptr;
  bot_.reset();
  engine_.reset();
}

bool Session::start(const std::vector<Prefs::Entry>& presetKeys) {
  Engine::Options eo;
  if (!opts_.contentDir.empty()) eo.contentDir = opts_.contentDir;
  std::string table = eo.contentDir + "/scenes/build.json";
  if (!std::filesystem::is_regular_file(table)) {
    err_ << "fireline: " << table << ": no build table (content folder " << eo.contentDir << ")\n";
    return false;
  }
  if (opts_.prefsPath.empty() || opts_.eventsPath.empty()) {
    std::string why;
    if (!folder_.create(why)) {
      err_ << "fireline: " << why << "\n";
      return false;
    }
    if (opts_.prefsPath.empty()) opts_.prefsPath = (folder_.path() / "prefs.db").string();
    if (opts_.eventsPath.empty()) opts_.eventsPath = (folder_.path() / "events.db").string();
  }
  eo.prefsPath = opts_.prefsPath;
  eo.seed = opts_.seed;
  // The build table is read here rather than by the engine so that a bad one stops the run with
  // its reason instead of leaving an empty game running.
  eo.loadBuildTable = false;

  // Listen before the engine exists: opening the store may already report something.
  sink_ = Log::addSink([this](const LogLine& l) {
    std::lock_guard<std::mutex> lock(logMutex_);
    double t = engine_ ? now() : 0.0;
    log_.push_back({t, l.level, l.text});
    if (!opts_.log) return;
    std::string detail = l.level == LogLevel::Info ? l.text : std::string(levelName(l.level)) + ": " + l.text;
    if (holdLog_) heldLog_.emplace_back("log", std::move(detail));
    else transcript_.line("log", detail);
  });

  engine_ = std::make_unique<Engine>(eo);
  std::string why;
  if (!engine_->scenes().loadBuildTable(table, &why)) {
    err_ << "fireline: " << why << "\n";
    return false;
  }
  if (!engine_->scenes().info(0)) {
    err_ << "fireline: " << table << ": no scene with build index 0 to start from\n";
    return false;
  }
  Device& d = engine_->device();
  d.systemMemoryMB = opts_.memoryMb;
  d.reachability = opts_.offline ? Reachability::NotReachable : Reachability::ViaLocalNetwork;
  if (auto date = opts_.extra.find("date"); date != opts_.extra.end() && date->second.is_string()) {
    WallTime start;
    if (parseWallTime(date->second.get<std::string>(), start)) d.setClock(start);
  }
  configureServices();

  Prefs& p = engine_->prefs();
  for (const Prefs::Entry& e : presetKeys) {
    switch (e.type) {
      case Prefs::Type::Int: p.setInt(e.key, e.i); break;
      case Prefs::Type::Float: p.setFloat(e.key, e.f); break;
      case Prefs::Type::String: p.setString(e.key, e.s); break;
    }
  }
  if (!presetKeys.empty()) p.commit();
  lastCoins_ = keys::TotalCoins.read(p);

  engine_->onSceneStarting = [this](const Scene& s) {
    transcript_.line("scene", std::to_string(s.buildIndex) + " " + s.name);
  };
  // An option may open the run in another scene than build index 0 (--range: the test range).
  auto start = opts_.extra.find("startScene");
  startLoad_ = start != opts_.extra.end() && start->second.is_string()
                   ? engine_->scenes().loadSceneAsync(start->second.get<std::string>())
                   : engine_->scenes().loadSceneAsync(0);
  for (RunObserver* o : observers_) o->started(*this);
  if (bot_) bot_->begin(*this);
  return true;
}

void Session::setBot(std::unique_ptr<Bot> bot) {
  bot_ = std::move(bot);
  if (bot_ && engine_) bot_->begin(*this);
}

double Session::now() const { return engine_ ? engine_->time().realtimeSinceStartup : 0.0; }

bool Session::quitRequested() const { return engine_ && engine_->device().quitRequested; }

void Session::frame() { frame(opts_.dt); }

void Session::frame(float dt) {
  if (opts_.realtime) {
    auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(opts_.dt));
    auto wall = std::chrono::steady_clock::now();
    if (!nextWall_) nextWall_ = wall;
    if (*nextWall_ > wall) std::this_thread::sleep_until(*nextWall_);
    *nextWall_ += step;
  }
  size_t logBefore = 0;
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    logBefore = log_.size();
  }
  for (RunObserver* o : observers_) o->beforeFrame(*this, dt);
  engine_->tick(dt);
  reportServices();
  checkStartLoad(logBefore);
  for (RunObserver* o : observers_) o->afterFrame(*this);
  if (bot_ && !startFailed_) bot_->frame(*this);
}

void Session::checkStartLoad(size_t logLinesBefore) {
  if (!startLoad_ || !startLoad_->isDone()) return;
  if (startLoad_->failed()) {
    // The loader logs why; the reason goes to stderr whatever the log settings, since a game that
    // cannot open its first scene is not a run at all.
    std::string why = "no reason was logged";
    std::lock_guard<std::mutex> lock(logMutex_);
    for (size_t i = logLinesBefore; i < log_.size(); ++i)
      if (log_[i].level == LogLevel::Error) {
        why = log_[i].text;
        break;
      }
    auto start = opts_.extra.find("startScene");
    std::string which = start != opts_.extra.end() && start->second.is_string()
                            ? "\"" + start->second.get<std::string>() + "\""
                            : "(build index 0)";
    err_ << "fireline: the start scene " << which << " cannot be loaded: " << why << "\n";
    startFailed_ = true;
  }
  startLoad_.reset();
}

void Session::configureServices() {
  AdServices* ads = engine_->system<AdServices>();
  if (!ads) return;
  ads->setClockMode(ads::AdClock::Mode::Driven);
  // Offline, requests wait out the request time-out before they fail, so an offline start-up
  // shows the menu by the loading screen's own fallback, not by the end of the interstitial chain.
  ads->configureNetworks(opts_.seed, !opts_.offline);
  analytics::AnalyticsConfig events;
  events.dbPath = opts_.eventsPath;
  ads->configureAnalytics(events);
  // A kept store may hold earlier runs' events; only this run's are printed.
  for (const analytics::Event& e : ads->analytics().events()) lastEventId_ = std::max(lastEventId_, e.id);
  New_AdsManager::payoutObserver = [this](int scene, int selector) {
    std::string detail = "payout scene " + std::to_string(scene) + " selector " + std::to_string(selector);
    adLines_.push_back({now(), detail});
    transcript_.line("ad", detail);
  };
  PrizePayments::observer = [this](const std::string& what) {
    if (holdLog_) heldLog_.emplace_back("prize", what);
    else transcript_.line("prize", what);
  };
  // The player's hits, kills and reloads.
  CombatReport::sink = [this](std::string_view kind, std::string_view detail) {
    if (holdLog_) heldLog_.emplace_back(std::string(kind), std::string(detail));
    else transcript_.line(kind, detail);
  };
  // Vehicles shot down, cutscenes, the kill camera.
  StoryReport::sink = CombatReport::sink;
  // A team match's points, respawns, badges and cues.
  MatchReport::sink = CombatReport::sink;
}

void Session::reportServices() {
  AdServices* ads = engine_ ? engine_->system<AdServices>() : nullptr;
  if (!ads) return;
  analytics::Analytics& service = ads->analytics();
  // The dependency check finishes on the service's thread; waiting here makes the frame in which
  // analytics turns ready the same in every run.
  service.waitForDependencyChecks();
  for (const analytics::Event& e : service.events(lastEventId_)) {
    lastEventId_ = e.id;
    events_.push_back({now(), e.name});
    transcript_.line("event", e.name);
  }
  auto report = [this](const std::vector<std::string>& history, size_t& seen, std::string_view network) {
    for (; seen < history.size(); ++seen) {
      adLines_.push_back({now(), std::string(network) + " " + history[seen]});
      transcript_.line("ad", adLines_.back().text);
    }
  };
  report(ads->mobile().history(), mobileSeen_, "mobile");
  report(ads->second().history(), secondSeen_, "second");
  if (const float scale = engine_->time().timeScale; scale != lastTimeScale_) {
    lastTimeScale_ = scale;
    std::ostringstream v;
    v << scale;
    transcript_.line("timescale", v.str());
  }
  if (const int coins = keys::TotalCoins.read(engine_->prefs()); coins != lastCoins_) {
    lastCoins_ = coins;
    transcript_.line("coins", std::to_string(coins));
  }
}

bool Session::clickObject(std::string_view path, bool& taken) {
  taken = false;
  SceneObject* o = findObject(*engine_, path, true);
  if (!o) return false;
  // What the press causes is logged during it; the transcript shows the press first.
  pressing_ = true;
  holdLog_ = true;
  taken = ui::click(*o);
  holdLog_ = false;
  transcript_.line("click", std::string(path) + (taken ? " taken" : " ignored"));
  for (const auto& [kind, detail] : heldLog_) transcript_.line(kind, detail);
  heldLog_.clear();
  reportServices();
  pressing_ = false;
  return true;
}

void Session::finish(std::string_view how) {
  if (finished_) return;
  finished_ = true;
  reportServices();
  transcript_.line("end", how);
  if (engine_ && opts_.dumpPrefs) dumpPrefs();
  if (engine_)
    for (RunObserver* o : observers_) o->finishing(*this);
  // Shutting down runs every script's disable and destroy calls; those are not part of the run.
  if (sink_ >= 0) Log::removeSink(sink_);
  sink_ = -1;
  New_AdsManager::payoutObserver = nullptr;
  PrizePayments::observer = nullptr;
  CombatReport::sink = nullptr;
  StoryReport::sink = nullptr;
  MatchReport::sink = nullptr;
  engine_.reset();
}

void Session::dumpPrefs() {
  for (const Prefs::Entry& e : engine_->prefs().entries()) {
    std::string value;
    switch (e.type) {
      case Prefs::Type::Int: value = std::to_string(e.i); break;
      case Prefs::Type::Float: value = formatFloat(e.f); break;
      case Prefs::Type::String: value = e.s; break;
    }
    transcript_.line("pref", e.key + " " + toString(e.type) + " " + value);
  }
}

// ---------------------------------------------------------------------------------------------
// autoplay

// Long enough for a bot to reach a mission through the loading screen and the menu, for bots that
// ask for no time of their own; a bot that has played to its end stops the run earlier.
constexpr double kAutoplaySeconds = 120.0;

int runAutoplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl;
  std::string error;
  RunOptions opts;
  if (!parseCommandLine(args, false, cl, error) || !applyOptions(cl.options, opts, error)) {
    err << "fireline autoplay: " << error << "\n";
    OptionTable::instance().usage(err);
    return 2;
  }
  Session session(opts, out, err);
  RunRecording recording;
  if (!recording.attach(session, cl.options, "autoplay", error)) {
    err << "fireline autoplay: --record: " << error << "\n";
    return 2;
  }
  if (!session.start()) return 2;
  session.setBot(makeBot(session.options()));
  double seconds = kAutoplaySeconds;
  if (opts.seconds) seconds = *opts.seconds;
  else if (session.bot() && session.bot()->defaultSeconds() > 0) seconds = session.bot()->defaultSeconds();

  std::string how = "time limit";
  while (session.now() + opts.dt * 0.5 < seconds) {
    session.frame();
    if (session.startFailed()) {
      session.finish("start scene failed");
      return 2;
    }
    if (session.interrupted()) {
      how = "interrupted";
      break;
    }
    if (session.quitRequested()) {
      how = "quit";
      break;
    }
    if (session.bot() && session.bot()->finished()) {
      how = "bot finished";
      break;
    }
  }
  int code = session.bot() ? session.bot()->exitCode() : 0;
  session.finish(how);
  if (recording.active()) out << "replay digest " << recording.digest.hex() << "\n";
  if (session.interrupted()) return 130;
  return code;
}

}  // namespace fl::app
