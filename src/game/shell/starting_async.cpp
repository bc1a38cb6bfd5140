/*
 * Drives the menu load as a coroutine that loads the scene in the background, holds back its
 * activation while the bar fills, then releases it. The delayed call set up on the first frame and
 * a direct call both enter through LoadMian, where IsReadyToLoad lets only the first one through.
 */
#include "game/shell/starting_async.h"

#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "platform/class_data.h"

namespace fl {

Ref<StartingAsync> StartingAsync::ins;

FL_CLASS_DATA(StartingAsync) { d.value("ins", &StartingAsync::ins); }

FL_REGISTER(StartingAsync) {
  r.field("fillBar", &StartingAsync::fillBar);
  r.field("gameText", &StartingAsync::gameText);
  r.field("Value", &StartingAsync::Value);
  r.field("IsReadyToLoad", &StartingAsync::IsReadyToLoad);
  r.method("LoadMian", &StartingAsync::LoadMian);
  r.method("LoadScene", &StartingAsync::LoadScene);
}

void StartingAsync::onCreate() { ins = this; }

void StartingAsync::onFirstFrame() {
  showStatus(Value);
  // Without any ad network the interstitial chain never calls us; open the menu anyway.
  invoke("LoadMian", FallbackDelay);
  keys::First.write(prefs(), 0);
}

void StartingAsync::LoadMian() {
  // The ad manager and the fallback call can both arrive; the second must not start another load.
  if (IsReadyToLoad) return;
  // When a direct call came first, the pending fallback call is no longer needed.
  cancelInvoke("LoadMian");
  startSequence("LoadScene", LoadScene());
  IsReadyToLoad = true;
}

Sequence StartingAsync::LoadScene() {
  co_await wait(0.0f);
  std::shared_ptr<AsyncOperation> op = engine().scenes().loadSceneAsync(scenes::MenuName);
  // Holds the loaded menu back; otherwise it could replace this scene before the bar is full.
  op->allowSceneActivation = false;
  if (op->progress() <= 0.9f) {
    Value = "加载中";
    showStatus(Value);
    co_await wait(0.5f);
    setFill(0.5f);
    co_await nextFrame();
    co_await wait(1.0f);
  } else {
    co_await wait(1.0f);
  }
  // Takes two passes: the first fills the bar and allows activation, the second sees the flag set
  // and ends the sequence a frame later.
  for (;;) {
    if (op->allowSceneActivation) {
      co_await nextFrame();
      co_return;
    }
    setFill(1.0f);
    co_await wait(0.1f);
    op->allowSceneActivation = true;
    co_await nextFrame();
  }
}

void StartingAsync::showStatus(const std::string& text) {
  if (Text* t = gameText.get()) t->text = text;
}

void StartingAsync::setFill(float amount) {
  if (Image* i = fillBar.get()) i->setFillAmount(amount);
}

}  // namespace fl
