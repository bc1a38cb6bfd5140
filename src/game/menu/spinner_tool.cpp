/*
 * Runs the spin wheel from payment to claimed prize. A paid press or a watched video leads to
 * startShuffle, which locks the buttons and starts DisplayImages; that sequence restarts itself
 * for each step until its time budget is spent, then opens the result panel and unlocks the
 * buttons. The last pick stays in randomIndex and random_, and SetPrefs turns it into a payment
 * when the player claims it.
 */
#include "game/menu/spinner_tool.h"

#include "game/ads/new_ads_manager.h"
#include "game/menu/new_main_menu.h"
#include "game/menu/prize_payments.h"
#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<SpinnerTool> SpinnerTool::instance;

FL_CLASS_DATA(SpinnerTool) {
  d.value("instance", &SpinnerTool::instance);
  d.value("isMachineGun", &SpinnerTool::isMachineGun);
  d.value("isM16", &SpinnerTool::isM16);
  d.value("isSniper", &SpinnerTool::isSniper);
  d.value("isAk47", &SpinnerTool::isAk47);
  d.value("isM4", &SpinnerTool::isM4);
  d.value("isMp5", &SpinnerTool::isMp5);
}

FL_REGISTER(SpinnerTool) {
  r.field("randomPrize", &SpinnerTool::randomPrize);
  r.field("displayPrize", &SpinnerTool::displayPrize);
  r.field("animImage", &SpinnerTool::animImage);
  r.field("finalDisplay", &SpinnerTool::finalDisplay);
  r.field("displayFinalImage", &SpinnerTool::displayFinalImage);
  r.field("prizeName", &SpinnerTool::prizeName);
  r.field("msgText", &SpinnerTool::msgText);
  r.field("randomIndex", &SpinnerTool::randomIndex);
  r.field("random_", &SpinnerTool::random_);
  r.field("changeImageSpeed", &SpinnerTool::changeImageSpeed);
  r.field("isStart", &SpinnerTool::isStart);
  r.field("adBtn", &SpinnerTool::adBtn);
  r.field("coinBtn", &SpinnerTool::coinBtn);
  r.field("closeBtn", &SpinnerTool::closeBtn);
  r.method("StartSpin", &SpinnerTool::StartSpin);
  r.method("SpinOnADWatch", &SpinnerTool::SpinOnADWatch);
  r.method("AdSpinner", &SpinnerTool::AdSpinner);
  r.method("SetPrefs", &SpinnerTool::SetPrefs);
  r.method("MSG", &SpinnerTool::MSG);
  r.method("DisplayImages", &SpinnerTool::DisplayImages);
}

