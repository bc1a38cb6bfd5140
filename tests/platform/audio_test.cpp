// Audio: the sound track, playback timing with pitch and pauses, the listener, mixers, clips.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "runtime_fixture.h"

namespace fl {

// Editor-set audio fields, as game scripts hold them.
class AudioHolder : public Script {
  FL_OBJECT(AudioHolder, Script)
 public:
  AudioClip clip;
  std::vector<AudioClip> clips;
  AudioMixer audioMixer;
};
// The field names here are the JSON keys that MixersAndClipsFromContent writes into its scene
// documents, and they also show up in the error paths it expects, such as /clip/length. Renaming
// one means changing those documents and messages too.
FL_REGISTER(AudioHolder) {
  r.field("clip", &AudioHolder::clip);
  r.field("clips", &AudioHolder::clips);
  r.field("audioMixer", &AudioHolder::audioMixer);
}

namespace {

// Frame step of the fixture tests. The expected positions and frame counts further down are worked
// out from it, so a different step breaks them.
constexpr float kDt = 0.1f;

class Audio : public ::testing::Test {
 protected:
  Engine engine{fixtureOptions()};
  AudioSystem& sys() { return *engine.system<AudioSystem>(); }
  // The component is added before it has a clip, so nothing starts by itself and the sound track
  // is still empty when a test makes its first play call. The reference is good until the object
  // is destroyed.
  AudioSource& source(const std::string& name, AudioClip clip = {"shot", 1.0f}) {
    auto& s = engine.createObject(name).addComponent<AudioSource>();
    s.setClip(std::move(clip));
    return s;
  }
  // Ticks until the source falls silent; returns how many frames it took (-1 if it never did).
  int framesUntilSilent(AudioSource& s, int limit = 1000) {
    // The tick comes before the check, so the result counts the frame in which the sound ended: a
    // 1 s clip at 0.1 s a frame gives 10. A source that was already silent gives 1, not 0.
    for (int i = 1; i <= limit; ++i) {
      engine.tick(kDt);
      if (!s.isPlaying()) return i;
    }
    return -1;
  }
};

// A content folder of its own for the file-based tests.
struct TempContent {
  std::filesystem::path dir;
  TempContent() {
    // The process id keeps test processes that run at the same time apart. Two of these alive in
    // one process would share the folder, and the first to go would delete it for both.
    dir = std::filesystem::temp_directory_path() / ("fl_audio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "audio" / "mixers");
  }
  ~TempContent() { std::filesystem::remove_all(dir); }
  // The stream is a temporary, so the file is closed and flushed when the statement ends and an
  // engine can read it right after. A stream does not create folders, which is why the constructor
  // makes them first.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
  Engine::Options options() const {
    Engine::Options o;
    o.contentDir = dir.string();
    o.loadBuildTable = false;
    return o;
  }
};

// ---------------------------------------------------------------------------------------------
// The sound track

TEST_F(Audio, TrackRecordsEveryKindOfPlay) {
  std::vector<AudioPlay> heard;
  sys().onPlay = [&](const AudioPlay& p) { heard.push_back(p); };
  // At half speed the game clock and the audio clock drift apart, so the checks below can tell
  // which of the two a track entry recorded.
  Time::setTimeScale(0.5f);
  engine.run(1.0, kDt);  // game time 0.5, audio clock 1.0
  auto& gun = source("Gun", {"shot", 0.4f});
  gun.setVolume(0.5f);
  gun.setPitch(1.2f);
  gun.outputGroup = "Sound";
  // No frame runs between here and the checks, so the four calls share this one clock reading.
  const double now = Time::audioTime();

  gun.play();
  // The scale is 1 / 0.5 = 2, and the source volume of 0.5 brings it back to the 1.0 expected in
  // the track.
  gun.playOneShot({"click", 0.1f}, 1 / gun.volume());
  gun.playScheduled(now + 0.25);
  // A delay is recorded as a scheduled play at now + 0.5. It counts on the audio clock, so the
  // halved time scale does not stretch it. Both scheduled plays enter the track at the call,
  // before their start time comes.
  gun.playDelayed(0.5f);

  const auto& track = sys().track();
  ASSERT_EQ(track.size(), 4u);
  EXPECT_EQ(heard.size(), 4u);
  const AudioPlay& play = track[0];
  EXPECT_EQ(play.kind, AudioPlayKind::Play);
  EXPECT_EQ(play.source, "Gun");
  EXPECT_EQ(play.clip, "shot");
  EXPECT_FLOAT_EQ(play.volume, 0.5f);
  EXPECT_FLOAT_EQ(play.pitch, 1.2f);
  EXPECT_EQ(play.outputGroup, "Sound");
  EXPECT_NEAR(play.time, 0.5, 1e-5) << "game time of the call";
  EXPECT_NEAR(play.audioTime, 1.0, 1e-5) << "the audio clock runs on unscaled time";
  EXPECT_EQ(play.frame, engine.time().frameCount);

  EXPECT_EQ(track[1].kind, AudioPlayKind::OneShot);
  EXPECT_EQ(track[1].clip, "click") << "a one-shot names its own clip";
  EXPECT_FLOAT_EQ(track[1].volume, 1.0f) << "source volume times the volume scale";
  EXPECT_EQ(track[2].kind, AudioPlayKind::Scheduled);
  EXPECT_DOUBLE_EQ(track[2].audioTime, now + 0.25);
  EXPECT_EQ(track[3].kind, AudioPlayKind::Scheduled);
  EXPECT_NEAR(track[3].audioTime, now + 0.5, 1e-9);
  EXPECT_STREQ(audioPlayKindName(track[1].kind), "oneShot");

  // A muted source still plays (and says so); a source without a clip plays nothing.
  gun.mute = true;
  gun.play();
  EXPECT_TRUE(sys().track().back().muted);
  auto& empty = source("Empty", {});
  empty.play();
  empty.playOneShot({});
  // Four plays from above and the muted one make five; the two calls on the empty source added
  // nothing.
  EXPECT_EQ(sys().track().size(), 5u);
}

TEST_F(Audio, ADisabledSourceDoesNotPlayAndSwitchingOffSilencesIt) {
  auto& s = source("Music", {"theme", 30});
  s.setEnabled(false);
  LogCapture logs;
  s.play();
  EXPECT_TRUE(sys().track().empty());
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(logs.containsSubstring("AudioSource.play on Music: a disabled source"));

  // The refused play left no entry, so the single one checked below comes from switching the
  // source on.
  s.setEnabled(true);  // plays on awake
  EXPECT_TRUE(s.isPlaying());
  ASSERT_EQ(sys().track().size(), 1u);
  s.gameObject().setActive(false);
  EXPECT_FALSE(s.isPlaying()) << "hiding the object stops it";
  // Cleared while the object is hidden: otherwise showing it again could start a fresh play, and
  // the check could not tell that the old one stays stopped.
  s.playOnAwake = false;
  s.gameObject().setActive(true);
  EXPECT_FALSE(s.isPlaying());

  s.play();
  s.setClip({"other", 2});
  EXPECT_FALSE(s.isPlaying()) << "a new clip stops the old one";
}

// ---------------------------------------------------------------------------------------------
// Timing

TEST_F(Audio, IsPlayingForTheClipLengthOverPitch) {
  struct Case {
    float pitch;
    bool loop;
    int frames;  // 0.1 s frames until silent, for a 1 s clip
  };
  // Frames are length / |pitch| / 0.1: pitch 2 gives 0.5 s or 5 frames, 0.5 gives 2 s or 20, and
  // -1 lasts as long as 1. The looping case expects -1, the helper's answer when the limit runs
  // out.
  const Case cases[] = {{1, false, 10}, {2, false, 5}, {0.5f, false, 20}, {-1, false, 10}, {1, true, -1}};
  Time::setTimeScale(0.25f);  // sounds do not slow down with the time scale
  for (const auto& c : cases) {
    auto& s = source("S");
    s.setPitch(c.pitch);
    s.loop = c.loop;
    s.play();
    // The limit of 100 frames is well above the longest finite case, 20, and it is what ends the
    // looping case.
    EXPECT_EQ(framesUntilSilent(s, 100), c.frames) << "pitch " << c.pitch << (c.loop ? " looping" : "");
    engine.destroy(s.gameObject());
  }
  // One-shots keep a source playing until they end, whatever the main clip does.
  auto& s = source("Shots", {"long", 5});
  // The main clip was not started, so the playing state comes from the one-shot alone. It still
  // sounds at 0.2 s and is over at 0.3 s, hence three frames.
  s.playOneShot({"short", 0.25f});
  EXPECT_TRUE(s.isPlaying());
  EXPECT_EQ(framesUntilSilent(s), 3);
  EXPECT_FLOAT_EQ(s.time(), 0.0f) << "a one-shot does not move the source's own position";
}

TEST_F(Audio, PauseKeepsThePositionAndStopResetsIt) {
  auto& s = source("S", {"loop", 2});
  s.play();
  engine.run(0.3, kDt);
  EXPECT_NEAR(s.time(), 0.3f, 1e-5f);
  s.pause();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(s.isPaused());
  engine.run(1.0, kDt);
  EXPECT_NEAR(s.time(), 0.3f, 1e-5f);
  s.unPause();
  EXPECT_TRUE(s.isPlaying());
  // Playback goes on from the held 0.3 s and reaches 0.5 s. Had the paused second counted, the
  // position would be 1.5 s.
  engine.run(0.2, kDt);
  EXPECT_NEAR(s.time(), 0.5f, 1e-5f);
  s.stop();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_FLOAT_EQ(s.time(), 0.0f);
  s.unPause();
  EXPECT_FALSE(s.isPlaying()) << "nothing to resume after a stop";
}

TEST_F(Audio, ScheduledPlayStartsOnTheAudioClock) {
  auto& s = source("Auto", {"shot", 0.2f});
  // The start lies between two frames on purpose. After four frames the clock is at 0.4 s and the
  // position must be 0.05 s, so the part of the frame before the start is not counted.
  const double start = Time::audioTime() + 0.35;
  s.playScheduled(start);
  EXPECT_TRUE(s.isPlaying()) << "a scheduled source counts as playing";
  engine.run(0.3, kDt);
  EXPECT_FLOAT_EQ(s.time(), 0.0f) << "not started yet";
  engine.tick(kDt);  // the clock passes the start by 0.05 s
  EXPECT_NEAR(s.time(), 0.05f, 1e-5f);
  // Now 0.15 s into a 0.2 s clip, so it still plays; the next frame brings it to 0.25 s.
  engine.tick(kDt);
  EXPECT_TRUE(s.isPlaying());
  engine.tick(kDt);
  EXPECT_FALSE(s.isPlaying()) << "0.25 s after the start a 0.2 s clip is over";

  // A later call replaces a pending one.
  s.playScheduled(Time::audioTime() + 10);
  // If the first call still held, the start would be 10 s away and the position would stay at 0
  // after the tick.
  s.playScheduled(Time::audioTime() + 0.05);
  engine.tick(kDt);
  EXPECT_GT(s.time(), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The listener and mixers

TEST_F(Audio, ListenerPauseHoldsSourcesThatDoNotIgnoreIt) {
  engine.createObject("Ears").addComponent<AudioListener>();
  auto& music = source("Music", {"theme", 10});
  auto& menu = source("MenuClick", {"click", 10});
  menu.ignoreListenerPause = true;
  music.play();
  menu.play();
  // No frame has run since the two play calls, so both sources are held or let go from position 0.
  AudioListener::setPaused(true);
  engine.run(0.5, kDt);
  EXPECT_FLOAT_EQ(music.time(), 0.0f);
  EXPECT_TRUE(music.isPlaying()) << "held by the listener, not paused itself";
  EXPECT_NEAR(menu.time(), 0.5f, 1e-5f);
  AudioListener::setPaused(false);
  EXPECT_FALSE(AudioListener::paused());
  // The 0.5 s spent on hold is not made up: the music starts moving now and reaches 0.2 s.
  engine.run(0.2, kDt);
  EXPECT_NEAR(music.time(), 0.2f, 1e-5f);

  music.setVolume(0.8f);
  AudioListener::setVolume(0.5f);
  // Source volume times listener volume: 0.8 * 0.5 = 0.4. The menu source below skips the listener
  // factor and stays at 1.
  EXPECT_FLOAT_EQ(music.audibleVolume(), 0.4f);
  menu.ignoreListenerVolume = true;
  EXPECT_FLOAT_EQ(menu.audibleVolume(), 1.0f);
  music.mute = true;
  EXPECT_FLOAT_EQ(music.audibleVolume(), 0.0f);
  AudioListener::setVolume(7);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f) << "clamped";
  // NaN compares false with everything, so a plain range check can let it through. The volume has
  // to remain the 1.0 left by the call before.
  AudioListener::setVolume(NAN);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
}

TEST_F(Audio, MixerExposedParameters) {
  AudioMixer m = AudioMixer::create("Main");
  ASSERT_TRUE(m.addGroup("Music"));
  // The parent "Master" was not added by hand; a new mixer already has it. A parent that does not
  // exist makes the call fail, as the next line shows.
  ASSERT_TRUE(m.addGroup("Sfx", "Master", -6));
  EXPECT_FALSE(m.addGroup("Lost", "NoParent"));
  ASSERT_TRUE(m.addExposed("MusicExpose", 0, "Music"));
  ASSERT_TRUE(m.addExposed("SfxExpose", 1));

  // 42 is a marker: it shows that a successful read really wrote the 0, and later that a failed
  // read wrote nothing.
  float v = 42;
  EXPECT_TRUE(m.getFloat("MusicExpose", v));
  EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_TRUE(m.setFloat("MusicExpose", -20));
  EXPECT_TRUE(m.getFloat("MusicExpose", v));
  EXPECT_FLOAT_EQ(v, -20.0f);
  // Gain is 10^(dB / 20), so -20 dB gives 10^-1 = 0.1.
  EXPECT_NEAR(m.groupGain("Music"), 0.1f, 1e-5f) << "-20 dB";
  EXPECT_FALSE(m.setFloat("Volume", 1)) << "not exposed";
  v = 42;
  EXPECT_FALSE(m.getFloat("Volume", v));
  EXPECT_FLOAT_EQ(v, 42.0f) << "an unknown name leaves the value alone";
  EXPECT_FALSE(m.setFloat("SfxExpose", NAN));
  // Clearing returns the parameter to the default given to addExposed, 0 dB, which is a gain of 1.
  EXPECT_TRUE(m.clearFloat("MusicExpose"));
  EXPECT_FLOAT_EQ(m.groupGain("Music"), 1.0f);
  // The bare formula would give 0.0001 here, which the check would reject: -80 dB has to come out
  // as exactly 0.
  m.setFloat("MusicExpose", -80);
  EXPECT_FLOAT_EQ(m.groupGain("Music"), 0.0f) << "-80 dB is silence";
  EXPECT_NEAR(m.groupGain("Sfx"), 0.501187f, 1e-5f);

  // Copies of the handle are the same mixer; sources reach it through their output group.
  sys().addMixer(m);
  AudioMixer again = sys().mixer("Main");
  again.setFloat("MusicExpose", -20);
  m.getFloat("MusicExpose", v);
  EXPECT_FLOAT_EQ(v, -20.0f);
  auto& music = source("Music");
  music.outputGroup = "Music";
  EXPECT_NEAR(music.audibleVolume(), 0.1f, 1e-5f);
  // A group can be named alone or with its mixer in front. The source volume is 1, so the audible
  // volume is the group's gain; a group that is not found leaves it at 1.
  music.outputGroup = "Main/Sfx";
  EXPECT_NEAR(music.audibleVolume(), 0.501187f, 1e-5f);
  music.outputGroup = "Nowhere";
  EXPECT_FLOAT_EQ(music.audibleVolume(), 1.0f);
}

TEST(AudioFiles, MixersAndClipsFromContent) {
  TempContent c;
  c.write("audio/clips.json", R"({"clips": {"shot": 0.4, "theme": 95.5}})");
  c.write("audio/mixers/Main.json", R"({
    "groups": [{"name": "Master", "volume": -3}, {"name": "Music"}, {"name": "Menu", "parent": "Music"}],
    "exposed": [{"name": "MusicExpose", "default": -10, "group": "Music"}, {"name": "SoundExpose"}]})");
  // This mixer names a parent it does not define. The first load below still succeeds with the
  // file in the folder, as the error comes up when a field refers to it.
  c.write("audio/mixers/Bad.json", R"({"groups": [{"name": "Menu", "parent": "Music"}]})");
  // Declared after the content folder, so the engine is destroyed first and the folder outlasts
  // it.
  Engine e(c.options());
  // The clips cover each accepted form: a bare name, with its length looked up in clips.json, an
  // object with its own length, and an object without one, which falls back to the table. Volume 3
  // and pitch -9 are out of range on purpose.
  Json doc = Json::parse(R"({"objects": [
    {"name": "A", "components": [{"type": "AudioHolder", "clip": "shot", "audioMixer": "Main",
      "clips": ["theme", "unlisted", {"name": "own", "length": 2.5}, {"name": "shot"}]}]},
    {"name": "B", "components": [{"type": "AudioHolder", "audioMixer": "Main"},
      {"type": "AudioSource", "clip": "theme", "volume": 3, "pitch": -9, "playOnAwake": false}]}]})");
  LoadResult r = e.scenes().loadDocumentNow("menu.json", doc);
  ASSERT_TRUE(r.ok) << r.error;
  auto* a = e.find("A")->getComponent<AudioHolder>();
  EXPECT_EQ(a->clip, AudioClip("shot", 0.4f));
  ASSERT_EQ(a->clips.size(), 4u);
  EXPECT_FLOAT_EQ(a->clips[0].length, 95.5f);
  EXPECT_FLOAT_EQ(a->clips[1].length, 1.0f) << "not listed: the default length";
  EXPECT_FLOAT_EQ(a->clips[2].length, 2.5f);
  EXPECT_FLOAT_EQ(a->clips[3].length, 0.4f);
  auto* b = e.find("B")->getComponent<AudioHolder>();
  EXPECT_TRUE(a->audioMixer == b->audioMixer) << "one mixer for the engine";
  float v = 0;
  EXPECT_TRUE(a->audioMixer.getFloat("MusicExpose", v));
  EXPECT_FLOAT_EQ(v, -10.0f);
  // Menu has 0 dB of its own, Music adds its exposed default of -10 and Master -3, which makes -13
  // dB. Music names no parent in the file, yet Master counts.
  EXPECT_NEAR(a->audioMixer.groupGain("Menu"), std::pow(10.0f, -13.0f / 20.0f), 1e-5f) << "parents count";
  auto* src = e.find("B")->getComponent<AudioSource>();
  EXPECT_FLOAT_EQ(src->volume(), 1.0f) << "clamped on load";
  EXPECT_FLOAT_EQ(src->pitch(), -3.0f);
  EXPECT_FALSE(src->isPlaying());

