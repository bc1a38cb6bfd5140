/*
 * Writes a run to a file while it is played and hashes what it produced, so that the same run can
 * be checked later. RunRecording::attach puts a RunDigest and then a Recorder on a session that
 * has not started. At the start the Recorder writes the header and hooks the input, the interface
 * presses and the transcript; what these report between ticks gathers in events_, which
 * beforeFrame writes out with the frame. At the finish the digest must be settled first, because
 * the Recorder copies its hex into the end line.
 */
#include "replay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/input.h"
#include "platform/ui.h"

namespace fl::app {

namespace {

constexpr uint64_t kFnvBasis = 1469598103934665603ull;

// Folds bytes into the running hash h, so calls chain: hashing "ab" equals hashing "a" and then
// "b". Callers add separators where a boundary must count. The unsigned char keeps bytes above 127
// from being sign-extended into the upper bits of h.
void fnv(uint64_t& h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
}

// Zero-padded to 16 digits, so 255 gives 00000000000000ff; the digits and the terminator fit buf.
std::string hexOf(uint64_t h) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Options that name the player's own files or only pace the run: a replay never takes them over.
bool kept(const std::string& flag) {
  static const std::set<std::string> left = {"--prefs", "--events", "--record", "--realtime", "--seconds", "--content"};
  return !left.contains(flag);
}

// Lines the run itself writes (a replay writes them again); any other line outside a frame and a
// press is the player's side talking (a bot's, a scenario's), kept as it was said.
bool producedByTheRun(std::string_view kind) {
  static const std::set<std::string, std::less<>> kinds = {"scene", "event", "ad", "click", "log", "prize",
                                                           "coins", "end", "pref"};
  return kinds.contains(kind);
}

// Compact output keeps an object on one line, as newlines inside strings are escaped. The replace
// handler swaps invalid UTF-8 for a replacement character, where the default would throw in the
// middle of a run.
std::string line(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Walks up the parents and puts each name in front: Chest under Soldier gives Soldier/Chest.
std::string pathOf(const SceneObject& obj) {
  std::string path = obj.name;
  for (const Transform* p = obj.transform().parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
  return path;
}

// The order of these eight values is the file format: readEvent picks them out by index, so both
// must change together.
Json injection(const InputInjection& in) {
  return Json::array({static_cast<int>(in.op), static_cast<int>(in.key), in.name, in.mouseButton, in.frames,
                      static_cast<double>(in.value), static_cast<double>(in.vec.x), static_cast<double>(in.vec.y)});
}

// Absolute, so a replay started from another working directory still finds the folder. Empty stays
// empty, which readRecording takes as FIRELINE_CONTENT_DIR; a path that cannot be resolved is kept
// as given.
std::string absoluteContent(const RunOptions& o) {
  if (o.contentDir.empty()) return {};
  std::error_code ec;
  auto p = std::filesystem::absolute(o.contentDir, ec);
  return ec ? o.contentDir : p.lexically_normal().string();
}

// --record FILE: command line only (a scenario file never decides where a run is written).
OptionRegistration recordOption({"--record", "", "FILE", "write the run down for fireline replay",
                                 [](RunOptions& o, const Json& v) -> std::string {
                                   std::string path;
                                   if (std::string why = readString(v, path); !why.empty()) return why;
                                   if (path.empty()) return "expected a file to write";
                                   o.extra["--record"] = path;
                                   return {};
                                 }});

}  // namespace

std::string recordPath(const RunOptions& opts) {
  auto it = opts.extra.find("--record");
  return it != opts.extra.end() && it->second.is_string() ? it->second.get<std::string>() : std::string();
}

std::string contentDigest(const std::string& contentDir) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(contentDir, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->is_regular_file(ec)) files.emplace_back(fs::relative(it->path(), contentDir, ec).generic_string(), it->path());
  // The iterator's order is unspecified; sorting keeps it out of the digest.
  std::sort(files.begin(), files.end());
  uint64_t h = kFnvBasis;
  for (const auto& [name, path] : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    fnv(h, name);
    // The NUL after the name and after the bytes marks the boundary: without it, file "a" holding
    // "bc" would hash like "ab" holding "c". The length is given because a string_view made from
    // the literal alone would be empty.
    fnv(h, std::string_view("\0", 1));
    fnv(h, bytes.str());
    fnv(h, std::string_view("\0", 1));
  }
  return hexOf(h);
}

// Without --record this succeeds and adds nothing. The file is opened before the observers are
// added, so a failed open leaves the session untouched and active() false.
bool RunRecording::attach(Session& session, const std::vector<GivenOption>& given, const char* recordedBy,
                          std::string& error) {
  std::string path = recordPath(session.options());
  if (path.empty()) return true;
  recorder = std::make_unique<Recorder>(path, given, recordedBy, digest);
  if (!recorder->open(error)) {
    recorder.reset();
    return false;
  }
  // The digest goes first so that its finishing has filled hex() by the time the recorder's
  // finishing reads it.
  session.addObserver(&digest);
  session.addObserver(recorder.get());
  return true;
}

// ---------------------------------------------------------------------------------------------
// RunDigest

RunDigest::~RunDigest() {
  // For a run that never reached finishing, which otherwise removes the tap and sets tap_ to -1.
  // The tap's lambda holds this object.
  if (transcript_ && tap_ >= 0) transcript_->removeTap(tap_);
}

void RunDigest::started(Session& session) {
  transcript_ = &session.transcript();
  tap_ = transcript_->addTap([this](std::string_view, std::string_view, std::string_view text) {
    // The newline keeps line boundaries in the hash: "ab", "c" and "a", "bc" differ.
    fnv(h_, text);
    fnv(h_, "\n");
  });
}

void RunDigest::finishing(Session& session) {
  if (transcript_ && tap_ >= 0) transcript_->removeTap(tap_);
  tap_ = -1;
  std::vector<Prefs::Entry> keys = session.engine().prefs().entries();
  // Sorted by key, so the order in which the store lists its entries does not change the digest.
  std::sort(keys.begin(), keys.end(), [](const Prefs::Entry& a, const Prefs::Entry& b) { return a.key < b.key; });
  fnv(h_, "stored keys\n");
  for (const Prefs::Entry& e : keys) {
    std::string value = e.type == Prefs::Type::Int     ? std::to_string(e.i)
                        : e.type == Prefs::Type::Float ? formatFloat(e.f)
                                                       : e.s;
    fnv(h_, e.key + " " + toString(e.type) + " " + value + "\n");
  }
  hex_ = hexOf(h_);
}

// ---------------------------------------------------------------------------------------------
// Recorder

Recorder::Recorder(std::string path, std::vector<GivenOption> given, std::string recordedBy, const RunDigest& digest)
    : path_(std::move(path)), given_(std::move(given)), recordedBy_(std::move(recordedBy)), digest_(digest) {}

Recorder::~Recorder() { detach(); }

bool Recorder::open(std::string& error) {
  out_.open(path_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void Recorder::started(Session& session) {
  session_ = &session;
  Engine& e = session.engine();
  const RunOptions& o = session.options();
  Json options = Json::array();
  for (const GivenOption& g : given_)
    if (g.spec && kept(g.spec->flag)) options.push_back(Json::array({g.spec->flag, g.value}));
  Json prefs = Json::array();
  for (const Prefs::Entry& p : e.prefs().entries()) {
    if (p.type == Prefs::Type::Int) prefs.push_back(Json::array({p.key, "int", p.i}));
    else if (p.type == Prefs::Type::Float) prefs.push_back(Json::array({p.key, "float", static_cast<double>(p.f)}));
    else prefs.push_back(Json::array({p.key, "string", p.s}));
  }
  Json header = {{"fireline replay", kReplayFormat},
                 {"build", buildId()},
                 {"content", contentDigest(e.options().contentDir)},
                 {"contentDir", absoluteContent(o)},
                 {"recordedBy", recordedBy_},
                 {"options", options},
                 {"prefs", prefs}};
  out_ << line(header) << "\n";

  // What the player's side makes between frames: injected input, presses and its own lines.
  if (Input* in = e.system<Input>())
    in->setInjectionObserver([this](const InputInjection& x) {
      // Input injected during a tick comes out of the run itself and happens again on replay;
      // recording it would apply it twice.
      if (!inTick_ && !ended_) events_.push_back({{"in", injection(x)}});
    });
  ui::setPressListener([this](const ui::Press& p) {
    // A press without an object has no path to replay it by.
    if (inTick_ || ended_ || !p.object) return;
    std::string path = pathOf(*p.object);
    switch (p.kind) {
      case ui::Press::Kind::Click: events_.push_back({{"click", path}, {"taken", p.taken}}); break;
      case ui::Press::Kind::Drag: events_.push_back({{"drag", path}, {"value", static_cast<double>(p.value)}}); break;
      case ui::Press::Kind::Type: events_.push_back({{"type", path}, {"text", std::string(p.text)}}); break;
      case ui::Press::Kind::EndEdit: events_.push_back({{"endEdit", path}}); break;
    }
  });
  tap_ = session.transcript().addTap([this](std::string_view kind, std::string_view detail, std::string_view) {
    // The end line's detail becomes how_. From here on the listeners collect nothing more, since
    // they test ended_.
    if (kind == "end" && !ended_) {
      ended_ = true;
      how_ = detail;
      return;
    }
    // Lines written while the session carries out a press are results of that press, which the
    // replay makes again.
    if (inTick_ || ended_ || (session_ && session_->pressing()) || producedByTheRun(kind)) return;
    events_.push_back({{"say", Json::array({std::string(kind), std::string(detail)})}});
  });
}

void Recorder::beforeFrame(Session&, float dt) {
  Json f = {{"dt", static_cast<double>(dt)}, {"in", Json(std::move(events_))}};
  // A moved-from vector has an unspecified value; this makes it empty for the next frame.
  events_.clear();
  out_ << line(f) << "\n";
  ++frames_;
  inTick_ = true;
}

void Recorder::afterFrame(Session&) { inTick_ = false; }

void Recorder::finishing(Session&) {
  // Unhooks first, so no listener adds to events_ while the end line is built.
  detach();
  Json end = {{"end", how_},
              {"closed", closed_},
              {"after", Json(std::move(events_))},
              {"frames", frames_},
              {"digest", digest_.hex()}};
  events_.clear();
  out_ << line(end) << "\n";
  out_.flush();
}

// The three hooks hold this object, so they must come off before it dies. Clearing session_ makes
// a second call, from the destructor after finishing, return at once.
void Recorder::detach() {
  if (!session_) return;
  if (Input* in = session_->engine().system<Input>()) in->setInjectionObserver(nullptr);
  ui::setPressListener(nullptr);
  session_->transcript().removeTap(tap_);
  session_ = nullptr;
}

}  // namespace fl::app
