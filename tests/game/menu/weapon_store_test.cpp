// The weapon store: ownership from the stored keys, browsing, buying, equipping and the prize
// hand-over, on a small store scene of four weapons (prices 0, 500, 1200, 800).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "game/menu/weapon_selection.h"
#include "game/shell/keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {
namespace {

// Drives a real store component inside a real engine, with only the menu and the advert replaced.
// Every test starts from a deleted preferences file and a hidden store panel, sets keys or the
// fake menu's values, and then calls open(), which activates the panel and runs a frame so the
// store reads them. After that it presses buttons or calls the store's methods and compares three
// things: the component's fields, the panel's named children and the stored keys. The store
// reaches the fixture through static hooks, so they have to be set before opening and cleared
// afterwards.
struct FakeMenu : WeaponStoreNeighbours {
  bool spinner = false, lottery = false;
  int randomIndex = 0, targetIndex = 0, index_ = 0;
  int playPresses = 0;
  bool isSpinner() const override { return spinner; }
  bool isLotteryDraw() const override { return lottery; }
  void PlayBtn() override { ++playPresses; }
  int spinnerRandomIndex(const WeaponSelection&) const override { return randomIndex; }
  int lotteryTargetIndex(const WeaponSelection&) const override { return targetIndex; }
  int lotteryIndex(const WeaponSelection&) const override { return index_; }
};

// A file that cannot be opened leaves the stream empty, so the parser is then given an empty text.
Json readFixture(const char* name) {
  std::ifstream f(std::string(FIRELINE_FIXTURES_DIR "/menu/") + name);
  std::stringstream ss;
  ss << f.rdbuf();
  return Json::parse(ss.str());
}

struct Store : ::testing::Test {
  // One file per process: CTest runs the tests of this file side by side.
  std::string path = ::testing::TempDir() + "weapon_store_test_" + std::to_string(::getpid()) + ".db";
  // Held by pointer so that SetUp can delete the old file first and TearDown can end the engine
  // before deleting it again. ws and root point into its scene and are dead after the reset.
  std::unique_ptr<Engine> e;
  FakeMenu menu;
  int interstitials = 0;
  WeaponSelection* ws = nullptr;
  SceneObject* root = nullptr;  // the store panel, hidden until a test opens it

