#include "match.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/shell/scenes.h"
#include "game/teammatch/tdm_manager.h"
#include "options.h"
#include "packages/fpskit/player_controller.h"
#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace fl::app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr long long kMostMatches = 100000;
// How long each stage of a match may take before the run gives up on it (game seconds): the start
// sequence reaches the arena in 11.5 s and releases the guns 4 s later; the end sequence reaches
// the results table at most 19.5 s after the deciding point.
constexpr double kStartLimit = 60;
constexpr double kPlayLimit = 3600;
constexpr double kEndLimit = 60;
// The player is revived this long after a death; so is the soldier in his place.
constexpr double kReviveDelay = 4.5;

const char* const kStandInTemplate = "TdmBlue0";
const char* const kArenaNames[] = {"pool", "urban", "park", "hangar", "winter"};
const char* const kArenaKeys[] = {"Pool", "Urban", "Park", "Hanger", "Snow"};

std::string valueOf(const std::vector<std::string>& args, size_t& i, const std::string& flag, bool& ok) {
  const std::string& a = args[i];
  if (a.size() > flag.size() && a[flag.size()] == '=') return a.substr(flag.size() + 1);
  if (i + 1 >= args.size()) {
    ok = false;
    return {};
  }
  return args[++i];
}

// The arena the set-up wrote 1 under, 0 pool .. 4 winter; -1 when none.
int loadedArena() {
  for (int i = 0; i < 5; ++i)
    if (prefs().getInt(kArenaKeys[i]) == 1) return i;
  return -1;
}

const std::vector<Ref<SceneObject>>* playerPlaces(GameManager& gm, int arena) {
  switch (arena) {
    case 0: return &gm.tdmPositions;
    case 1: return &gm.tdmUrbanpos;
    case 2: return &gm.tdmParkPos;
    case 3: return &gm.tdmHangerPos;
    case 4: return &gm.tdmWinterPos;
    default: return nullptr;
  }
}

SceneObject& rootOf(SceneObject& o) {
  Transform* t = &o.transform();
  while (t->parent()) t = t->parent();
  return t->gameObject();
}

// Plays one match in the engine from the load of the team-match scene to its results table.
class MatchPlay {
 public:
  explicit MatchPlay(Engine& e) : engine_(e) {}

  // False with the reason when the match did not get going or did not end in time.
  bool play(MatchResult& result, MatchFailure& failure) {
    std::string& error = failure.why;
    engine_.scenes().loadScene(scenes::TeamMatch);
    const double loadedAt = now();
    while (!decided_) {
      if (!frame(failure)) return false;
      if (!playing_ && now() - loadedAt > kStartLimit) {
        failure.content = true;
        return fail(error, gm_ ? "the soldiers' guns were not released within " + std::to_string(int(kStartLimit)) + " s"
                               : std::string("the team-match scene did not open"));
      }
      if (playing_ && now() - playStart_ > kPlayLimit)
        return fail(error, "no team reached 40 points in " + std::to_string(int(kPlayLimit)) + " s");
      if (interruptRequested) return fail(error, "interrupted");
    }
    GameManager& gm = *gm_;
    result.arena = loadedArena();
    result.blue = gm.playerScore;
    result.red = gm.enemyScore;
    result.blueWon = gm.levelCompleted;
    result.seconds = now() - playStart_;
    // The rest of the match: the end sequence to the results table.
    const double decidedAt = now();
    for (;;) {
      TDMManager* t = TDMManager::instance.get();
      if (t && t->match_finished) return true;
      if (now() - decidedAt > kEndLimit) return fail(error, "the results table was not filled after the match");
      if (interruptRequested) return fail(error, "interrupted");
      if (!frame(failure)) return false;
    }
  }

