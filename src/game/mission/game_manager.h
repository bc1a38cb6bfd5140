#pragma once
// The mission controller of the mission scene. Its campaign side is spread over this folder by
// concern:
//   game_manager.cpp          fields, set-up on creation and on the first frame, the frame step
//   game_manager_play.cpp     kills and head shots, the counters, auto fire, the starting weapon
//   game_manager_flow.cpp     a win (keys, coins, result panel, double payout), Next, Retry,
//                             skip level, and the two failures (time-out, death)
//   game_manager_rewards.cpp  the reward track shown after a Snow or Market win
//   game_manager_clock.cpp    the clock, pause, resume, home, the sliders, the ad-loading overlay
//   mission_hooks.cpp         what the mission installs in the kit: the kill hook, the death hook
//                             and the first-weapon rule
// The team-match side and the Classic intro's methods live with their own subsystems.
//
// Campaigns: neither `selectedMode` nor `marketMode` is the Classic campaign, whose levels are
// already in the scene (one start position and one level object each); Snow (`selectedMode`) and
// Market (`marketMode`) levels are templates copied into the scene on the first frame.
//
// Class-wide flags survive scene loads and carry what the player did with a won mission back to
// the menu: `isNext` (Next was pressed; the menu opens its weapon store), `isSnowMode` and
// `isMarketMode` (the campaign of that mission) and `tdmModes` (a team match was left for the
// arena choice).
//
// Stored indices out of range (a level number read from a damaged store, a level list shorter
// than the campaign) leave the set-up of that level undone instead of reading past the lists:
// the mission then has no level content and its clock never runs out.
#include <functional>
#include <string>
#include <vector>

#include "game/feedback/badges.h"
#include "game/feedback/snapshot_mode.h"
#include "game/menu/weapon_manager.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
#include "game/teammatch/arena_markers.h"
#include "game/teammatch/match_score.h"
#include "packages/tacticalai/soldier_gun.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl {

class SmoothMouseLook;
class MovementController;
class InputState;
class AgentDestination;
class LevelManager;

class GameManager : public Script, public MissionKillCounter, public MatchScore, public TeamMatchHost {
  FL_OBJECT(GameManager, Script)
 public:
  static Ref<GameManager> instance;
  // Class-wide: read by the menu after the mission scene is gone.
  static inline bool isNext = false;
  static inline bool isSnowMode = false;
  static inline bool isMarketMode = false;
  static inline bool tdmModes = false;
  static void clearReturnFlags() { isNext = isSnowMode = isMarketMode = tdmModes = false; }
  // The team match's start sequence, run once on the first frame of a team match (installed by
  // the team-match subsystem).
  static inline std::function<void(GameManager&)> teamMatchStart;

  static constexpr int LevelsPerCampaign = 20;
  static constexpr int LastLevel = 19;
  static constexpr int NoWalkSnowLevel = 16;
  static constexpr float WonClassicTime = 60;       // s put on a won Classic clock
  static constexpr double CongratsDelay = 2.0, CongratsEffectDelay = 2.5, ClassicResultDelay = 5.5;
  static constexpr double RewardTrackDelay = 5.0;
  static constexpr double SceneLoadDelay = 2.0;     // s of loading screen after Next
  static constexpr double FailedPanelDelay = 3.0;   // s from the death to the failed panel
  static constexpr int KillPoints = 100;
  static constexpr int HeadShotPoints = 300;
  static constexpr int TeamMatchFirstWeapon = 5;
  static constexpr int ClassicSidearmWeapon = 6;    // Classic levels 2 and 7 start with it
  static constexpr int AircraftWeapon = 8;
  static constexpr int StoreToKitWeapon = 3;        // store index + 3 is the kit's weapon number
  static constexpr float AircraftRadar = 300;
  static constexpr int ReloadBlinkBullets = 10;

