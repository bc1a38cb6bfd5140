// The menu's smaller panels on the small menu scene: the profile, the rating stars, the link
// buttons and the shine on a button. Each panel's parts are built here under the menu's panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/menu/menu_decorations.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/menu/user_profile.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace fl {
namespace {

// Opens the profile, rating and link features on a menu scene and checks what they store, draw and
// send to the device. SetUp makes one engine per test; openMenu then loads the scene, and the
// panel's parts are attached before the menu shows it. The engine's stored values survive a second
// openMenu, while scene objects have to be built again, which is how a later visit is played.
// Effects are read from the stored keys, the widgets, the captured log and the device's list of
// opened links.
constexpr float Dt = 1.0f / 60.0f;

// Call openMenu before menu() or buildProfile, since both rely on NewMainMenu::instance.
struct MenuPanels : ::testing::Test {
  std::unique_ptr<Engine> e;
  void SetUp() override {
    GameManager::clearReturnFlags();
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/menu2";
    e = std::make_unique<Engine>(o);
  }
  void openMenu() {
    e->scenes().loadScene(scenes::Menu);
    e->tick(Dt);
    e->tick(Dt);
    ASSERT_TRUE(NewMainMenu::instance);
  }
  NewMainMenu& menu() { return *NewMainMenu::instance; }
  SceneObject& child(SceneObject& parent, const std::string& name) { return e->createObject(name, &parent.transform()); }
  template <class T>
  T& add(SceneObject& parent, const std::string& name) {
    return child(parent, name).addComponent<T>();
  }

