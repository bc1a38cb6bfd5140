/*
 * Creating the director adds one to the stored visit count and shows it; the first frame then
 * schedules LoadNext and Quit by name. The delayed call and Skip both end in LoadNext, where
 * leaving_ lets one load through per director.
 */
#include "game/demo/director.h"

#include "platform/log.h"

namespace fl {

FL_REGISTER(DemoDirector) {
  r.field("visitsKey", &DemoDirector::visitsKey);
  r.field("secretKey", &DemoDirector::secretKey);
  r.field("visitsLabel", &DemoDirector::visitsLabel);
  r.field("nextScene", &DemoDirector::nextScene);
  r.field("nextDelay", &DemoDirector::nextDelay);
  r.field("quitDelay", &DemoDirector::quitDelay);
  r.method("LoadNext", &DemoDirector::LoadNext);
  r.method("Skip", &DemoDirector::Skip);
  r.method("Quit", &DemoDirector::Quit);
  r.method("Reward", &DemoDirector::Reward);
}

void DemoDirector::onCreate() {
  int visits = prefs().getInt(visitsKey) + 1;
  prefs().setInt(visitsKey, visits);
  if (Text* t = visitsLabel.get()) t->text = "Visits: " + std::to_string(visits);
  Log::info("Visit " + std::to_string(visits));
}

void DemoDirector::onFirstFrame() {
  // Build index 0 is a real scene, so the test admits it and rejects only negatives.
  if (nextScene >= 0) invoke("LoadNext", nextDelay);
  if (quitDelay >= 0) invoke("Quit", quitDelay);
}

void DemoDirector::LoadNext() {
  // The button and the delayed call may both fire before the load is applied next frame.
  if (leaving_ || nextScene < 0) return;
  leaving_ = true;
  // When Skip gets here first, the delayed call is still pending and is dropped.
  cancelInvoke("LoadNext");
  Log::info("Loading scene " + std::to_string(nextScene));
  engine().scenes().loadScene(nextScene);
}

void DemoDirector::Skip() {
  Log::info("Start pressed");
  LoadNext();
}

void DemoDirector::Quit() {
  Log::info("Demo finished");
  device().quit();
}

void DemoDirector::Reward() {
  Log::info("Secret found");
  prefs().setInt(secretKey, 1);
}

}  // namespace fl
