#pragma once
// The scrolling-strip lottery: a run costs 1000 coins or one rewarded video. The strip of prize
// elements scrolls left; after 5 to 9 s a stop 1..9 is drawn and the strip keeps going until its
// element counter reaches that stop, then the prize is shown. A strip that has scrolled 12
// elements jumps back to its start, so a stop the strip has not reached yet comes round again.
//
// The element counter is how many element widths the strip stands left of one element past its
// start: |(x - w) / w|, whole part. Prizes by stop: 1..7 the store weapon of that index, 8 weapon
// 8 and 10000 coins, 9 50000 coins. Coins are paid at the claim; weapons are handed over by the
// store for the rest of the menu visit (it reads TargetIndex).
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class changeLayOut : public Script {
  FL_OBJECT(changeLayOut, Script)
 public:
  static Ref<changeLayOut> instance;

  static constexpr int WrapIndex = 12;     // elements scrolled before the strip starts over
  static constexpr int FirstStop = 1, LastStop = 9;
  static constexpr int MinStopDelay = 5, MaxStopDelay = 9;  // whole seconds, both reachable
  static constexpr double RewardDelay = 2.0;   // s from the stop to the result panel
  static constexpr double ResetDelay = 0.1;    // s from the claim to the strip's reset

  Ref<UiRect> elementSize;   // one strip element; its width is the step
  Ref<ScrollRect> scrollRect;
  int index_ = 0;            // elements scrolled
  float scrollSpeed = 0.05f;
  std::vector<Ref<SceneObject>> ContentBoxes;  // strip elements; child 1 holds the prize picture
  Ref<Image> displayImage;
  Ref<SceneObject> finalSelectItems;  // result panel
  Ref<Button> coinBtn, adBtn, closeBtn;
  Ref<Text> prizeText, msgText;
  float targetValue = 0;
  float targetPos = 0;
  bool IsStartLottery = false;
  int TargetIndex = 0;  // the drawn stop, 1-based; 0 before the first draw
  bool isSelectTarget = false;

  void onCreate() override;
  void onDestroy() override;
  void onEnable() override;
  void onFrame() override;

  void StartLotttery();  // coin button
  void WatchAd();        // video button
  void StartSpinOnAD();  // the video paid
  void Claim();
  void stopLottery();
  void ShowReward();
  void ResetValues();
  void MSG();

  // The coins stop k pays (0: a weapon only).
  static int coinPrize(int stop);

 private:
  UiRect* strip() const;  // the scroll view's content
  void setButtons(bool interactable);
  void scheduleStop();
};

}  // namespace fl