  // Three flags and three avatars.
  UserProfile* profile = nullptr;
  // Adds to the panel of the menu now loaded and repoints profile at the new component. After
  // another openMenu it must run again before profile is used.
  void buildProfile() {
    SceneObject& panel = *menu().userProfile;
    profile = &panel.addComponent<UserProfile>();
    InputField& input = add<InputField>(panel, "Name");
    input.placeholder = &add<Text>(input.gameObject(), "Placeholder");
    input.textComponent = &add<Text>(input.gameObject(), "Text");
    profile->inputField = &input;
    profile->displayText = &add<Text>(panel, "Shown");
    profile->displayFlag = &add<Image>(panel, "Flag");
    profile->playerDisplayImage = &add<Image>(panel, "Avatar");
    profile->selecteFlag = &add<Image>(panel, "FlagMark");
    for (int i = 0; i < 3; ++i) {
      Image& f = add<Image>(panel, "Flag" + std::to_string(i));
      f.sprite = "flag" + std::to_string(i);
      // Flags stand 10 units apart, so the selection mark's x tells which flag it sits on: 20
      // means the third.
      f.gameObject().transform().setPosition({10.0f * i, 0, 0});
      profile->Flags.push_back(&f);
      Image& a = add<Image>(panel, "Avatar" + std::to_string(i));
      a.sprite = "avatar" + std::to_string(i);
      profile->playerImages.push_back(&a);
      profile->selectedPlayerImage.push_back(&add<Image>(panel, "Mark" + std::to_string(i)));
    }
  }
};

TEST_F(MenuPanels, TheFirstProfileVisitShowsPlayerWithFlagAndAvatarZero) {
  openMenu();
  buildProfile();
  // Capture starts before the panel opens, because the values are logged while the profile loads.
  LogCapture log;
  menu().ProfilePanel();
  e->tick(Dt);
  // Nothing is stored yet, so these are the defaults: the name "Player", and index 0 for both flag
  // and avatar.
  EXPECT_EQ(profile->playerName, "Player");
  EXPECT_EQ(profile->displayText->text, "Player");
  EXPECT_EQ(profile->inputField->text(), "Player");
  EXPECT_EQ(profile->inputField->placeholder->text, "Player");
  EXPECT_EQ(profile->displayFlag->sprite, "flag0");
  EXPECT_EQ(profile->playerDisplayImage->sprite, "avatar0");
  EXPECT_TRUE(log.contains("Get Flag Value 0"));
  EXPECT_TRUE(log.contains("0Get Player Image"));
  // Loaded once a visit: a name stored meanwhile shows at the next visit, not now.
  keys::Name.write(e->prefs(), "Later");
  e->tick(Dt);
  EXPECT_EQ(profile->displayText->text, "Player");
}

TEST_F(MenuPanels, ProfileEditsAreStoredAndShownAtTheNextVisit) {
  openMenu();
  buildProfile();
  menu().ProfilePanel();
  e->tick(Dt);
  // Emptied first so that the typed name does not mix with the loaded "Player".
  profile->inputField->setText("");
  ASSERT_TRUE(ui::type(profile->inputField->gameObject(), "狙击手Ann"));
  // Both choices count from 1 and are stored from 0: flag 3 is kept as 2 and avatar 2 as 1.
  profile->SetFlagPref(3);
  profile->SetAvatarChoice(2);
  profile->SetPref();
  EXPECT_EQ(keys::Name.read(e->prefs()), "狙击手Ann");
  EXPECT_EQ(keys::FlagValue.read(e->prefs()), 2);
  EXPECT_EQ(keys::PlayerImage.read(e->prefs()), 1);
  EXPECT_EQ(profile->selecteFlag->gameObject().transform().position().x, 20.0f);
  // Only the chosen avatar's mark may be on, so the default one has to go out.
  EXPECT_FALSE(profile->selectedPlayerImage[0]->enabled());
  EXPECT_TRUE(profile->selectedPlayerImage[1]->enabled());
  EXPECT_FALSE(menu().userProfile->activeSelf()) << "saving closes the panel";

  // The next visit of the menu loads it all back.
  openMenu();
  // The reloaded scene has a new profile panel without these parts; only the stored values carry
  // over.
  buildProfile();
  menu().ProfilePanel();
  e->tick(Dt);
  EXPECT_EQ(profile->displayText->text, "狙击手Ann");
  EXPECT_EQ(profile->displayFlag->sprite, "flag2");
  EXPECT_EQ(profile->playerDisplayImage->sprite, "avatar1");

  // An empty name is stored like any other.
  profile->inputField->setText("");
  profile->SetPref();
  // Reading back an empty string alone would not tell a stored empty name from a missing key.
  EXPECT_TRUE(e->prefs().hasKey("Name"));
  EXPECT_EQ(keys::Name.read(e->prefs()), "");
}

TEST_F(MenuPanels, NamesAreStoredBoundedAndDrawnWithoutControlCharacters) {
  struct Case {
    std::string typed, stored, shown;
  };
  // Storing cuts a name to 16 characters but keeps control characters; showing then drops them,
  // along with bytes that are not valid UTF-8. The limit counts characters, not bytes: the Chinese
  // name keeps 16 of its 18, which is 48 bytes. Dropping the escape byte leaves the
  // harmless-looking "[31m" as plain text. The split literal after \xfe stops the following b from
  // being read as another hex digit.
  const Case cases[] = {
      {"Ann", "Ann", "Ann"},
      {"Ann\nBob", "Ann\nBob", "AnnBob"},
      {"\x1b[31mred", "\x1b[31mred", "[31mred"},
      {"tab\there", "tab\there", "tabhere"},
      {"C1\xc2\x85next", "C1\xc2\x85next", "C1next"},
      {"line\xe2\x80\xa8sep", "line\xe2\x80\xa8sep", "linesep"},
      {"bad\xff\xfe" "byte", "bad\xff\xfe" "byte", "badbyte"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop", "abcdefghijklmnop"},
      {"一二三四五六七八九十一二三四五六七八", "一二三四五六七八九十一二三四五六", "一二三四五六七八九十一二三四五六"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserProfile::storedName(c.typed), c.stored) << c.typed;
    EXPECT_EQ(UserProfile::shownName(UserProfile::storedName(c.typed)), c.shown) << c.typed;
  }
  // Through the panel: typed, saved, drawn.
  openMenu();
  buildProfile();
  menu().ProfilePanel();
  e->tick(Dt);
  profile->inputField->setText("Ann\r\nBob the very long named");
  profile->SetPref();
  // The carriage return and line feed count towards the 16 stored characters and are dropped only
  // when drawn, so 14 are shown.
  EXPECT_EQ(keys::Name.read(e->prefs()), "Ann\r\nBob the ver");
  EXPECT_EQ(profile->displayText->text, "AnnBob the ver");
}

TEST_F(MenuPanels, FiveStarsOpenTheStorePageAndLitStarsTakeNoTouches) {
  openMenu();
  SceneObject& panel = *menu().RateusPanel;
  RateUs& rate = panel.addComponent<RateUs>();
  for (int i = 0; i < 5; ++i) {
    Image& star = add<Image>(panel, "Star" + std::to_string(i + 1));
    star.gameObject().addComponent<Button>();
    // The lit picture is the star's first child, which is how the checks below find it.
    child(star.gameObject(), "Lit").setActive(false);
    rate.stars.push_back(&star);
  }
  menu().OnRateUSBtn();
  e->tick(Dt);
  rate.ActivateStars(3);
  EXPECT_EQ(keys::Ratings.read(e->prefs()), 3);
  EXPECT_TRUE(e->device().openedUrls.empty());
  // The stars are compared after one more frame, so the test does not require them to change
  // within the call itself.
  e->tick(Dt);
  for (int i = 0; i < 5; ++i) {
    Image& star = *rate.stars[static_cast<size_t>(i)];
    // With a rating of 3, stars 0 to 2 are lit and locked, while 3 and 4 stay dark and can still
    // be pressed.
    EXPECT_EQ(star.gameObject().transform().child(0)->gameObject().activeSelf(), i < 3) << i;
    EXPECT_EQ(star.gameObject().getComponent<Button>()->interactable, i >= 3) << i;
  }
  // Only the full rating opens the store page, and it does so exactly once.
  rate.ActivateStars(5);
  EXPECT_EQ(keys::Ratings.read(e->prefs()), 5);
  ASSERT_EQ(e->device().openedUrls.size(), 1u);
  EXPECT_EQ(e->device().openedUrls[0], rate.storePageLink);
}

TEST_F(MenuPanels, LinkButtonsOpenOnlyWebLinks) {
  openMenu();
  struct Case {
    const char* link;
    bool opened;
  };
  // Only http and https pass. Other schemes and the empty link must open nothing and leave a
  // refusal in the log.
  const Case cases[] = {{"https://games.example.com/more", true}, {"http://example.com/ad", true},
                        {"market://details?id=x", false},        {"javascript:alert(1)", false},
                        {"file:///etc/passwd", false},           {"intent://scan/#Intent;end", false},
                        {"", false}};
  // The three buttons share one signature, so pointers to members run all seven links through each
  // of them.
  for (void (NewMainMenu::*button)(std::string) : {&NewMainMenu::Rateus, &NewMainMenu::MoreGames, &NewMainMenu::ADGames}) {
    for (const Case& c : cases) {
      e->device().openedUrls.clear();
      // A new capture for each link keeps an earlier refusal from counting for this one.
      LogCapture log;
      (menu().*button)(c.link);
      EXPECT_EQ(e->device().openedUrls.size(), c.opened ? 1u : 0u) << c.link;
      EXPECT_EQ(log.containsSubstring("refused to open the link"), !c.opened) << c.link;
    }
  }
}

TEST_F(MenuPanels, TheShineSweepsAndStartsAgainForTheLifeOfItsButton) {
  openMenu();
  SceneObject& button = child(*menu().mainMenuPanel, "ShinyButton");
  SceneObject& strip = child(button, "Shine");
  UiRect& r = strip.addComponent<UiRect>();
  r.setAnchoredPosition({-80, 0});
  btnShine& shine = button.addComponent<btnShine>();
  shine.shine = &strip;
  shine.offset = 80;
  shine.speed = 0.5f;
  shine.minDelay = 0.2f;
  shine.maxDelay = 0.4f;
  e->tick(Dt);
  float highest = -1000;
  for (double t = 0; t < 2.0; t += Dt) {
    e->tick(Dt);
    // Sampled once a frame, so the very end at 80 can be missed before the jump back; the check
    // asks only for more than 70.
    highest = std::max(highest, r.anchoredPosition().x);
    EXPECT_GE(r.anchoredPosition().x, -80.0f);
    EXPECT_LE(r.anchoredPosition().x, 80.0f);
  }
  EXPECT_GT(highest, 70.0f) << "each sweep reaches the far side before it jumps back";
  // A range, because the pause between sweeps may lie anywhere from 0.2 to 0.4 s.
  EXPECT_GE(shine.sweeps(), 2);
  EXPECT_LE(shine.sweeps(), 3);
  // Counted just before the button goes, so tweens belonging to the rest of the menu do not
  // matter; exactly one has to disappear.
  const int tweens = Tween::count();
  e->destroy(button);
  e->run(1.0, Dt);  // the sweep ends with its button, its callback never runs on a gone script
  EXPECT_EQ(Tween::count(), tweens - 1);
}

}  // namespace
}  // namespace fl
