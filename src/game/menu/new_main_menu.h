#pragma once
// The main menu scene's script: it switches the menu's panels and leads the player from Play
// through the choice of campaign (Classic, Snow, Market) or team match, the level list of the
// chosen campaign and the weapon store, then loads the mission scene (or the team-match scene one
// second after an arena is chosen). It also owns the coin display, the settings, exit and daily
// reward actions, and the mode flags the mission scenes read.
//
// Mode flags outlive the menu. `MultiplayerMode`, `snowMode` and `marketMode` are read by the
// mission and team-match scenes after this scene has been unloaded, so they are class-wide data,
// not members of the script: reading `NewMainMenu::snowMode` never touches a destroyed object.
// `instance` is a `Ref<NewMainMenu>` handle and reads empty once the menu is gone; scripts outside
// the menu scene must read only the three static flags, never through `instance`.
//
// What the mission scenes leave for the menu (Next after a won level, back to the arena choice)
// arrives through the mission controller's class-wide flags (GameManager::isNext and the rest),
// read on the menu's first frame.
//
// Panels the menu only opens and closes (spin wheel, lottery, profile, rating, settings, exit,
// the shop) are editor-set object references: the menu shows and hides those objects, and their
// own scripts (spinner_tool.h, change_layout.h, user_profile.h, menu_decorations.h) do the rest.
// The weapon store reads its prize hand-over and calls PlayBtn through the WeaponStoreNeighbours
// the menu installs while it lives: the spin wheel's `randomIndex` and the lottery's `TargetIndex`
// and `index_` come from the store's own `spinnerTool` and `changeLayOut_` when it names them,
// else from the SpinnerTool under `spinWheel` and the changeLayOut under `lotteryDraw`.
//
// Coins: every prize and payout goes to the stored balance as it is at that moment
// (prize_payments.h), never to `totalEarnedCoins`, which is only the copy on show.
//
// Level lists: for level n of the current campaign, complete -> "完成", lock hidden; else unlocked
// -> "已解锁", lock hidden, highlight shown and moved onto that lock; else "锁定", lock shown.
// The lock overlay lists' lengths are the level counts. A lock overlay sits on its level button (it
// is a child of the button's object) and, while shown, takes the presses meant for the button: the
// button is not interactable then, so a locked level cannot be chosen however it is pressed, and
// the lock's own button (a rewarded video) is what a press reaches. LoadLevel itself does not look
// at the stored flags.
#include <string>
#include <vector>

