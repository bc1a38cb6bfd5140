// The menu's games of chance on the small menu scene: the price of a run, the shuffle of the spin
// wheel, the strip lottery's stop rule, the box conveyor, the prizes they pay and the store
// balance every payout adds to. The wheels' panels are built here, under the menu's own panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/ad_services.h"
#include "game/ads/new_ads_manager.h"
#include "game/menu/change_layout.h"
#include "game/menu/lottery_slider.h"
#include "game/menu/lottery_system_manager.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/menu/prize_payments.h"
#include "game/menu/spinner_tool.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {
namespace {

// Plays the prize games frame by frame and checks what each run costs, shows and pays. A test
// calls start to get a fresh engine with a given balance, then hangs a game's parts on a menu
// panel, opens that panel through the menu and ticks. Results are read back from the stored coins,
// the menu's coin text and the list that the PrizePayments observer fills. The order matters: the
// builders reach the panels through NewMainMenu::instance, which start brings up. Where the draw
// is random, tests overwrite the drawn index before claiming, or read it back and compare.
constexpr float Dt = 1.0f / 60.0f;

// The wheel and strip pointers refer to components in the current engine's scene. A test that
// calls start again must also build its game again before using them.
struct PrizeGames : ::testing::Test {
  std::unique_ptr<Engine> e;
  std::vector<std::string> prizes;  // what PrizePayments reported

  void SetUp() override {
    // These flags are static, so they outlive an engine and would otherwise carry over from one
    // test to the next.
    NewMainMenu::MultiplayerMode = NewMainMenu::snowMode = NewMainMenu::marketMode = false;
    GameManager::clearReturnFlags();
    // The observer captures this fixture, so it has to be removed before the fixture is gone;
    // TearDown does that.
    PrizePayments::observer = [this](const std::string& what) { prizes.push_back(what); };
  }
  void TearDown() override {
    // The engine goes first, while the observer still points at a live prizes vector; only then is
    // the observer cleared.
    e.reset();
    PrizePayments::observer = nullptr;
  }
  // The start-up scene (ad manager), the coins, then the menu up to its first frame.
  void start(int coins) {
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/menu2";
    // May run several times in one test: the assignment destroys the previous engine and
    // everything in its scene.
    e = std::make_unique<Engine>(o);
    e->scenes().loadScene(scenes::StartUp);
    e->run(0.1, Dt);
    e->system<AdServices>()->analytics().waitForDependencyChecks();
    ASSERT_TRUE(New_AdsManager::Instance);
    // Written before the menu scene loads, so the menu comes up with this balance in its text and
    // in totalEarnedCoins.
    keys::TotalCoins.write(e->prefs(), coins);
    e->scenes().loadScene(scenes::Menu);
    e->tick(Dt);
    e->tick(Dt);
    ASSERT_TRUE(NewMainMenu::instance);
  }
  NewMainMenu& menu() { return *NewMainMenu::instance; }
  int coins() { return keys::TotalCoins.read(e->prefs()); }
  std::string coinsText() { return menu().coinsText->text; }
  SceneObject& child(SceneObject& parent, const std::string& name) { return e->createObject(name, &parent.transform()); }
  template <class T>
  T& add(SceneObject& parent, const std::string& name) {
    return child(parent, name).addComponent<T>();
  }
  // The video pays out in the menu with whatever selector the last caller set.
  void videoPays() { New_AdsManager::Instance->OnRewardedVideoComplete(); }
  // Checks the condition before each tick and gives up quietly at the limit, given in game
  // seconds. It reports no failure itself, so callers assert the condition afterwards.
  void runUntil(const std::function<bool()>& done, double limit) {
    for (double t = 0; t < limit && !done(); t += Dt) e->tick(Dt);
  }

