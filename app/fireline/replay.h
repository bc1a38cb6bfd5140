#pragma once
// Replays: a run written down as it is played (in the window, or by autoplay) so that it can be
// played again headless to the same transcript, turning something seen in play into a test.
//
//   fireline-window --record FILE   fireline autoplay --record FILE   fireline replay FILE
//
// The file is JSON, one object a line:
//   {"fireline replay": 1, "build": ID, "content": DIGEST, "contentDir": "", "recordedBy": "window",
//    "options": [["--seed", "3"], ...], "prefs": [["Coins", "int", 500], ...]}
//   {"dt": 0.0166667, "in": [EVENT, ...]}                                   one line a frame
//   {"end": "quit", "closed": false, "after": [EVENT, ...], "frames": N, "digest": HEX}
// where "build" names the code that played the run (a digest of its sources and of how they were
// compiled), "content" the content folder's files, "options" the run options that decide what a
// run does (never the store's files: a replay plays on a store of its own, preset with the keys
// the run started with), and each frame the input made before its tick, in order:
//   {"in": [op, key, name, mouseButton, frames, value, x, y]}  an injection (platform/input.h)
//   {"click": PATH, "taken": true}  {"drag": PATH, "value": V}  {"type": PATH, "text": T}
//   {"endEdit": PATH}               interface presses, as a player's hand makes them
//   {"say": [KIND, DETAIL]}          a transcript line the player's side wrote (a bot, a scenario)
// The end line holds what came after the last frame, whether the player closed the window and the
// run's digest.
//
// The digest (`replay digest <hex>`, printed after the transcript by the window, by a recording
// autoplay and by replay) covers every transcript line and the stored keys at the end.
//
// `fireline replay` refuses a file that is not a replay, is damaged, or was recorded by another
// build or with other content, saying which (exit 2) before anything runs. A replay that goes
// another way than the recording (a press finds nothing to press, or the digest differs) says so
// and exits 1.
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver.h"
#include "options.h"

namespace fl::app {

inline constexpr int kReplayFormat = 1;

// The identity of this build (generated from the sources, see cmake/build_id.cmake).
const char* buildId();
// A digest of every file under the content folder (names and bytes).
std::string contentDigest(const std::string& contentDir);

// Follows a run and keeps the digest of its transcript and, at its end, of its stored keys.
class RunDigest : public RunObserver {
 public:
  ~RunDigest() override;
  void started(Session& session) override;
  void finishing(Session& session) override;
  // Hex, once the run has finished; empty before.
  const std::string& hex() const { return hex_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
  Transcript* transcript_ = nullptr;
  int tap_ = -1;
  std::string hex_;
};

// Writes a run down as it is played. Add the run's RunDigest as an observer before it.
class Recorder : public RunObserver {
 public:
  // `given`: the run's options as given; `recordedBy`: "window" or "autoplay".
  Recorder(std::string path, std::vector<GivenOption> given, std::string recordedBy, const RunDigest& digest);
  ~Recorder() override;
  // Opens the file. False with the reason.
  bool open(std::string& error);
  // The player closed the window after the last frame (the window quits the engine then).
  void setClosed() { closed_ = true; }

  void started(Session& session) override;
  void beforeFrame(Session& session, float dt) override;
  void afterFrame(Session& session) override;
  void finishing(Session& session) override;

 private:
  void detach();
  std::string path_;
  std::vector<GivenOption> given_;
  std::string recordedBy_;
  const RunDigest& digest_;
  std::ofstream out_;
  Session* session_ = nullptr;
  int tap_ = -1;
  bool inTick_ = false;
  bool ended_ = false;
  bool closed_ = false;
  std::string how_;
  long long frames_ = 0;
  std::vector<Json> events_;  // made since the last frame
};

// The run options --record FILE names (empty: none).
std::string recordPath(const RunOptions& opts);

// What a run given --record adds to its session: the digest and the recorder writing the file.
struct RunRecording {
  RunDigest digest;
  std::unique_ptr<Recorder> recorder;
  // Adds both to the session (before it starts) when the options name a file. False with the
  // reason when the file cannot be written.
  bool attach(Session& session, const std::vector<GivenOption>& given, const char* recordedBy, std::string& error);
  bool active() const { return static_cast<bool>(recorder); }
};

// fireline replay FILE
int runReplayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fl::app
