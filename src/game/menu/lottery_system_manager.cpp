/*
 * Runs a lottery in which boxes circle past a mark until a drawn one reaches it. A start readies
 * the boxes through StartMove, and each box then moves itself in its own Move sequence, while the
 * LotterySlider sequence draws a box and polls its distance to the mark. The two sides talk
 * through flags: isStart lets boxes begin, IsStop ends their loops, and isLotterySlider keeps the
 * polling alive. After the hit ShowReward opens the result panel, and Claim pays by randomIndex.
 */
#include "game/menu/lottery_system_manager.h"

#include <glm/geometric.hpp>

#include "game/ads/new_ads_manager.h"
#include "game/menu/new_main_menu.h"
#include "game/menu/prize_payments.h"
#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<LotterySystemManager> LotterySystemManager::instance;

FL_CLASS_DATA(LotterySystemManager) { d.value("instance", &LotterySystemManager::instance); }

FL_REGISTER(MoveObject) {
  r.field("p1", &MoveObject::p1);
  r.field("p2", &MoveObject::p2);
  r.field("movespeed", &MoveObject::movespeed);
  r.field("IsStop", &MoveObject::IsStop);
  r.field("myrecttransform", &MoveObject::myrecttransform);
  r.field("p1Rectransform", &MoveObject::p1Rectransform);
  r.field("lotterybox", &MoveObject::lotterybox);
  r.field("once", &MoveObject::once);
  r.method("StartMove", &MoveObject::StartMove);
  r.method("Move", &MoveObject::Move);
}

FL_REGISTER(LotterySystemManager) {
  r.field("ContentBoxes", &LotterySystemManager::ContentBoxes);
  r.field("P1", &LotterySystemManager::P1);
  r.field("P2", &LotterySystemManager::P2);
  r.field("M1", &LotterySystemManager::M1);
  r.field("MoveSpeed", &LotterySystemManager::MoveSpeed);
  r.field("isLotterySlider", &LotterySystemManager::isLotterySlider);
  r.field("displayImage", &LotterySystemManager::displayImage);
  r.field("finalSelectItems", &LotterySystemManager::finalSelectItems);
  r.field("randomIndex", &LotterySystemManager::randomIndex);
  r.field("coinBtn", &LotterySystemManager::coinBtn);
  r.field("adBtn", &LotterySystemManager::adBtn);
  r.field("isStart", &LotterySystemManager::isStart);
  r.method("StartLotteySlider", &LotterySystemManager::StartLotteySlider);
  r.method("WatchAd", &LotterySystemManager::WatchAd);
  r.method("StartSpinOnAD", &LotterySystemManager::StartSpinOnAD);
  r.method("Claim", &LotterySystemManager::Claim);
  r.method("ShowReward", &LotterySystemManager::ShowReward);
  r.method("LotterySlider", &LotterySystemManager::LotterySlider);
}

// ---------------------------------------------------------------------------------------------
// A box

void MoveObject::StartMove() {
  // The manager is looked for on the box's parent object. If it is not there, lotterybox becomes
  // null and onFrame does not start this box.
  Transform* parent = gameObject().transform().parent();
  LotterySystemManager* l = parent ? parent->gameObject().getComponent<LotterySystemManager>() : nullptr;
  lotterybox = l;
  if (l) {
    p1 = l->P1;
    p2 = l->P2;
    movespeed = l->MoveSpeed;
  }
  myrecttransform = gameObject().getComponent<UiRect>();
  p1Rectransform = p1;
  // Lets onFrame start Move once more; once goes up again in the frame that starts the sequence,
  // so a box gets one Move per run.
  once = false;
}

void MoveObject::onFrame() {
  LotterySystemManager* l = lotterybox.get();
  if (!l || !l->isStart || once) return;
  startSequence("Move", Move());
  once = true;
}

Sequence MoveObject::Move() {
  while (enabled() && !IsStop) {
    UiRect* me = myrecttransform.get();
    UiRect* end = p1Rectransform.get();
    if (!me || !end) co_return;
    const Vec2 to = end->anchoredPosition() - me->anchoredPosition();
    const float dist = glm::length(to);
    // At a movespeed of 0.1 this is 10 units a second, so a frame of 0.02 s moves the box 0.2
    // units.
    const float step = Time::deltaTime() * movespeed * SpeedScale;
    // A step that would overshoot lands on the end instead. The same test catches a distance of 0,
    // which would otherwise be a division by zero.
    me->setAnchoredPosition(dist <= step ? end->anchoredPosition() : me->anchoredPosition() + to / dist * step);
    if (glm::length(end->anchoredPosition() - me->anchoredPosition()) < ArriveDistance)
      if (UiRect* start = p2.get()) me->setAnchoredPosition(start->anchoredPosition());
    co_await wait(StepWait);
  }
}

