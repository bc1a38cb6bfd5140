/*
 * Runs a prize draw on a scrolling strip. A start, paid or through StartSpinOnAD, locks the
 * buttons, sets the strip moving and schedules stopLottery, which picks the stop at random.
 * onFrame keeps scrolling until that stop comes up, then ShowReward presents the prize after a
 * delay and Claim pays it out. `IsStartLottery`, `isSelectTarget` and `TargetIndex` carry the draw
 * from one step to the next.
 */
#include "game/menu/change_layout.h"

#include <algorithm>
#include <cmath>

#include "game/ads/new_ads_manager.h"
#include "game/menu/new_main_menu.h"
#include "game/menu/prize_payments.h"
#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<changeLayOut> changeLayOut::instance;

FL_CLASS_DATA(changeLayOut) { d.value("instance", &changeLayOut::instance); }

FL_REGISTER(changeLayOut) {
  r.field("elementSize", &changeLayOut::elementSize);
  r.field("scrollRect", &changeLayOut::scrollRect);
  r.field("index_", &changeLayOut::index_);
  r.field("scrollSpeed", &changeLayOut::scrollSpeed);
  r.field("ContentBoxes", &changeLayOut::ContentBoxes);
  r.field("displayImage", &changeLayOut::displayImage);
  r.field("finalSelectItems", &changeLayOut::finalSelectItems);
  r.field("coinBtn", &changeLayOut::coinBtn);
  r.field("adBtn", &changeLayOut::adBtn);
  r.field("closeBtn", &changeLayOut::closeBtn);
  r.field("prizeText", &changeLayOut::prizeText);
  r.field("msgText", &changeLayOut::msgText);
  r.field("targetValue", &changeLayOut::targetValue);
  r.field("targetPos", &changeLayOut::targetPos);
  r.field("IsStartLottery", &changeLayOut::IsStartLottery);
  r.field("TargetIndex", &changeLayOut::TargetIndex);
  r.field("isSelectTarget", &changeLayOut::isSelectTarget);
  r.method("StartLotttery", &changeLayOut::StartLotttery);
  r.method("WatchAd", &changeLayOut::WatchAd);
  r.method("StartSpinOnAD", &changeLayOut::StartSpinOnAD);
  r.method("Claim", &changeLayOut::Claim);
  r.method("stopLottery", &changeLayOut::stopLottery);
  r.method("ShowReward", &changeLayOut::ShowReward);
  r.method("ResetValues", &changeLayOut::ResetValues);
  r.method("MSG", &changeLayOut::MSG);
}

void changeLayOut::onCreate() { instance = this; }

void changeLayOut::onDestroy() {
  // A newer object may have taken over `instance`; it is left alone.
  if (instance == this) instance.reset();
}

void changeLayOut::onEnable() {
  // A started spin leaves both buttons off. Only that state is undone here; if either one is
  // usable, the buttons stay as they are.
  const bool ad = adBtn && adBtn->interactable;
  const bool coin = coinBtn && coinBtn->interactable;
  if (!ad && !coin) setButtons(true);
}

UiRect* changeLayOut::strip() const {
  ScrollRect* s = scrollRect.get();
  return s ? s->content.get() : nullptr;
}

void changeLayOut::setButtons(bool on) {
  for (Button* b : {coinBtn.get(), adBtn.get(), closeBtn.get()})
    if (b) b->interactable = on;
}

void changeLayOut::scheduleStop() {
  // The integer range leaves out its upper end, so the + 1 lets `MaxStopDelay` itself come up;
  // stopLottery does the same for `LastStop`.
  invoke("stopLottery", static_cast<double>(device().random.range(MinStopDelay, MaxStopDelay + 1)));
}

void changeLayOut::StartLotttery() {
  // A refused payment ends here, with the buttons still usable and the strip at rest.
  if (!PrizePayments::payForRun(msgText.get(), this)) return;
  setButtons(false);
  IsStartLottery = true;
  scheduleStop();
}

void changeLayOut::WatchAd() {
  if (New_AdsManager* a = New_AdsManager::Instance.get()) {
    a->newRewardIndex = 4;
    a->ShowRewardedVideoAd();
  }
}

void changeLayOut::StartSpinOnAD() {
  IsStartLottery = true;
  scheduleStop();
  setButtons(false);
}