 private:
  static double now() { return Time::time(); }
  static bool fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
  }

  bool frame(MatchFailure& failure) {
    std::string& error = failure.why;
    engine_.tick(kFrame);
    // What the sources played is kept for tests; a long run of matches has no use for it.
    if (AudioSystem* audio = engine_.system<AudioSystem>()) audio->clearTrack();
    GameManager* gm = GameManager::instance.get();
    if (!gm_ && gm && engine_.scenes().activeSceneIndex() == scenes::TeamMatch) {
      gm_ = gm;
      if (!takePlayersPlace(*gm, error)) {
        failure.content = true;
        return false;
      }
    }
    if (!gm_) return true;
    if (!gm_->isActiveAndEnabled()) return fail(error, "the team-match scene closed during the match");
    if (!playing_) watchRelease();
    if (playing_ && !decided_) {
      decided_ = gm_->levelCompleted || gm_->levelFailed;
      if (!decided_) keepStandIn(*gm_);
    }
    return true;
  }

  // Before the arena's set-up: the player leaves, and a blue soldier joins the soldiers the set-up
  // creates (at the spare blue place of the arena's soldier list), so its gun is held with theirs.
  bool takePlayersPlace(GameManager& gm, std::string& error) {
    if (PlayerController* p = PlayerController::instance.get()) engine_.destroy(rootOf(p->gameObject()));
    standIn_ = engine_.scenes().templates().find(kStandInTemplate);
    if (!standIn_) return fail(error, std::string("no template ") + kStandInTemplate + " for the player's place");
    gm.newAgents.push_back(*standIn_);
    return true;
  }

  void watchRelease() {
    if (!soldier_) soldier_ = findStandIn();
    SoldierHealth* s = soldier_.get();
    SoldierGun* gun = s ? s->getComponentInChildren<SoldierGun>(true) : nullptr;
    if (!gun) return;
    if (!gun->enabled()) held_ = true;
    else if (held_) {
      playing_ = true;
      playStart_ = now();
    }
  }

  SoldierHealth* findStandIn() const {
    for (SoldierHealth* h : engine_.findObjectsOfType<SoldierHealth>())
      if (h->name() == standIn_->tree()->value("name", std::string())) return h;
    return nullptr;
  }

  // The soldier in the player's place comes back like the player: 4.5 s after its death, at one of
  // the arena's player places, counted as a death of the player.
  void keepStandIn(GameManager& gm) {
    SoldierHealth* s = soldier_.get();
    if (s && s->alive()) return;
    if (diedAt_ < 0) {
      diedAt_ = now();
      gm.playerDeaths += 1;
      return;
    }
    if (now() - diedAt_ < kReviveDelay - 1e-6) return;
    diedAt_ = -1;
    const std::vector<Ref<SceneObject>>* places = playerPlaces(gm, loadedArena());
    Vec3 at = s ? s->transform().position() : Vec3(0);
    Quat turn(1, 0, 0, 0);
    if (places && !places->empty()) {
      const int i = device().random.range(0, static_cast<int>(places->size()));
      if (SceneObject* p = (*places)[static_cast<size_t>(i)].get()) {
        at = p->transform().position();
        turn = p->transform().rotation();
      }
    }
    SceneObject* copy = instantiate(*standIn_, at, turn);
    soldier_ = copy ? copy->getComponent<SoldierHealth>() : nullptr;
  }

  Engine& engine_;
  GameManager* gm_ = nullptr;
  const Template* standIn_ = nullptr;
  Ref<SoldierHealth> soldier_;
  bool held_ = false, playing_ = false, decided_ = false;
  double playStart_ = 0, diedAt_ = -1;
};

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

bool parseMatchOptions(const std::vector<std::string>& args, MatchSettings& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto is = [&a](const std::string& flag) { return a == flag || a.rfind(flag + "=", 0) == 0; };
    const char* flag = is("--arena")     ? "--arena"
                       : is("--matches") ? "--matches"
                       : is("--seed")    ? "--seed"
                       : is("--content") ? "--content"
                                         : nullptr;
    if (!flag) {
      error = "unknown option \"" + a + "\" (expected --arena N, --matches K, --seed S or --content DIR)";
      return false;
    }
    bool ok = true;
    const std::string v = valueOf(args, i, flag, ok);
    if (!ok) {
      error = std::string(flag) + ": a value is needed";
      return false;
    }
    if (flag == std::string("--content")) {
      if (v.empty() || v.find('\0') != std::string::npos) {
        error = "--content: expected a folder";
        return false;
      }
      out.contentDir = v;
      continue;
    }
    const std::string name = flag;
    long long n = 0;
    const std::string why = name == "--arena"     ? readInt(v, 1, 6, n)
                            : name == "--matches" ? readInt(v, 1, kMostMatches, n)
                                                  : readInt(v, 0, INT64_MAX, n);
    if (!why.empty()) {
      error = name + ": " + why;
      return false;
    }
    if (name == "--arena") out.tdmEnv = static_cast<int>(n);
    else if (name == "--matches") out.matches = static_cast<int>(n);
    else out.seed = static_cast<uint64_t>(n);
  }
  return true;
}