  // ---- campaign and levels
  Ref<SmoothMouseLook> mouseLook;
  Ref<SceneObject> levelController;  // not used
  std::vector<Ref<SceneObject>> levels;  // Classic: the object holding each level's LevelManager
  std::vector<Template> snowLevels, marketLevels;
  int currentLevel = 0, snowCurrentLevel = 0, marketCurrentLevel = 0;
  std::vector<int> selectedWeapon_LevelWise, snowLevel_weapons, marketLevel_weapons;  // not used
  bool selectedMode = false;  // the Snow campaign
  bool marketMode = false;    // the Market campaign
  std::vector<Ref<Transform>> startPos, snowStartPos, marketStartPos;
  Ref<SceneObject> playerPos;
  Ref<SceneObject> deadBody, tdm_deadBody;
  Ref<SceneObject> fpsCamera, tdm_fpsCam;

  // ---- counters and HUD
  int killedEnemies = 0;
  int enemyCounter = 0;  // not used
  Ref<Text> killedEnemiesText;
  Ref<SceneObject> pausePanel;
  Ref<SceneObject> fireButton, fireButtonLeft;
  Ref<SceneObject> gameControls;
  Ref<SceneObject> failedPanel;
  Ref<SceneObject> hudNavPanel;
  Ref<SceneObject> walkControls;
  Ref<SceneObject> LoadingScreen;
  Ref<SceneObject> headShotImage;  // the head-shot banner
  Ref<SceneObject> killerBadge;
  Ref<SceneObject> levelCompletePanel;
  Ref<SceneObject> congratsPanel, congratsEffect;
  Ref<SceneObject> useBtn;
  Ref<Toggle> autoShoot;
  bool autoFire = false;  // fire while the crosshair rests on a target
  Ref<SceneObject> reloadBtn;
  Ref<SceneObject> autoFireBtn;  // not used
  int gunToSelect = 0;           // not used
  int xP = 0;
  int headShotXP = 0;
  int levelCompleteXp = 300;
  Ref<Text> xpText1, headShotXpText;  // not used
  Ref<Text> totalScoresText, killedText, levelCompleteXpText;
  Ref<Text> timeText;
  int totalScores = 0;
  int startPoint = 0;  // not used
  bool isLerp = false;
  int _headShotCounter = 0;
  Ref<Text> headShottext, headshotTextpanel;
  Ref<SceneObject> missionCompleteAudio, levelCompleteSound, levelFailedSound, gamePlaySound, triggerSound,
      comingChopper, pickupSound;
  bool isAlive = false;
  Ref<Slider> soundSlider, musicSlider, sensitivitySlider;
  AudioMixer audioMixer;  // takes the sound and music levels
  Ref<SceneObject> uiObject;
  Ref<SceneObject> camObj;  // not used
  Ref<SceneObject> kitUI;
  Ref<SceneObject> cutScene, newCutScene;
  Ref<Camera> mainCamera;
  Ref<SceneObject> skipButton, nextBtn, homeBtn;
  bool cutSceneOn = false;
  bool isComplete = false;  // not used
  bool isTimeRunning = false;
  bool checkHeli = false;
  bool isHeliOn = false;
  float mouseSensitivity = 4;
  Ref<AgentDestination> _agentDestination;
  Ref<MovementController> fpsWalkerComponenet;
  Ref<InputState> inputComponenet;
  Ref<SmoothMouseLook> smoothMouseLook;
  std::vector<Ref<SceneObject>> _indicators;
  bool isToCall = false;
  Ref<SceneObject> targetPanel;
  Ref<SceneObject> airCraftControls;
  Ref<SceneObject> adLoadingPanel;
  Ref<SceneObject> snowModeEnv, MarketEnv;