  // ---- the spin wheel on the menu's wheel panel, ten prizes
  SpinnerTool* wheel = nullptr;
  void buildWheel() {
    SceneObject& panel = *menu().spinWheel;
    wheel = &panel.addComponent<SpinnerTool>();
    wheel->displayPrize = &add<Image>(panel, "Shown");
    SceneObject& result = child(panel, "Result");
    result.setActive(false);
    wheel->finalDisplay = &result;
    // The lists run in parallel: index i is the same prize in randomPrize, animImage and
    // displayFinalImage. The result's name text is later compared with the object names given to
    // the final pictures, so those names matter.
    for (int i = 0; i < 10; ++i) {
      Image& p = add<Image>(panel, "Prize" + std::to_string(i));
      p.sprite = "prize" + std::to_string(i);
      wheel->randomPrize.push_back(&p);
      wheel->animImage.push_back(&add<Image>(panel, "Glow" + std::to_string(i)));
      wheel->displayFinalImage.push_back(&add<Image>(result, "奖品" + std::to_string(i)));
    }
    wheel->prizeName = &add<Text>(result, "Name");
    wheel->msgText = &add<Text>(panel, "Message");
    wheel->coinBtn = &add<Button>(panel, "Coin");
    wheel->adBtn = &add<Button>(panel, "Video");
    wheel->closeBtn = &add<Button>(panel, "Close");
    // The panel is opened only after all references are set, and the tick then gives the wheel a
    // first frame with everything in place.
    menu().OnSpinnerBtn();
    e->tick(Dt);
  }
  bool resultShown() { return wheel->finalDisplay->activeSelf(); }