  Engine::Options opts() {
    Engine::Options o;
    o.loadBuildTable = false;
    o.prefsPath = path;
    return o;
  }
  void SetUp() override {
    // A file left by an earlier process with the same id would bring its purchases and coins into
    // this test. The -wal and -shm names are SQLite's side files and have to go with it.
    std::remove(path.c_str());
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    e = std::make_unique<Engine>(opts());
    // Both hooks capture this fixture but are static, so they outlive it unless TearDown clears
    // them.
    WeaponSelection::neighbours = [this]() -> WeaponStoreNeighbours* { return &menu; };
    WeaponSelection::showInterstitialAd = [this] { ++interstitials; };
    LoadResult r = e->scenes().loadDocumentNow("store.json", readFixture("store.json"));
    ASSERT_TRUE(r.ok) << r.error;
    // The panel is still inactive here, so the search has to include inactive objects.
    ws = e->findObjectOfType<WeaponSelection>(true);
    ASSERT_NE(ws, nullptr);
    root = &ws->gameObject();
  }
  void TearDown() override {
    WeaponSelection::neighbours = nullptr;
    WeaponSelection::showInterstitialAd = nullptr;
    e.reset();
    std::remove(path.c_str());
  }
  // The name must exist under the panel, because the result of the search is dereferenced at once.
  SceneObject& part(const std::string& name) { return root->transform().find(name)->gameObject(); }
  // Looks at the part's own flag and not at its parents, so a hidden panel does not change the
  // answer.
  bool shown(const std::string& name) { return part(name).activeSelf(); }
  void open() {
    root->setActive(true);
    e->tick(1 / 60.f);
  }
  void close() { root->setActive(false); }
  Button& buy() { return *part("Buy").getComponent<Button>(); }
  int coins() { return e->prefs().getInt("TotalCoins"); }
};

TEST_F(Store, FreeWeaponIsOwnedWithoutAKey) {
  open();
  EXPECT_TRUE(ws->weaponManager[0].isPurchased);
  // A price of 0 is enough for ownership; opening the store must not write a key for it.
  EXPECT_FALSE(e->prefs().hasKey("Pistol"));
  EXPECT_FALSE(shown("Lock0"));
  EXPECT_TRUE(shown("Equip"));
  EXPECT_FALSE(shown("Buy"));
  EXPECT_FALSE(shown("PriceTag"));
  EXPECT_TRUE(shown("Model0"));
  EXPECT_FALSE(shown("Model1"));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(ws->weaponManager[static_cast<size_t>(i)].isPurchased) << i;
  EXPECT_TRUE(shown("Lock1"));
  EXPECT_EQ(part("Coins").getComponent<Text>()->text, "0");
}

TEST_F(Store, AnyNonZeroKeyCountsAsBought) {
  e->prefs().setInt("AK47", 2);
  e->prefs().setInt("Sniper", 0);
  // -1 counts as bought while a stored 0 does not, so the rule is "not zero" rather than "above
  // zero".
  e->prefs().setInt("Shotgun", -1);
  open();
  EXPECT_TRUE(ws->weaponManager[1].isPurchased);
  EXPECT_FALSE(ws->weaponManager[2].isPurchased);
  EXPECT_TRUE(ws->weaponManager[3].isPurchased);
  EXPECT_FALSE(shown("Lock1"));
  EXPECT_TRUE(shown("Lock2"));
  EXPECT_FALSE(shown("Lock3"));
}

TEST_F(Store, BrowsingWrapsAndShowsTheWeapon) {
  e->prefs().setInt("TotalCoins", 900);
  open();
  // One step left of weapon 0 wraps to the last one, 3.
  ws->OnLeftBtn();
  EXPECT_EQ(ws->weaponIndex, 3);
  EXPECT_EQ(ws->currentWeapon, 3);
  EXPECT_TRUE(shown("Model3"));
  EXPECT_TRUE(shown("Props3"));
  EXPECT_FALSE(shown("Model0"));
  EXPECT_FALSE(shown("Props0"));
  EXPECT_EQ(part("PriceText").getComponent<Text>()->text, "800");
  EXPECT_TRUE(shown("Buy"));
  EXPECT_FALSE(shown("Equip"));
  EXPECT_TRUE(shown("PriceTag"));
  EXPECT_TRUE(buy().interactable);  // 900 >= 800
  // The highlight sits 10 units further along for each weapon, so index 3 gives 30.
  EXPECT_FLOAT_EQ(part("Highlight").transform().position().x, 30.0f);

  // Called by its name, so the method must also be reachable that way. From 3 it wraps to 0.
  ASSERT_TRUE(callMethod(*ws, "OnRightBtn"));
  EXPECT_EQ(ws->weaponIndex, 0);
  EXPECT_TRUE(shown("Model0"));
  EXPECT_FALSE(shown("Model3"));
  ws->OnRightBtn();
  ws->OnRightBtn();
  EXPECT_EQ(ws->weaponIndex, 2);
  EXPECT_FALSE(buy().interactable);  // 900 < 1200
}

TEST_F(Store, BuyingWithExactlyThePriceLeavesNothingAndIsCommitted) {
  e->prefs().setInt("TotalCoins", 500);
  open();
  ws->selectweapon(1);
  // The boundary case: 500 coins against a price of 500 must be enough.
  ASSERT_TRUE(buy().interactable);
  ws->OnBuyButton();
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(e->prefs().getInt("AK47"), 1);
  EXPECT_TRUE(ws->weaponManager[1].isPurchased);
  EXPECT_FALSE(shown("Buy"));
  EXPECT_TRUE(shown("Equip"));
  EXPECT_FALSE(shown("Lock1"));
  EXPECT_FALSE(shown("PriceTag"));
  EXPECT_EQ(part("Coins").getComponent<Text>()->text, "0");

  // The engine hands the frame's changes to the store's writer at its end: once written, another
  // reader of the file sees them.
  e->tick(1 / 60.f);
  // Waits about two seconds at the least before giving up; if the write is still pending then, the
  // reads below fail instead of the test hanging.
  for (int n = 0; n < 2000 && e->prefs().dirty(); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A separate read-only reader takes its values from the file, not from the engine's memory.
  Prefs reader;
  ASSERT_TRUE(reader.open(path, Prefs::OpenMode::ReadOnly));
  EXPECT_EQ(reader.getInt("AK47"), 1);
  EXPECT_EQ(reader.getInt("TotalCoins"), 0);

  // Bought once: a second press takes nothing.
  e->prefs().setInt("TotalCoins", 700);
  // Weapon 1 is still selected and 700 would cover its price of 500, so only its ownership can
  // stop a second charge.
  ws->OnBuyButton();
  EXPECT_EQ(coins(), 700);
}

TEST_F(Store, ShortOfCoinsBuysNothing) {
  e->prefs().setInt("TotalCoins", 499);
  open();
  ws->selectweapon(1);
  EXPECT_FALSE(buy().interactable);
  EXPECT_FALSE(ui::click(part("Buy")));
  // The price check must be in the method itself, not only in the button's disabled state.
  ws->OnBuyButton();  // even if something calls it anyway
  EXPECT_EQ(coins(), 499);
  EXPECT_FALSE(e->prefs().hasKey("AK47"));
  EXPECT_FALSE(ws->weaponManager[1].isPurchased);
  EXPECT_TRUE(shown("Lock1"));
}

TEST_F(Store, EquipStoresTheStoreIndex) {
  open();
  ASSERT_TRUE(ui::click(part("Lock2")));  // the lock's button selects its weapon
  EXPECT_EQ(ws->weaponIndex, 2);
  LogCapture log;
  ws->OnEquipedButton();
  EXPECT_EQ(e->prefs().getInt("weapon"), 2);
  // The index comes straight before the text, so this checks the logged number as well as the
  // wording.
  EXPECT_TRUE(log.contains("2Value of Weapon"));
  EXPECT_EQ(menu.playPresses, 1);
  EXPECT_EQ(interstitials, 1);
}

TEST_F(Store, SpinPrizeLendsAWeaponForTheVisit) {
  struct Case {
    int prize;
    int expectedIndex;  // -1: the store stays on weapon 0
  };
  // Prizes 0..5 are weapons 1..6 (this store has four); 6 and up are coins.
  const Case cases[] = {{0, 1}, {2, 3}, {3, -1}, {6, -1}, {9, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prize);
    // The component keeps its index between openings, so the last case's weapon would otherwise
    // still be selected.
    ws->weaponIndex = 0;
    // Assigned in place, so the pointer that the hook returns stays valid.
    menu = FakeMenu{};
    menu.spinner = true;
    menu.randomIndex = c.prize;
    open();
    if (c.expectedIndex < 0) {
      EXPECT_EQ(ws->weaponIndex, 0);
      // Also shows that a loan ends with its visit: weapon 3, lent for prize 2, is locked again
      // for prize 3.
      for (int i = 1; i < 4; ++i) EXPECT_FALSE(ws->weaponManager[static_cast<size_t>(i)].isPurchased);
    } else {
      EXPECT_EQ(ws->weaponIndex, c.expectedIndex);
      EXPECT_TRUE(ws->weaponManager[static_cast<size_t>(c.expectedIndex)].isPurchased);
      EXPECT_TRUE(shown("Model" + std::to_string(c.expectedIndex)));
      EXPECT_TRUE(shown("Equip"));
      // A loan lives only in the component and is never stored as a purchase.
      EXPECT_FALSE(e->prefs().hasKey(ws->weaponManager[static_cast<size_t>(c.expectedIndex)].name));
    }
    // Without this the next open() would activate a panel that is already active.
    close();
  }
  // Once the menu's flag is cleared the loan is over.
  menu = FakeMenu{};
  ws->weaponIndex = 0;
  open();
  EXPECT_FALSE(ws->weaponManager[1].isPurchased);
}

TEST_F(Store, LotteryStopLendsAWeapon) {
  menu.lottery = true;
  menu.targetIndex = 3;
  // Differs from the target on purpose: 7 is only logged, while the target 3 is the weapon index
  // itself, with no step of one as for the spinner.
  menu.index_ = 7;
  LogCapture log;
  open();
  EXPECT_TRUE(log.contains("Lottery Draw True"));
  EXPECT_TRUE(log.contains("Lottery Draw Index 7"));
  EXPECT_EQ(ws->weaponIndex, 3);
  EXPECT_TRUE(ws->weaponManager[3].isPurchased);
  close();

  // 9 is past the four weapons, so nothing is lent and the earlier loan of weapon 3 is gone.
  menu.targetIndex = 9;
  ws->weaponIndex = 0;
  open();
  EXPECT_EQ(ws->weaponIndex, 0);
  EXPECT_FALSE(ws->weaponManager[3].isPurchased);
}

TEST_F(Store, HighlightFollowsAfterTheDelay) {
  e->prefs().setInt("Sniper", 1);
  ws->weaponIndex = 2;
  open();
  // With the frame from open() this is about 0.12 s in; the next check comes at about 0.32 s, so
  // the delay must end between the two.
  e->run(0.1, 1 / 60.f);
  EXPECT_FALSE(shown("Highlight"));
  e->run(0.2, 1 / 60.f);
  EXPECT_TRUE(shown("Highlight"));
  EXPECT_FLOAT_EQ(part("Highlight").transform().position().x, 20.0f);
}

}  // namespace
}  // namespace fl