  struct Case {
    const char* component;
    const char* message;
  };
  // Each text becomes the sole component of the sole object in a document, which is why the
  // expected paths start at /objects/0/components/0. Messages are matched as substrings, so they
  // may be cut short.
  const Case cases[] = {
      {R"({"type": "AudioHolder", "audioMixer": "Bad"})",
       "Bad.json: /groups/0/parent: expected the name of a group listed earlier (no group \"Music\")"},
      {R"({"type": "AudioHolder", "audioMixer": "None"})", "cannot be read (no mixer \"None\")"},
      {R"({"type": "AudioHolder", "audioMixer": "../Main"})", "is not a plain file name"},
      {R"({"type": "AudioHolder", "clip": {"name": "x", "length": -1}})",
       "clip.json: /objects/0/components/0/clip/length: expected a length of 0 seconds or more"},
      {R"({"type": "AudioHolder", "clip": {"nam": "x"}})", "/clip/nam: expected one of the keys"},
      {R"({"type": "AudioHolder", "clips": [5]})", "/clips/0: expected a clip name or"},
  };
  for (const auto& k : cases) {
    Json bad = Json::parse(std::string(R"({"objects": [{"name": "X", "components": [)") + k.component + "]}]}");
    LogCapture quiet;
    LoadResult br = e.scenes().loadDocumentNow("clip.json", bad);
    EXPECT_FALSE(br.ok) << k.component;
    EXPECT_NE(br.error.find(k.message), std::string::npos) << br.error;
  }
}

// ---------------------------------------------------------------------------------------------
// Sounds at a point

TEST_F(Audio, PlayClipAtPointMakesAnObjectThatGoesWhenTheClipIsOver) {
  AudioSource* s = AudioSource::playClipAtPoint({"blast", 0.5f}, {1, 2, 3}, 0.7f);
  ASSERT_NE(s, nullptr);
  // The reference turns false once the object is destroyed, so it can be asked after the clip
  // ends. The raw pointer s must not be used from then on.
  Ref<SceneObject> obj(&s->gameObject());
  EXPECT_EQ(obj->transform().position(), Vec3(1, 2, 3));
  ASSERT_EQ(sys().track().size(), 1u);
  const AudioPlay& p = sys().track()[0];
  EXPECT_EQ(p.source, "One shot audio");
  EXPECT_EQ(p.clip, "blast");
  EXPECT_FLOAT_EQ(p.volume, 0.7f);
  EXPECT_FLOAT_EQ(p.spatialBlend, 1.0f) << "a positional sound";
  engine.run(0.4, kDt);
  EXPECT_TRUE(obj);
  EXPECT_TRUE(s->isPlaying());
  engine.run(0.2, kDt);
  EXPECT_FALSE(obj) << "destroyed after the clip";

  // In slow motion the sound still lasts its real length, and so does its object.
  Time::setTimeScale(0.5f);
  AudioSource::PointOptions o;
  o.pitch = 2;  // twice as fast: 0.25 s of sound
  AudioSource* fast = AudioSource::playClipAtPoint({"blast", 0.5f}, {0, 0, 0}, o);
  Ref<SceneObject> fastObj(&fast->gameObject());
  engine.run(0.2, kDt);
  EXPECT_TRUE(fastObj);
  // By now 0.4 s of real time have passed but 0.2 s of game time. A lifetime counted in game time
  // would leave the object standing, as the sound lasts 0.5 / 2 = 0.25 s.
  engine.run(0.2, kDt);
  EXPECT_FALSE(fastObj);
  EXPECT_EQ(AudioSource::playClipAtPoint({}, {0, 0, 0}), nullptr) << "no clip, no object";
}

}  // namespace
}  // namespace fl