  // ---- the strip lottery on the menu's lottery panel: `elements` elements 100 wide
  changeLayOut* strip = nullptr;
  void buildStrip(int elements, float scrollSpeed) {
    SceneObject& panel = *menu().lotteryDraw;
    strip = &panel.addComponent<changeLayOut>();
    SceneObject& view = child(panel, "Scroll");
    ScrollRect& scroll = view.addComponent<ScrollRect>();
    SceneObject& content = child(view, "Content");
    scroll.content = &content.addComponent<UiRect>();
    strip->scrollRect = &scroll;
    strip->scrollSpeed = scrollSpeed;
    for (int i = 0; i < elements; ++i) {
      SceneObject& box = child(content, "Box" + std::to_string(i));
      UiRect& r = box.addComponent<UiRect>();
      r.setSize({100, 100});
      if (i == 0) strip->elementSize = &r;
      child(box, "Frame");
      // Pictures are numbered from 1 while boxes are numbered from 0, so Box8 holds "strip9". This
      // matches the stops, which also count from 1: a stop at 9 shows "strip9".
      add<Image>(box, "武器" + std::to_string(i + 1)).sprite = "strip" + std::to_string(i + 1);
      strip->ContentBoxes.push_back(&box);
    }
    SceneObject& result = child(panel, "Result");
    result.setActive(false);
    strip->finalSelectItems = &result;
    strip->displayImage = &add<Image>(result, "Picture");
    strip->prizeText = &add<Text>(result, "Name");
    strip->msgText = &add<Text>(panel, "Message");
    strip->coinBtn = &add<Button>(panel, "Coin");
    strip->adBtn = &add<Button>(panel, "Video");
    strip->closeBtn = &add<Button>(panel, "Close");
    menu().OnLotteryBtn();
    e->tick(Dt);
  }
  // The strip runs towards smaller x, so a rise from one frame to the next means it has wrapped.
  float stripX() { return strip->scrollRect->content->anchoredPosition().x; }
};

TEST_F(PrizeGames, ARunCostsExactlyOneThousandAndIsRefusedBelow) {
  struct Case {
    const char* game;
    int coins;
    bool runs;
  };
  // One coin either side of the price: 1000 leaves 0 and runs, 999 stays 999 and is refused.
  const Case cases[] = {{"wheel", 1000, true}, {"wheel", 999, false}, {"strip", 1000, true}, {"strip", 999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " with " + std::to_string(c.coins));
    start(c.coins);
    Text* message;
    bool running;
    if (std::string(c.game) == "wheel") {
      buildWheel();
      wheel->StartSpin();
      message = wheel->msgText.get();
      // The wheel is taken to be running when its coin button is locked; the strip has a flag of
      // its own.
      running = !wheel->coinBtn->interactable;
    } else {
      buildStrip(12, 30);
      strip->StartLotttery();
      message = strip->msgText.get();
      running = strip->IsStartLottery;
    }
    EXPECT_EQ(running, c.runs);
    EXPECT_EQ(coins(), c.runs ? 0 : c.coins);
    // The stored balance, the text on screen and the menu's own total have to agree after a paid
    // run as well as after a refusal.
    EXPECT_EQ(coinsText(), std::to_string(coins()));
    EXPECT_EQ(menu().totalEarnedCoins, coins());
    EXPECT_EQ(message->text, c.runs ? "" : PrizePayments::TextNotEnoughCoins);
    e->run(0.6, Dt);
    // A cleared refusal leaves a single space, while a run that was never refused keeps the empty
    // text.
    EXPECT_EQ(message->text, c.runs ? "" : " ") << "the refusal is cleared after half a second";
  }
}

TEST_F(PrizeGames, TheShuffleTakesOnePickPerFrameTimeOfBudget) {
  // From a budget of 1.5 the wheel draws while the budget stays above 1: about 0.5 / frame time
  // picks, 0.25 s apart, so a phone at 60 frames a second spins twice as long as one at 30.
  struct Case {
    float dt;
    int picks;
  };
  // At 1/60 s, 0.5 of budget gives 30 picks, about 7.5 s of shuffling; at 1/30 s it gives 15
  // picks, about 3.75 s.
  for (const Case& c : {Case{1 / 60.f, 30}, Case{1 / 30.f, 15}}) {
    start(5000);
    buildWheel();
    LogCapture log;
    // buildWheel ended on a tick of Dt. One tick at the case's own frame time makes that the
    // current one when the spin starts.
    e->tick(c.dt);
    wheel->StartSpin();
    double t = 0;
    while (!resultShown() && t < 30) {
      e->tick(c.dt);
      t += c.dt;
    }
    ASSERT_TRUE(resultShown());
    size_t picks = 0;
    // rfind with position 0 matches only at the start of the line, so this is a prefix test; the
    // bool adds 0 or 1 to the count.
    for (const LogLine& l : log.lines()) picks += l.text.rfind(">>>>>>>>>>>>>>>>>><<<<", 0) == 0;
    // One pick of slack, because repeated float subtraction can land just above or just below the
    // limit of 1.
    EXPECT_NEAR(static_cast<double>(picks), c.picks, 1.0) << "dt " << c.dt;
    // Uses the picks actually counted rather than the expected number, so the slack above does not
    // widen the time check.
    EXPECT_NEAR(t, picks * SpinnerTool::StepTime + SpinnerTool::ResultDelay, 0.3);
    EXPECT_FLOAT_EQ(wheel->changeImageSpeed, SpinnerTool::NextBudget);
    // The result is the last pick, shown by its own picture and name.
    EXPECT_EQ(wheel->random_, wheel->randomIndex);
    EXPECT_EQ(wheel->displayPrize->sprite, "prize" + std::to_string(wheel->randomIndex));
    EXPECT_EQ(wheel->prizeName->text, "奖品" + std::to_string(wheel->randomIndex));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(wheel->displayFinalImage[static_cast<size_t>(i)]->enabled(), i == wheel->random_);
    EXPECT_TRUE(wheel->coinBtn->interactable && wheel->adBtn->interactable && wheel->closeBtn->interactable);
  }
}

TEST_F(PrizeGames, AVideoSpinCostsNothingAndPaysLikeACoinSpin) {
  start(300);
  buildWheel();
  wheel->SpinOnADWatch();
  // The video's payout depends on this selector. Value 3 routes the reward to the wheel, which is
  // why videoPays starts a shuffle instead of adding coins.
  EXPECT_EQ(New_AdsManager::Instance->newRewardIndex, 3);
  videoPays();
  EXPECT_FALSE(wheel->coinBtn->interactable) << "the video started the shuffle";
  runUntil([&] { return resultShown(); }, 15);
  ASSERT_TRUE(resultShown());
  EXPECT_EQ(coins(), 300);
  wheel->randomIndex = 8;  // wherever it stopped, claim the 1500 of pick 8
  wheel->SetPrefs();
  EXPECT_EQ(coins(), 1800);
  EXPECT_EQ(coinsText(), "1800");
  // Claiming also closes the wheel and brings the main menu back.
  EXPECT_FALSE(menu().spinWheel->activeSelf());
  EXPECT_TRUE(menu().mainMenuPanel->activeSelf());
  EXPECT_EQ(prizes, (std::vector<std::string>{"coins 1500"}));
}

TEST_F(PrizeGames, WheelClaimsPayByPickAndTheStoreHandsWeaponsOver) {
  struct Case {
    int pick;
    int coins;
    int storeWeapon;  // -1: the store keeps its weapon
  };
  // A weapon pick hands over the weapon one above its index: 0 gives 1, 3 gives 4, 5 gives 6. Pick
  // 10 lies past the ten prizes and has to pay nothing and report nothing.
  const Case cases[] = {{0, 0, 1}, {3, 0, 4}, {5, 0, 6}, {6, 1000, -1}, {7, 300, -1},
                        {8, 1500, -1}, {9, 20000, -1}, {10, 0, -1}};
  start(0);
  buildWheel();
  for (const Case& c : cases) {
    SCOPED_TRACE("pick " + std::to_string(c.pick));
    const int before = coins();
    prizes.clear();
    wheel->randomIndex = c.pick;
    wheel->SetPrefs();
    EXPECT_EQ(coins(), before + c.coins);
    std::vector<std::string> expected;
    if (c.storeWeapon > 0) expected.push_back("weapon " + std::to_string(c.storeWeapon));
    if (c.coins > 0) expected.push_back("coins " + std::to_string(c.coins));
    EXPECT_EQ(prizes, expected);
    // The store opened now shows and owns the won weapon for this visit.
    WeaponSelection& store = *menu().ws;
    // Reset so that the weapon shown for the previous case cannot pass for this one's result.
    store.weaponIndex = 0;
    menu().LoadOut();
    e->tick(Dt);
    // The small scene's store may hold fewer weapons than the prizes name. For a weapon past its
    // end only the reported prize is checked.
    if (c.storeWeapon > 0 && c.storeWeapon < static_cast<int>(store.weaponManager.size())) {
      EXPECT_EQ(store.weaponIndex, c.storeWeapon);
      EXPECT_TRUE(store.weaponManager[static_cast<size_t>(c.storeWeapon)].isPurchased);
    } else if (c.storeWeapon < 0) {
      EXPECT_EQ(store.weaponIndex, 0);
    }
    menu().OnBackBtn("WeaponSelection");
    // Claiming closed the wheel, so it is opened again for the next pick.
    menu().OnSpinnerBtn();
  }
}

TEST_F(PrizeGames, EveryPayoutAddsToTheBalanceAsItIsStoredNow) {
  // A spin is paid for, then a purchase, a video and a daily claim happen in some order, then the
  // spin's 20000 is claimed: nothing earned or spent in between may be lost.
  enum Move { Buy, Video, Daily };
  // next_permutation visits all six orders only from a sorted start, which the enum's values give
  // here. It returns false once the order wraps round to sorted.
  std::array<Move, 3> order{Buy, Video, Daily};
  do {
    start(3000);
    buildWheel();
    wheel->StartSpin();  // 2000 left
    runUntil([&] { return resultShown(); }, 15);
    for (Move m : order) {
      switch (m) {
        case Buy: {  // the 500-coin weapon
          menu().LoadOut();
          e->tick(Dt);
          menu().ws->selectweapon(2);
          menu().ws->OnBuyButton();
          menu().OnBackBtn("WeaponSelection");
          break;
        }
        case Video:
          // Sets the selector for the coin reward. Without it the video would pay by whatever an
          // earlier caller had chosen.
          menu().OnClickAD();
          videoPays();  // +250
          break;
        case Daily:
          menu().ClaimDailyReward(3);  // +1000
          break;
      }
    }
    // The pick is forced to the 20000 prize, so the expected sum is 22750 in each order, wherever
    // the wheel really stopped.
    wheel->randomIndex = 9;
    wheel->SetPrefs();
    EXPECT_EQ(coins(), 2000 - 500 + 250 + 1000 + 20000) << "order " << order[0] << order[1] << order[2];
    EXPECT_EQ(coinsText(), std::to_string(coins()));
    EXPECT_EQ(menu().totalEarnedCoins, coins());
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(PrizeGames, CoinPrizesStopAtTheLargestBalanceTheStoreHolds) {
  // Only 100 coins of room are left, so adding the 20000 of pick 9 would overflow an int; the
  // balance has to stop at INT_MAX.
  start(INT_MAX - 100);
  buildWheel();
  wheel->randomIndex = 9;
  wheel->SetPrefs();
  EXPECT_EQ(coins(), INT_MAX);
  // This claim begins with the balance already at the limit and must leave it there.
  menu().ClaimDailyReward(6);
  EXPECT_EQ(coins(), INT_MAX);
}

TEST_F(PrizeGames, TheStripWrapsAtTwelveAndStopsOnlyOnTheDrawnElement) {
  start(0);
  buildStrip(12, 30);  // half an element a frame
  strip->StartSpinOnAD();
  EXPECT_TRUE(strip->IsStartLottery);
  EXPECT_FALSE(strip->coinBtn->interactable);
  int highest = 0, wraps = 0;
  float before = stripX();
  for (int f = 0; f < 120; ++f) {
    e->tick(Dt);
    highest = std::max(highest, strip->index_);
    if (stripX() > before) {
      ++wraps;
      // The wrap happens when the counter reaches WrapIndex, and the content restarts at x = 1
      // rather than 0.
      EXPECT_EQ(strip->index_, changeLayOut::WrapIndex);
      EXPECT_FLOAT_EQ(stripX(), 1.0f);
    }
    before = stripX();
  }
  EXPECT_EQ(highest, changeLayOut::WrapIndex);
  // At half an element a frame, 120 frames cover about 60 elements, ample for two laps of twelve.
  EXPECT_GE(wraps, 2);
  EXPECT_TRUE(strip->IsStartLottery) << "no stop was drawn yet: the strip keeps running";

  // A stop at 9: the strip runs on until the counter reads 9, then the prize shows 2 s later.
  strip->TargetIndex = 9;
  strip->isSelectTarget = true;
  runUntil([&] { return !strip->IsStartLottery; }, 5);
  ASSERT_FALSE(strip->IsStartLottery);
  EXPECT_EQ(strip->index_, 9);
  const float stopped = stripX();
  // 1.9 s is just short of the 2 s delay and the next 0.2 s goes past it, which brackets the
  // moment the prize appears.
  e->run(1.9, Dt);
  EXPECT_FLOAT_EQ(stripX(), stopped);
  EXPECT_FALSE(strip->finalSelectItems->activeSelf());
  e->run(0.2, Dt);
  EXPECT_TRUE(strip->finalSelectItems->activeSelf());
  EXPECT_EQ(strip->displayImage->sprite, "strip9");
  EXPECT_EQ(strip->prizeText->text, "武器9");
  EXPECT_TRUE(strip->coinBtn->interactable);
}

TEST_F(PrizeGames, StripRunsEndOnTheirDrawnStopAndClaimPaysByStop) {
  start(0);
  buildStrip(5, 30);  // fewer elements than stops: a stop past them still shows a result
  std::vector<int> stops;
  for (int run = 0; run < 6; ++run) {
    strip->StartSpinOnAD();
    runUntil([&] { return strip->finalSelectItems->activeSelf(); }, 20);
    ASSERT_TRUE(strip->finalSelectItems->activeSelf()) << "run " << run;
    const int stop = strip->TargetIndex;
    stops.push_back(stop);
    EXPECT_GE(stop, 1);
    EXPECT_LE(stop, 9);
    const int before = coins();
    prizes.clear();
    strip->Claim();
    // The claim is compared with coinPrize itself; the table below the loop pins that function to
    // real amounts.
    EXPECT_EQ(coins(), before + changeLayOut::coinPrize(stop));
    EXPECT_FALSE(menu().lotteryDraw->activeSelf());
    // The strip is given a few frames to return to 0 before its position is read.
    e->run(0.2, Dt);
    EXPECT_FLOAT_EQ(stripX(), 0.0f) << "the claim puts the strip back";
    menu().OnLotteryBtn();
  }
  const std::pair<int, int> table[] = {{1, 0}, {7, 0}, {8, 10000}, {9, 50000}};
  for (auto [stop, paid] : table) EXPECT_EQ(changeLayOut::coinPrize(stop), paid) << stop;
  // Claim pays by TargetIndex, so no run is needed. Stop 8 gives both a weapon and coins, with the
  // weapon reported first.
  strip->TargetIndex = 8;
  prizes.clear();
  strip->Claim();
  EXPECT_EQ(prizes, (std::vector<std::string>{"weapon 8", "coins 10000"}));
}

TEST_F(PrizeGames, TheBoxConveyorStopsTheDrawnBoxAtTheMark) {
  start(1500);
  SceneObject& panel = *menu().lotteryDraw;
  SceneObject& belt = child(panel, "Belt");
  LotterySystemManager& l = belt.addComponent<LotterySystemManager>();
  auto mark = [&](const char* name, float x) {
    UiRect& r = child(belt, name).addComponent<UiRect>();
    r.setAnchoredPosition({x, 0});
    return &r;
  };
  l.P1 = mark("End", 0);
  l.P2 = mark("Start", 1200);
  l.M1 = mark("Mark", 600);
  l.MoveSpeed = 2;  // 200 units a second: about 3.3 a frame, inside the 4-unit window
  for (int i = 0; i < 12; ++i) {
    SceneObject& box = child(belt, "Box" + std::to_string(i));
    // Centres run from 50 to 1150 in steps of 100, so no box starts on the mark at 600; the
    // nearest wait at 550 and 650.
    box.addComponent<UiRect>().setAnchoredPosition({100.0f * i + 50, 0});
    child(box, "Frame");
    add<Image>(box, "Prize").sprite = "box" + std::to_string(i);
    l.ContentBoxes.push_back(&box.addComponent<MoveObject>());
  }
  SceneObject& result = child(panel, "BoxResult");
  result.setActive(false);
  l.finalSelectItems = &result;
  l.displayImage = &add<Image>(result, "Picture");
  l.coinBtn = &add<Button>(panel, "BoxCoin");
  l.adBtn = &add<Button>(panel, "BoxVideo");
  menu().OnLotteryBtn();
  e->tick(Dt);

  l.StartLotteySlider();
  EXPECT_EQ(coins(), 500);
  EXPECT_FALSE(l.coinBtn->interactable);
  e->run(1.0, Dt);
  EXPECT_NE(l.ContentBoxes[0]->myrecttransform->anchoredPosition().x, 50.0f) << "the boxes ride";
  runUntil([&] { return result.activeSelf(); }, 20);
  ASSERT_TRUE(result.activeSelf());
  const int drawn = l.randomIndex;
  ASSERT_GE(drawn, 0);
  ASSERT_LT(drawn, 12);
  UiRect& box = *l.ContentBoxes[static_cast<size_t>(drawn)]->myrecttransform;
  // The 4-unit window plus one frame's ride of about 3.3 units, in case the box moves once more
  // after it is caught.
  EXPECT_LT(std::abs(box.anchoredPosition().x - 600.0f), 4.0f + 3.4f);
  // The whole belt halts, not just the drawn box, and the claim sets all of it free again.
  for (const Ref<MoveObject>& b : l.ContentBoxes) EXPECT_TRUE(b->IsStop);
  EXPECT_EQ(l.displayImage->sprite, "box" + std::to_string(drawn));
  l.Claim();
  EXPECT_EQ(coins(), 500 + LotterySystemManager::coinPrize(drawn));
  for (const Ref<MoveObject>& b : l.ContentBoxes) EXPECT_FALSE(b->IsStop);

  // Short of the price the conveyor says nothing and nothing moves.
  keys::TotalCoins.write(e->prefs(), 999);
  menu().OnLotteryBtn();
  // Unlocked by hand, so the last check shows that a refused start does not lock the button.
  l.coinBtn->interactable = true;
  const float x = box.anchoredPosition().x;
  l.StartLotteySlider();
  // At 200 units a second a belt that had started would be far from x by now.
  e->run(1.0, Dt);
  EXPECT_EQ(coins(), 999);
  EXPECT_FLOAT_EQ(box.anchoredPosition().x, x);
  EXPECT_TRUE(l.coinBtn->interactable);
}

TEST_F(PrizeGames, TheSliderIndicatorSweepsThenSettlesOnAWholeBox) {
  start(0);
  SceneObject& o = child(*menu().lotteryDraw, "Indicator");
  // The Slider is added before LotterySlider, whose own slider reference is never set here; it is
  // expected to be filled by the first tick.
  o.addComponent<Slider>();
  LotterySlider& s = o.addComponent<LotterySlider>();
  for (int i = 0; i < 8; ++i) s.ContentBoxes.push_back(&child(o, "Box" + std::to_string(i)));
  s.scrollSpeed = 3;
  menu().OnLotteryBtn();
  e->tick(Dt);
  ASSERT_TRUE(s.slider);
  EXPECT_FLOAT_EQ(s.slider->maxValue(), 8.0f);
  s.StartSLider();
  float highest = 0;
  double t = 0;
  for (; s.startSlider && t < 20; t += Dt) {
    e->tick(Dt);
    highest = std::max(highest, s.slider->value());
    const float v = s.slider->value();
    // The index is 2 plus the whole part of the value below 3, and 2 from there on: 0.5 gives 2,
    // 1.4 gives 3, 2.9 gives 4 and 3.0 gives 2 again.
    EXPECT_EQ(s.Gunindex, v >= 3.0f ? 2 : static_cast<int>(v) + 2);
  }
  // A sweep lasts between 10 and 14 s; the 0.05 allows three frames either way. The loop's 20 s
  // limit lies beyond that, so a slider that never stops fails the upper bound.
  EXPECT_GE(t, 10.0 - 0.05);
  EXPECT_LE(t, 14.0 + 0.05);
  EXPECT_LT(highest, 8.0f);
  EXPECT_FLOAT_EQ(s.slider->value(), std::round(s.slider->value()));
}

}  // namespace
}  // namespace fl
