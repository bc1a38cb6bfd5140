#pragma once
// The spin wheel panel: a run costs 1000 coins or one rewarded video, shuffles the prize pictures
// and stops on a random one. Coin prizes are paid when the player claims the result; a weapon
// prize is handed over by the weapon store for the rest of the menu visit (it reads randomIndex).
//
// The shuffle is a chain of steps 0.25 s apart. Each step takes one frame time off the budget
// `changeImageSpeed` and draws a new pick while the budget is above 1, so from 1.5 the wheel turns
// (0.5 / frame time) times: longer on a faster phone. The last pick is the result.
//
// Spin prizes by pick: 0..5 store weapons 1..6, 6: 1000 coins, 7: 300, 8: 1500, 9: 20000, above
// that nothing.
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class SpinnerTool : public Script {
  FL_OBJECT(SpinnerTool, Script)
 public:
  static Ref<SpinnerTool> instance;
  // Weapon flags of the wheel; cleared on the first frame, set nowhere.
  static inline bool isMachineGun = false, isM16 = false, isSniper = false, isAk47 = false, isM4 = false,
                     isMp5 = false;

  static constexpr double StepTime = 0.25;    // s between two picks
  static constexpr double ResultDelay = 1.0;  // s from the last pick to the result panel
  static constexpr float NextBudget = 1.5f;   // shuffle budget of every run after the first
  static constexpr int WeaponPrizes = 6;      // picks 0..5

  std::vector<Ref<Image>> randomPrize;  // prize pictures; their count is the number of prizes
  Ref<Image> displayPrize;              // the current pick
  std::vector<Ref<Image>> animImage;    // one highlight per prize
  Ref<SceneObject> finalDisplay;        // result panel
  std::vector<Ref<Image>> displayFinalImage;  // one result picture per prize, named for it
  Ref<Text> prizeName;
  Ref<Text> msgText;
  int randomIndex = -1;  // the pick; -1 until the first one
  int random_ = -1;
  float changeImageSpeed = 1.5f;
  bool isStart = false;  // set in the scene: the coin button does nothing
  Ref<Button> adBtn, coinBtn, closeBtn;

  void onCreate() override;
  void onDestroy() override;
  void onEnable() override;
  void onFirstFrame() override;

  void StartSpin();      // coin button
  void SpinOnADWatch();  // video button
  void AdSpinner();      // the video paid
  void SetPrefs();       // claim button
  void MSG();
  Sequence DisplayImages();

  // The coins pick k pays (0 for a weapon or nothing).
  static int coinPrize(int pick);

 private:
  void setButtons(bool interactable);
  void startShuffle();
};

}  // namespace fl