namespace {

template <class T>
T* at(const std::vector<Ref<T>>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

// Hides the whole list before showing one, so no earlier index has to be remembered. An index
// outside the list leaves everything hidden.
void showOnly(const std::vector<Ref<Image>>& list, int i) {
  for (const Ref<Image>& r : list)
    if (Image* img = r.get()) img->setEnabled(false);
  if (Image* img = at(list, i)) img->setEnabled(true);
}

bool interactable(const Ref<Button>& b) { return b && b->interactable; }

}  // namespace

void SpinnerTool::onCreate() { instance = this; }

void SpinnerTool::onDestroy() {
  // Only the registered panel clears the pointer; a newer one that has already taken its place
  // stays registered.
  if (instance == this) instance.reset();
}

void SpinnerTool::onEnable() {
  // startShuffle leaves all three buttons off until the sequence ends. A panel enabled in that
  // state gets them back, or the player could neither spin nor close it. A missing button counts
  // as off.
  if (!interactable(coinBtn) && !interactable(adBtn) && !interactable(closeBtn)) setButtons(true);
}

void SpinnerTool::onFirstFrame() { isMachineGun = isM16 = isSniper = isAk47 = isM4 = isMp5 = false; }

void SpinnerTool::setButtons(bool on) {
  for (Button* b : {adBtn.get(), coinBtn.get(), closeBtn.get()})
    if (b) b->interactable = on;
}

void SpinnerTool::startShuffle() {
  setButtons(false);
  startSequence("DisplayImages", DisplayImages());
}

void SpinnerTool::StartSpin() {
  if (isStart) return;
  // Payment comes before the buttons are locked, so a refused run leaves them usable. The refusal
  // text is cleared later through this script's MSG.
  if (!PrizePayments::payForRun(msgText.get(), this)) return;
  startShuffle();
  Log::info("Button Working ");
}

void SpinnerTool::SpinOnADWatch() {
  if (New_AdsManager* a = New_AdsManager::Instance.get()) {
    // ShowRewardedVideoAd takes no argument, so the reward index has to be set before the call.
    a->newRewardIndex = 3;
    a->ShowRewardedVideoAd();
  }
}

// Takes no coins, since the video was the price, and does not look at isStart.
void SpinnerTool::AdSpinner() { startShuffle(); }

// payForRun schedules this by the string "MSG", so the two names must change together.
void SpinnerTool::MSG() {
  if (Text* t = msgText.get()) t->text = " ";
}

Sequence SpinnerTool::DisplayImages() {
  Log::info("Start Corountine " + std::to_string(changeImageSpeed));
  // The budget is charged before it is tested. With 0.2 s frames a run from 1.5 goes 1.3, 1.1,
  // 0.9: two picks, and the third step ends the shuffle.
  changeImageSpeed -= Time::deltaTime();
  if (changeImageSpeed > 1) {
    const int pick = device().random.range(0, static_cast<int>(randomPrize.size()));
    // Both fields take the same pick: random_ selects the result picture, randomIndex decides what
    // is paid.
    randomIndex = random_ = pick;
    if (Image* shown = displayPrize.get())
      if (Image* prize = at(randomPrize, pick)) shown->sprite = prize->sprite;
    showOnly(animImage, pick);
    co_await wait(StepTime);
    // The next step is a new sequence, so this one must return at once and not fall through to the
    // result below.
    startSequence("DisplayImages", DisplayImages());
    Log::info(">>>>>>>>>>>>>>>>>><<<<<<<<<<<<<<<<<<<<" + std::to_string(changeImageSpeed));
    co_return;
  }
  co_await wait(ResultDelay);
  if (SceneObject* f = finalDisplay.get()) f->setActive(true);
  // The buttons come back only with the result, so no second run can be started from them during
  // the shuffle.
  setButtons(true);
  showOnly(displayFinalImage, random_);
  if (Text* t = prizeName.get())
    if (Image* img = at(displayFinalImage, random_)) t->text = img->gameObject().name;
  // Refilled for the next run. Left at 0.9, that run would end on its first step without drawing a
  // pick.
  changeImageSpeed = NextBudget;
}

// Zero means no coin payment, which SetPrefs relies on to skip payCoins.
int SpinnerTool::coinPrize(int pick) {
  switch (pick) {
    case 6: return 1000;
    case 7: return 300;
    case 8: return 1500;
    case 9: return 20000;
    default: return 0;
  }
}

void SpinnerTool::SetPrefs() {
  const int pick = randomIndex;
  const std::string n = std::to_string(pick);
  switch (pick) {
    case 0: Log::info("RandomIndex Case 1 MP5 " + n); break;
    case 1: Log::info("RandomIndex Case 2 " + n); break;
    case 2: Log::info("RandomIndex Case 3 " + n); break;
    case 3: Log::info("RandomIndex Case 4 " + n); break;
    case 4:
    case 5: Log::info("RandomIndex Case 5 " + n); break;
    case 6: Log::info("RandomIndex Case 6 " + n); break;
    case 7: Log::info("RandomIndex Case 7 " + n); break;
    case 8: Log::info("RandomIndex Case 8 " + n); break;
    default: break;
  }
  // Picks count from 0 and the wheel's weapons from store index 1: pick 0 reports weapon 1, pick 5
  // weapon 6. Pick 6 fails this test and pays 1000 coins below.
  if (pick >= 0 && pick < WeaponPrizes) PrizePayments::payWeapon(pick + 1);
  if (const int coins = coinPrize(pick)) PrizePayments::payCoins(coins);
  if (NewMainMenu* m = NewMainMenu::instance.get()) {
    if (SceneObject* w = m->spinWheel.get()) w->setActive(false);
    if (SceneObject* p = m->mainMenuPanel.get()) p->setActive(true);
  }
  if (SceneObject* f = finalDisplay.get()) f->setActive(false);
}

}  // namespace fl