#include "game/menu/weapon_selection.h"
#include "game/shell/keys.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class NewMainMenu : public Script {
  FL_OBJECT(NewMainMenu, Script)
 public:
  // The running menu script; empty when no menu scene is loaded.
  static Ref<NewMainMenu> instance;
  // Class-wide so they stay readable after the menu scene is gone (see the top of this file).
  static inline bool MultiplayerMode = false;  // team match
  static inline bool snowMode = false;         // Snow campaign
  static inline bool marketMode = false;       // Market campaign; neither: Classic

  // Delays and texts the flow uses.
  static constexpr double TdmLoadDelay = 1.0;       // s from the arena press to the scene load
  static constexpr double MissionLoadDelay = 4.0;   // s of loading screen before the load starts
  static constexpr double DemoLoadingBanner = 2.5;  // s the short loading screen shows the banner
  static constexpr double DemoLoadingTail = 0.5;    // s more before it goes
  static constexpr float FirstRunSensitivity = 3.7f;
  static constexpr const char* TextComplete = "完成";
  static constexpr const char* TextUnlocked = "已解锁";
  static constexpr const char* TextLocked = "锁定";

  // ---- panels
  Ref<SceneObject> mainMenuPanel;
  Ref<SceneObject> menuChar;  // shown and hidden with the main panel
  Ref<SceneObject> modeSelectionPanel;
  Ref<SceneObject> levelManagerPanel;  // Classic level list
  Ref<SceneObject> snowLevelManager;
  Ref<SceneObject> marketLevelManager;
  Ref<SceneObject> TdmEnvPanel;  // arena choice
  Ref<SceneObject> weaponSelection;  // weapon store panel
  Ref<WeaponSelection> ws;           // its script
  Ref<SceneObject> weaponBackBtn;    // the store's own back button
  Ref<SceneObject> storePanel;
  Ref<SceneObject> settingsPanel;
  Ref<SceneObject> exitPanel;
  Ref<SceneObject> RateusPanel;
  Ref<SceneObject> userProfile;
  Ref<SceneObject> lotteryDraw;
  Ref<SceneObject> spinWheel;
  Ref<SceneObject> loadingScreen;
  Ref<SceneObject> playBtn;         // hidden on the first frame
  Ref<SceneObject> objectivePanel;  // hidden on the first frame

  // ---- level lists, one entry per level button in level order
  std::vector<Ref<SceneObject>> levelLocked;
  std::vector<Ref<SceneObject>> snowLevelLocked;
  std::vector<Ref<SceneObject>> marketLevelLocked;
  std::vector<Ref<Text>> classicLevelText;
  std::vector<Ref<Text>> snowLevelText;
  std::vector<Ref<Text>> marketLevelText;
  Ref<SceneObject> selectedImage;  // highlights of the three lists
  Ref<SceneObject> snowSelectedImg;
  Ref<SceneObject> marketSelectedImage;

  // ---- objective lines
  Ref<Text> objectiveText1, objectiveText2, objectiveText3;
  Ref<Text> snowObj1, snowObj2, snowObj3;
  Ref<Text> marketObj1, marketObj2, marketObj3;

  // ---- coins and progress
  Ref<Text> coinsText;
  Ref<Text> coinsTextModeSelection;
  int totalCoinsEarned = 0;
  int totalEarnedCoins = 0;  // the copy the lottery and spin wheel add prizes to
  Ref<Image> profileFillBar;
  Ref<Image> classicModeprofileFillBar;
  Ref<Image> snowModeprofileFillBar;
  int profileStatus = 0;
  int classicModeStatus = 0;
  int snowModeStatus = 0;
  Ref<Text> classicModeProgressText;
  Ref<Text> snowModeProgressText;

  // ---- settings
  Ref<Slider> sensitivitySlider;
  float mouseSensitivity = 0;

  // ---- state of this visit
  bool loadOut = false;  // the store was opened from the main panel before a level was chosen
  bool isSpinner = false;
  bool isLotteryDraw = false;
  int slectedLevel1 = 0;  // last level chosen in the Classic, Snow and Market lists
  int slectedLevel2 = 0;
  int slectedLevel3 = 0;
  int leveltounlock = 0;  // level waiting for a rewarded video
  bool isreward = false;
  Ref<SceneObject> adLoadingPanel;  // carries an Image

  // Lifecycle.
  void onCreate() override;
  void onFirstFrame() override;
  void onDestroy() override;

  // ---- button actions
  void OnPlayButton();
  void OnClassicModeBtn();
  void OnSnowModeBtnClick();
  void OnMarketModeBtnClick();
  void TDMMode();
  void LoadLevel(int level);
  void TdmEnv(int num);
  void LoadTdmScene();
  void LoadOut();
  void PlayBtn();
  void OnBackBtn(std::string panel);
  void AdLevelPlay(int levelindex);
  void RewardLevel();
  void OnClickAD();
  void RefreshLevels();
  void LevelObjective(std::string text);
  void LevelObjective1(std::string text);
  void LevelObjective3(std::string text);
  void SnowModeObjective(std::string text);
  void SnowModeObjective1(std::string text);
  void SnowModeObjective3(std::string text);
  void MarketModeObjective(std::string text);
  void MarketModeObjective1(std::string text);
  void MarketModeObjective3(std::string text);
  void OnSpinnerBtn();
  void OnLotteryBtn();
  void OnStoreBtn();
  void OnSettingsBtn();
  void OnExitBtn();
  void OnExitYesBtn();
  void OnExitNoBtn();
  void OnRateUSBtn();
  void ProfilePanel();
  void ChangeSensitivity();
  void ResetSensitivity();
  void ClaimDailyReward(int dayIndex);
  void Rateus(std::string link);
  void MoreGames(std::string link);
  void ADGames(std::string link);
  void AdLoadingPanel(int alpha);
  void CallMainMenuInit();
  void OnGunNextBtn();
  // Puts the stored balance into totalEarnedCoins and coinsText (the 250-coin video payout).
  void ShowTotalCoins();

  // ---- timed sequences
  Sequence HideDemoLoadingPanel();
  Sequence LoadScene();  // the mission load behind the loading screen

 private:
  void LoadingDemoPanel();
  void showMainPanel(bool on);
  void hideLevelLists();
  Campaign currentCampaign() const;
  // A campaign's level list: its lock overlays and state texts in level order, and its highlight.
  struct LevelList {
    const std::vector<Ref<SceneObject>>& locks;
    const std::vector<Ref<Text>>& texts;
    const Ref<SceneObject>& highlight;
  };
  LevelList levelList(Campaign c) const;
  int& lastChoice(Campaign c);  // slectedLevel1, 2 or 3
  void refreshList(Campaign c);
  void moveOnto(const Ref<SceneObject>& what, const std::vector<Ref<SceneObject>>& list, int i);
  void showLock(const Ref<SceneObject>& lock, bool shown);
  void startLoadScene();
};

// Eases a level or weapon list's scroll view towards the stored level (or the store's weapon)
// for the first 1.5 s after the list opens, then switches itself off.
class ButtonSelectionController : public Script {
  FL_OBJECT(ButtonSelectionController, Script)
 public:
  static constexpr double ActiveTime = 1.5;  // s of easing before the script switches off

  float m_lerpTime = 1;
  Ref<ScrollRect> m_scrollRect;  // taken from its own object on the first frame
  std::vector<Ref<Button>> m_buttons;
  int m_index = 0;
  float m_verticalPosition = 0;
  float m_horizontalPosition = 0;
  Ref<WeaponSelection> wp;
  // Carried by the content, read by nothing.
  bool m_up = false, m_down = false, m_left = false, m_right = false;

  void onFirstFrame() override;
  void onFrame() override;
  void ObjDisable();
  Sequence DeactivateThis();

 private:
  void ease();
};

}  // namespace fl