  // ---- team match (kept here as data; the match's own code reads them)
  // (the counters playerScore .. weaponChanged and status come from MatchScore)
  std::vector<int> tdmWeaponSelected;
  Template vfxEffects;
  Ref<Text> playerKillsText, enemyScoreText, playerScoreText;
  Ref<SceneObject> halfTimeSound, blueTeamUnStopSound, blueTeamGonnaWinSound;
  Ref<SceneObject> victoryGO, defeatGO, gameResults;
  Ref<Text> victory_blueScoreText, victory_redScoreText, defeat_blueScoreText, defeat_redScoreText,
      finalBlue_teamScore, finalRed_teamScore;
  Ref<SceneObject> blueTeamVictorySound, youLostMatchSound;
  Ref<SceneObject> agents, tdmFpsUI, touchPanel, radarObj, victoryAnimationObj;
  // The match start, arenas and the rest of the team-match side: game_manager_teammatch.cpp.
  std::vector<Ref<SceneObject>> tdmPositions, tdmUrbanpos, tdmParkPos, tdmHangerPos, tdmWinterPos;
  std::vector<Ref<SceneObject>> poolPositions, urbanPositions, parkPositions, hangerTdmPositions, winterTdmPositions;
  std::vector<Template> newAgents;
  std::vector<Ref<SceneObject>> tdmCutScenePositions;
  Ref<SceneObject> MainPlayer, startTDM, waitingPanel, countDownAnim, pausePanelTDM;
  Ref<SceneObject> bgMusicUI, startGameSound, startpart2, secSound5, matchMakingSound, matchmaking2, countDownSound,
      LetsGOSound;
  Ref<SceneObject> headShotBadge, headShotSound;
  // Not one of the mission controller's own: the team-match scene's badge panel, which every
  // second kill of the player shows (a kill streak, with the head-shot badge for a head shot).
  Ref<Badges> badgePanel;
  Ref<Text> playerKillStreakText;
  std::vector<int> red_player_deaths, blue_player_deaths;
  std::vector<Ref<SoldierGun>> gunScript;      // run-time
  Ref<SnapshotMode> snapshotMode;              // run-time
  std::vector<Ref<soldieroff>> disableAgents;  // run-time
  static void registerTeamMatch(Registrar<GameManager>& r);
  void teamMatchCreated();
  Sequence GameStart();
  void RandomMap();
  void PoolMap();
  void UrbanMap();
  void ParkMap();
  void HangerMap();
  void SnowMap();
  void PlayerPositionforTDM();
  void PlayerPositionforTDMUrban();
  void PlayerPositionforTDMPark();
  void PlayerPositionforTDMHanger();
  void PlayerPositionforTDMWinter();
  void OnPauseBtnTDM();
  void OnResumeBtn();
  void OnRematch();
  void TDMModes();
  void UpdateTDMScoreCounter() override;
  void LevelStatusCheck();
  void OnCompletion();
  // TeamMatchHost
  MatchScore& matchScore() override { return *this; }
  SceneObject* killerBadgeObject() override { return killerBadge.get(); }
  SceneObject* headShotBadgeObject() override { return headShotBadge.get(); }
  SceneObject* headShotSoundObject() override { return headShotSound.get(); }
  Badges* killBadgePanel() override { return badgePanel.get(); }
  const Template* killEffect() override { return &vfxEffects; }
  void countSoldierDeath(bool enemy, int soldierIndex) override;
  const std::vector<int>& weaponSlots() override { return tdmWeaponSelected; }
  void placePlayerInArena() override;

  // ---- reward track
  Ref<SceneObject> levelRewardPanel;
  std::vector<int> levelReward;  // wins needed per step
  std::vector<Ref<SceneObject>> levelRewardImages;
  std::vector<WeaponManager> _weaponManager;  // store weapons in store order
  int reward = 0;
  int levelRewardIndex = 0;
  Ref<Image> fillReward, targetFillReward;
  float currentFilledValue = 0, newValue = 0, targetFilledValue = 0, currentLerpValue = 0, targetLerpValue = 0,
        maxTargetValue = 0;
  bool isStartFilled = false;
  Ref<SceneObject> RewardNextButton, finalRewardNxtBtn;
  std::vector<Ref<SceneObject>> finalRewardDisplay, finalRewardText;
  Ref<SceneObject> finalLevelDispaly;
  Ref<Text> rewardText, targetText, targetCompleteText;
  Ref<Text> levelText;  // the level caption
  bool lookAtChop = false;  // not used
  int gunIndex = 0;
  float lerpSpeed = 300;