void changeLayOut::onFrame() {
  UiRect* s = strip();
  targetPos = elementSize ? elementSize->size().x : 0.0f;
  const float x0 = s ? s->anchoredPosition().x : 0.0f;
  targetValue = x0 - targetPos;
  // A missing or zero-width element stops here, before its width is used as a divisor.
  if (!IsStartLottery || !s || targetPos <= 0) return;

  const float x = s->anchoredPosition().x;
  targetValue = x - targetPos;
  // Counts the elements scrolled past, starting from 1: with a width of 200, x = 0 gives 1 and x =
  // -500 gives 700 / 200 = 3.5, cut to 3.
  index_ = static_cast<int>(std::fabs((x - targetPos) / targetPos));
  if (index_ == WrapIndex) {
    // Puts the strip back near its start, so the scrolling can go round for as long as the draw
    // lasts.
    s->setAnchoredPosition({1, s->anchoredPosition().y});
    targetValue = 1;
  } else {
    // Moves left by a share of one width: 0.02 s at a speed of 5 is 10 %, or 20 of 200. The clamp
    // limits a frame to one width, so the index rises by at most one and cannot skip the chosen
    // stop or the wrap.
    s->setAnchoredPosition({x - targetPos * std::clamp(Time::deltaTime() * scrollSpeed, 0.0f, 1.0f), s->anchoredPosition().y});
  }
  // The stop counts only after stopLottery has chosen it; until then the strip runs past. Clearing
  // both flags makes this fire once per draw.
  if (isSelectTarget && index_ == TargetIndex) {
    IsStartLottery = false;
    isSelectTarget = false;
    invoke("ShowReward", RewardDelay);
  }
}

void changeLayOut::stopLottery() {
  TargetIndex = device().random.range(FirstStop, LastStop + 1);
  Log::info(std::to_string(TargetIndex) + "TargetIndex ");
  isSelectTarget = true;
}

void changeLayOut::ShowReward() {
  setButtons(true);
  // The panel opens before the box is checked, so a stop without a usable box still leads to
  // Claim.
  if (SceneObject* f = finalSelectItems.get()) f->setActive(true);
  // Stops count from 1 and boxes from 0: stop 3 is entry 2.
  const int i = TargetIndex - 1;
  if (i < 0 || i >= static_cast<int>(ContentBoxes.size())) return;
  SceneObject* box = ContentBoxes[static_cast<size_t>(i)].get();
  if (!box || box->transform().childCount() < 2) return;
  // The box's second child supplies both picture and text. The text is its object name, so
  // renaming it in the scene changes what the player reads.
  SceneObject& prize = box->transform().child(1)->gameObject();
  if (Image* shown = displayImage.get())
    if (Image* picture = prize.getComponent<Image>()) shown->sprite = picture->sprite;
  if (Text* t = prizeText.get()) t->text = prize.name;
}

// Zero means that the stop has no coins, and Claim then skips the coin payment.
int changeLayOut::coinPrize(int stop) {
  if (stop == 8) return 10000;
  if (stop == 9) return 50000;
  return 0;
}

void changeLayOut::Claim() {
  const int stop = TargetIndex;
  if (stop == 8) Log::info("RandomIndex Case 6 " + std::to_string(stop));
  if (stop == 9) Log::info("RandomIndex Case 7 " + std::to_string(stop));
  // Stop 8 meets both conditions: payWeapon is called with 8 and 10000 coins are paid. Stop 9 pays
  // coins only.
  if (stop >= FirstStop && stop <= 8) PrizePayments::payWeapon(stop);
  if (const int coins = coinPrize(stop)) PrizePayments::payCoins(coins);
  if (SceneObject* f = finalSelectItems.get()) f->setActive(false);
  if (NewMainMenu* m = NewMainMenu::instance.get())
    if (SceneObject* l = m->lotteryDraw.get()) l->setActive(false);
  // The strip goes back later, but `TargetIndex` keeps its value until the next stopLottery.
  invoke("ResetValues", ResetDelay);
  Log::info("Final Testing...");
}

void changeLayOut::ResetValues() {
  targetValue = 0;
  if (UiRect* s = strip()) s->setAnchoredPosition({0, s->anchoredPosition().y});
}

void changeLayOut::MSG() {
  if (Text* t = msgText.get()) t->text = " ";
}

}  // namespace fl
