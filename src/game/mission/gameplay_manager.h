#pragma once
// The score-attack controller: one level of `levelsParent` is shown, and the player works against
// the level timer and the loaded bullets towards the target count. Reaching the target ends the
// level in the victory panel with a score, a time bonus and stars; the timer reaching 1 s or an
// empty magazine ends it in the failure panel. Levels come in four series (0-14, 15-29, 30-44,
// 45 on), each with its own surroundings and skip pop-up; the last level of a series returns to
// the main menu. The flow keeps keys of its own ("LeveltoLoad", "TotalCashEarned", ...) that
// nothing else reads.
//
// The ammunition is read each frame through `playerAmmo`: by default the magazine and the
// reserve of the weapon the player holds (the player controller's inventory). While the player
// holds no weapon (none in the scene, or before the first one is raised) nothing can run dry, and
// only the timer can fail a level.
//
// What raises `acheived` and sets `currentTarget` is the level's business (score-attack targets
// call AddingScoreEffect and count themselves); with both at 0 a level is complete on its first
// frame. Paused play runs at a time scale of 0.001, so sequences and tweens crawl instead of
// standing still.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

enum class Game { LevelWise = 0, Endless = 1 };
template <>
struct EnumNames<Game> {
  static constexpr std::array<const char*, 2> names{"LevelWise", "Endless"};
};

class GameplayManager : public Script {
  FL_OBJECT(GameplayManager, Script)
 public:
  static Ref<GameplayManager> _instance;
  static inline bool fromGP = false;
  static inline int lastLevelOfMode = 0;  // 1 when the last level played closed a series

  // The player weapon's bullets: loaded in the magazine and in reserve.
  struct Ammo {
    float loaded = 0;
    float reserve = 0;
  };
  static std::optional<Ammo> heldWeaponAmmo();
  static inline std::function<std::optional<Ammo>()> playerAmmo = heldWeaponAmmo;

  static constexpr float PausedTimeScale = 0.001f;
  static constexpr float MusicVolume = 0.6f;
  static constexpr int SeriesLength = 15;  // the series start at 0, 15, 30 and 45
  static constexpr const char* MenuScene = "MainMenu";
  static constexpr double VictoryDelay = 2.5, CompletedPanelDelay = 3.0, NextLevelDelay = 2.0;
  static constexpr double VictorySoundLife = 6.0;
  static constexpr double FailedVolumeDelay = 1.5;
  static constexpr double ScoreTextLife = 1.2;
  static constexpr double HomeDelay = 0.5;

  // ---- editor-set
  Ref<SceneObject> gameMusic;     // carries the music's audio source
  Ref<SceneObject> victorySound;  // copied at the controller when the level is won
  std::vector<Ref<SceneObject>> objectToSelect;
  Ref<SceneObject> objectToSelectParent;
  Ref<SceneObject> selectedObj;  // moved on respawn
  Ref<SceneObject> gameplayButtons, levelPausedPanel, levelFailedPanel, levelCompletedPanel, objectivePanel;
  Ref<Text> objectivePanelText;
  Ref<SceneObject> victoryPanel, loadingPanel;
  Ref<SceneObject> RespawnGO;
  Ref<Image> respawnCounterImage;
  Ref<SceneObject> RateUsPopUP;
  Ref<SceneObject> beachPopUp, pubPopUp, forestPopUp, roomPopUp;
  float levelTimer = 90;  // seconds left
  Ref<Text> levelTimerText;
  float timerLoading = 4;
  float ammo = 0, ammoleft = 0;
  Ref<Text> ammoUI;
  int totalCheckPoints = 0, minCheckPoints = 0, eloppedDino = 0;
  Game gameType = Game::LevelWise;
  float panelActivationDelay = 1;
  std::vector<Ref<SceneObject>> Modes;  // 0 "Beach", 1 "PUB", 2 "Forest", 3 "Room"
  Ref<SceneObject> levelsParent;
  Ref<Text> levelBonus, timeBonus, totalScore, bottlesScore, target, totalXps;
  std::vector<Ref<Image>> stars;
  Ref<Transform> spawn_point;
  std::vector<Ref<SceneObject>> checkpoints;
  Ref<Image> timerImg;
  Ref<Text> animatedScore;   // template of the floating score text
  Ref<Transform> scoreAnchor;
  float stuckTimer = 3;
  bool callStucktimer = true;

  // ---- run state
  std::vector<Ref<SceneObject>> levels;  // built on the first frame
  int currentLevel = 0;
  Ref<SceneObject> LM_GO;
  bool level_fail = false;
  float timer = 0;  // seconds played
  bool levelComplete = false, levelFailed = false;
  bool timerStart = false;
  int acheived = 0;
  int currentTarget = 0;
  int levelFrequency = 0;

  void onFirstFrame() override;
  void onFrame() override;
  void onDestroy() override;

  // ---- buttons
  void _ObjectiveOK();
  void _PauseBtn();
  void _ResumeBtn();
  void _HomeBtn();
  void _RestartBtn();
  void _NextBtn();
  void _SkipLevelsBtn();
  void Respawn();
  void QuickRespawn();
  void RespawnBtn() {}

  // ---- scene events
  void LevelStatus(int status);  // non-zero: completion, 0: failure
  void AddingScoreEffect(float score);
  void checkpointActive(int index);
  void lvlcomplete();
  void StarsCounter();
  void LevelFailedScoreCounter();
  void LevelFailedPrefs();  // the failure store step
  void SoundSettings();

  // ---- sequences
  Sequence LevelCompleted();
  Sequence LevelFailed();
  Sequence MainMenuLoadingDelay();

  // The series of a level (0..3) and whether it is the last of its series.
  static int seriesOf(int level);
  static bool closesSeries(int level) { return level == 14 || level == 29 || level == 44; }
  // "m:ss" from seconds left, whole seconds.
  static std::string timerText(float secondsLeft);
  // The level to focus in a menu after Next.
  static int focusAfter(int level);
  // Stars for seconds left: 3 above 50, 2 above 25, else 1.
  static int starsFor(float secondsLeft);

  // Result values.
  int levelBonusText() const { return levelBonusText_; }
  int timeBonusText() const { return timeBonusText_; }
  int totalScoreText() const { return totalScoreText_; }
  int totalXpText() const { return totalXpText_; }
  int totalStars() const { return totalStars_; }
  int bottlesScoreText() const { return bottlesScoreText_; }
  bool done() const { return done_; }
  bool isObjectiveDone() const { return isObjectiveDone_; }

 private:
  void ScoreCalculations();
  void storeResult(bool completed);
  void showResults();
  void refreshTarget();
  void setMusicVolume(float v);
  void applyMusicSetting();
  void _LoadingNextLevel();

  int levelBonusText_ = 0, timeBonusText_ = 0, totalScoreText_ = 0, totalXpText_ = 0, targetText_ = 0;
  int totalStars_ = 0, bottlesScoreText_ = 0;
  bool done_ = false;
  int failedTrigger_ = 0;
  bool isObjectiveDone_ = false;
};

}  // namespace fl