  // ---- lifecycle
  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  // ---- play (game_manager_play.cpp)
  void KilledEnemies();
  void CallEnemies() override;
  void EnemyKilledUI() override;
  void addKill(int points, int kills) override;
  void AutoFire();
  void CallGamePlayInit() {}
  // Begin play: the controls, the music and the clock.
  void beginPlay();
  // The campaign of this mission and its level number.
  Campaign campaign() const;
  int levelNumber() const;
  LevelManager* levelManager() const;

  // ---- end of a mission (game_manager_flow.cpp)
  void LevelCompletePrefernces();
  void CongratsPanel();
  void CongratsEffects();
  void CompletePanel();
  void LevelCompleteScore();
  void OnClickAD();
  void doublescore();
  void OnNextButon();
  void SceneToLoad1();
  void OnReloadBtn();
  void OnSkipLevelBtn();
  void RewardSkipLevel();
  void LevelTimeOut();  // the clock's failure
  void PlayerDied();    // the death hook
  void GameFailed();

  // ---- reward track (game_manager_rewards.cpp)
  void loadRewardTrack();
  Sequence LevelCompleteReward();
  void RewardNextBtn();
  void FinalReward();
  void SetGunPrefs();
  void ShowNextBtn();
  void OnFinalNextBtn();
  void LerpFunction() { isLerp = true; }

  // ---- clock, pause and settings (game_manager_clock.cpp)
  void GameTimeSystem();
  void CountDown(float timeToDisplay);
  void OnPauseBtn();
  void OnResume();
  void OnHomeBtn();
  void AudioPause();
  void SetTimeScale();
  void ChangeSensitivity();
  void ResetSensitivity();
  void SetMusic(float musicValue);
  void SetSound(float soundValue);
  void AdLoadingPanel(int alpha);
  // The stored sound and music levels into the mixer.
  void applyAudioLevels();

  // The text the clock shows for this many seconds left ("mm:ss", one second ahead).
  static std::string clockText(float secondsLeft);

  // ---- cutscenes (game_manager_cutscene.cpp): the Classic intro's skip and end, the helicopter
  // and drone cutscenes and looks that level events call
  void OnSkipClick();
  void parentObj();
  void Level5HeliCutScene();
  Sequence DisableLevel5HeliCutScene();
  void Level9HeliCutScene();
  Sequence DisableLevel9HeliCutScene();
  void EnableDroneCutSceneLevel7();
  Sequence DisableDroneCutSceneLevel7();
  void EnableDroneCutSceneLvl9();
  Sequence DisableDroneCutSceneLvl9();
  void EnableDroneCutSceneLvl6();
  Sequence DisableDroneCutSceneLvl6();
  void EnableDroneCutSceneL10();
  Sequence DisableDroneCutSceneL10();
  void EnableDroneCutSceneLevel10();
  Sequence DisableDroneCutSceneLevel10();
  void EnableDroneLookLvl9();
  void EnableDroneLookLvl7a();
  // Their entries in the class's registration block.
  static void registerCutsceneMethods(Registrar<GameManager>& r);

  bool completedSnowOrMarket() const { return iscompleteClassic; }
  bool timedOut() const { return isfailedClassic; }

 private:
  void setUpClassic();
  void setUpSnowOrMarket(bool snow);
  void aircraftRule(int stored);
  void lastLevelRule(int stored);
  void placePlayer(const std::vector<Ref<Transform>>& points, int level);
  bool rewardStepDone() const;
  int rewardNeeded() const;

  bool isTDM = true;
  bool iscompleteClassic = false;
  bool isfailedClassic = false;
  bool classicWon_ = false;
  bool rewardClaimed_ = false;
  bool rewardTarget_ = false;
};

}  // namespace fl