const char* matchArenaName(int arena) { return arena >= 0 && arena < 5 ? kArenaNames[arena] : "none"; }

MatchSeries::MatchSeries(const MatchSettings& s) {
  Engine::Options eo;
  if (!s.contentDir.empty()) eo.contentDir = s.contentDir;
  eo.seed = s.seed;
  // Read here rather than by the engine, so that a bad table stops the run with its reason.
  eo.loadBuildTable = false;
  engine_ = std::make_unique<Engine>(eo);
  const std::string table = eo.contentDir + "/scenes/build.json";
  if (!engine_->scenes().loadBuildTable(table, &startError_) && startError_.empty())
    startError_ = table + ": no build table";
  if (startError_.empty() && !engine_->scenes().info(scenes::TeamMatch))
    startError_ = table + ": no team-match scene (build index 3)";
  savedMode_ = NewMainMenu::MultiplayerMode;
  // As the menu leaves it for the team-match scene.
  NewMainMenu::MultiplayerMode = true;
  engine_->prefs().setInt("TdmEnv", s.tdmEnv);
}

MatchSeries::~MatchSeries() {
  engine_.reset();
  NewMainMenu::MultiplayerMode = savedMode_;
}

bool MatchSeries::ready(MatchFailure& failure) const {
  if (startError_.empty()) return true;
  failure.why = startError_;
  failure.content = true;
  return false;
}

bool MatchSeries::next(MatchResult& out, MatchFailure& failure) {
  if (!ready(failure)) return false;
  MatchPlay match(*engine_);
  return match.play(out, failure);
}

double MatchSeries::gameSeconds() const { return engine_->time().time; }

int runMatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  MatchSettings s;
  std::string error;
  if (!parseMatchOptions(args, s, error)) {
    err << "fireline match: " << error << "\n"
        << "usage: fireline match [--arena N (1 random, 2 pool, 3 urban, 4 park, 5 hangar, 6 winter)] "
           "[--matches K] [--seed S] [--content DIR]\n";
    return 2;
  }
  std::string lastError;
  const int sink = Log::addSink([&lastError](const LogLine& l) {
    if (l.level == LogLevel::Error) lastError = l.text;
  });
  int blueWins = 0, redWins = 0, code = 0;
  double playSeconds = 0, wall = 0, gameSeconds = 0;
  {
    MatchSeries series(s);
    const auto wall0 = std::chrono::steady_clock::now();
    MatchFailure failure;
    if (!series.ready(failure)) {
      err << "fireline match: " << failure.why << "\n";
      code = 2;
    }
    for (int i = 1; i <= s.matches && code == 0; ++i) {
      MatchResult r;
      if (!series.next(r, failure)) {
        err << "fireline match: match " << i << ": " << failure.why;
        if (!lastError.empty()) err << " (" << lastError << ")";
        err << "\n";
        code = interruptRequested ? 130 : failure.content ? 2 : 1;
        break;
      }
      (r.blueWon ? blueWins : redWins) += 1;
      playSeconds += r.seconds;
      out << "match " << i << " arena " << matchArenaName(r.arena) << " blue " << r.blue << " red " << r.red
          << " winner " << (r.blueWon ? "blue" : "red") << " seconds " << fixed(r.seconds, 1) << "\n"
          << std::flush;
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    gameSeconds = series.gameSeconds();
  }
  Log::removeSink(sink);
  if (code != 0) return code;
  const int played = blueWins + redWins;
  out << "matches " << played << " blue-wins " << blueWins << " red-wins " << redWins << " mean-seconds "
      << fixed(played ? playSeconds / played : 0, 1) << " realtime-factor " << fixed(wall > 0 ? gameSeconds / wall : 0, 0)
      << "\n";
  return 0;
}

}  // namespace fl::app