// ---------------------------------------------------------------------------------------------
// The conveyor

void LotterySystemManager::onCreate() { instance = this; }

void LotterySystemManager::onDestroy() {
  // An older manager destroyed late must not clear the reference a newer one has set.
  if (instance == this) instance.reset();
}

void LotterySystemManager::prepareBoxes() {
  for (const Ref<MoveObject>& b : ContentBoxes)
    if (MoveObject* box = b.get()) box->StartMove();
}

void LotterySystemManager::StartLotteySlider() {
  isStart = false;
  isLotterySlider = true;
  // A refused payment leaves before any sequence starts, with isStart down and the coin button
  // still usable.
  if (!PrizePayments::payForRun()) return;
  startSequence("LotterySlider", LotterySlider());
  prepareBoxes();
  // Raised once StartMove has filled each box's references; from here each box's onFrame may start
  // its Move.
  isStart = true;
  if (Button* b = coinBtn.get()) b->interactable = false;
}

void LotterySystemManager::WatchAd() {
  Log::info("Show Rewarded Video ");
  Log::info("Show Rewarded Video ");
  if (New_AdsManager* a = New_AdsManager::Instance.get()) {
    a->newRewardIndex = 4;
    a->ShowRewardedVideoAd();
  }
  if (Button* b = adBtn.get()) b->interactable = false;
}

void LotterySystemManager::StartSpinOnAD() {
  isLotterySlider = true;
  startSequence("LotterySlider", LotterySlider());
  prepareBoxes();
}

Sequence LotterySystemManager::LotterySlider() {
  co_await waitRealtime(DrawDelay);
  // The upper bound is exclusive: 12 boxes give 0 to 11. The value stays set after the run,
  // because ShowReward and Claim read it.
  randomIndex = device().random.range(0, static_cast<int>(ContentBoxes.size()));
  while (enabled() && isLotterySlider) {
    const int i = randomIndex;
    MoveObject* drawn = i >= 0 && i < static_cast<int>(ContentBoxes.size()) ? ContentBoxes[static_cast<size_t>(i)].get() : nullptr;
    UiRect* box = drawn ? drawn->myrecttransform.get() : nullptr;
    UiRect* mark = M1.get();
    // The box is caught less than 4 units either side of the mark, a stretch of 8. At 10 units a
    // second that takes 0.8 s to cross, so a poll falls inside it; a step of 8 units or more could
    // jump across.
    if (box && mark && glm::length(box->anchoredPosition() - mark->anchoredPosition()) < WinDistance) {
      for (const Ref<MoveObject>& b : ContentBoxes)
        if (MoveObject* m = b.get()) m->IsStop = true;
      isLotterySlider = false;
      invoke("ShowReward", RewardDelay);
    }
    co_await wait(PollWait);
  }
}

void LotterySystemManager::ShowReward() {
  for (Button* b : {coinBtn.get(), adBtn.get()})
    if (b) b->interactable = true;
  if (SceneObject* f = finalSelectItems.get()) f->setActive(true);
  const int i = randomIndex;
  MoveObject* box = i >= 0 && i < static_cast<int>(ContentBoxes.size()) ? ContentBoxes[static_cast<size_t>(i)].get() : nullptr;
  // The picture is the box's second child. Without it the panel is already open and keeps the
  // sprite it had.
  if (!box || box->gameObject().transform().childCount() < 2) return;
  Image* picture = box->gameObject().transform().child(1)->gameObject().getComponent<Image>();
  if (Image* shown = displayImage.get(); shown && picture) shown->sprite = picture->sprite;
}

int LotterySystemManager::coinPrize(int box) {
  switch (box) {
    case 5: return 10000;
    case 6: return 50000;
    case 7: return 15000;
    case 9: return 20000;
    default: return 0;
  }
}

void LotterySystemManager::Claim() {
  const int box = randomIndex;
  const std::string n = std::to_string(box);
  if (box >= 0 && box <= 6) Log::info("RandomIndex Case " + std::to_string(box + 1) + " " + n);
  if (box == 10) Log::info("set 11 Bonus");
  if (box == 11) Log::info("set 12 Bonus");
  if (const int coins = coinPrize(box)) PrizePayments::payCoins(coins);
  if (SceneObject* f = finalSelectItems.get()) f->setActive(false);
  isLotterySlider = true;
  // Lowering IsStop does not set a box moving: its Move has left the loop, and once stays up until
  // the next StartMove.
  for (const Ref<MoveObject>& b : ContentBoxes)
    if (MoveObject* m = b.get()) m->IsStop = false;
  if (NewMainMenu* m = NewMainMenu::instance.get())
    if (SceneObject* l = m->lotteryDraw.get()) l->setActive(false);
  Log::info("Final Testing...");
}

}  // namespace fl
