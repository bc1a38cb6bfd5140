#pragma once
// The box-conveyor lottery: prize boxes ride a conveyor from its start P2 to its end P1 and round
// again; 4 s (real time) after a run starts a box is drawn, and when that box passes the winning
// mark M1 every box stops and the prize is shown. A run costs 1000 coins (refused without a word
// below that) or a rewarded video.
//
// Prizes by box: 5: 10000 coins, 6: 50000, 7: 15000, 9: 20000, every other box nothing.
//
// Positions are interface positions (UiRect anchored positions) of boxes and marks that share the
// conveyor's parent; "within 1 unit" and "closer than 4 units" are distances in that plane.
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class LotterySystemManager;

// One box of the conveyor.
class MoveObject : public Script {
  FL_OBJECT(MoveObject, Script)
 public:
  static constexpr float ArriveDistance = 1;   // this near the end, a box starts over
  static constexpr float SpeedScale = 100;     // moveSpeed is hundreds of units a second
  static constexpr double StepWait = 0.0001;   // s between two moves (one frame)

  Ref<UiRect> p1, p2;  // the conveyor's end and start
  float movespeed = 0;
  bool IsStop = false;
  Ref<UiRect> myrecttransform, p1Rectransform;
  Ref<LotterySystemManager> lotterybox;
  bool once = false;

  void onFrame() override;
  void StartMove();
  Sequence Move();
};

class LotterySystemManager : public Script {
  FL_OBJECT(LotterySystemManager, Script)
 public:
  static Ref<LotterySystemManager> instance;

  static constexpr double DrawDelay = 4.0;    // s of real time from the start to the draw
  static constexpr double PollWait = 0.000001;
  static constexpr float WinDistance = 4;     // the drawn box this near the mark stops the run
  static constexpr double RewardDelay = 1.0;  // s from the stop to the result panel

  std::vector<Ref<MoveObject>> ContentBoxes;
  Ref<UiRect> P1, P2, M1;  // conveyor end, conveyor start, winning mark
  float MoveSpeed = 0.1f;
  bool isLotterySlider = false;  // a draw runs
  Ref<Image> displayImage;
  Ref<SceneObject> finalSelectItems;
  int randomIndex = -1;  // the box drawn; -1 before the first draw
  Ref<Button> coinBtn, adBtn;
  bool isStart = false;  // boxes may move

  void onCreate() override;
  void onDestroy() override;

  void StartLotteySlider();  // coin button
  void WatchAd();            // video button
  void StartSpinOnAD();
  void Claim();
  void ShowReward();
  Sequence LotterySlider();

  static int coinPrize(int box);

 private:
  void prepareBoxes();
};

}  // namespace fl
