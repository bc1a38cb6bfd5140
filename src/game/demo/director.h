#pragma once
// The demo's scene director: counts the visits of the demo's scenes in the preference store, shows
// the count on a label, moves on to the next scene after a delayed call (or at once when the
// player presses Start), and ends the demo with a delayed call of Quit.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class DemoDirector : public Script {
  FL_OBJECT(DemoDirector, Script)
 public:
  std::string visitsKey = "DemoVisits";
  std::string secretKey = "DemoSecret";
  Ref<Text> visitsLabel;  // optional
  int nextScene = -1;     // build index loaded by LoadNext; -1: none
  float nextDelay = 5;    // seconds of game time until LoadNext runs by itself
  float quitDelay = -1;   // seconds of game time until Quit runs; negative: never

  void onCreate() override;
  void onFirstFrame() override;

  void LoadNext();
  // The Start button: go on now rather than wait for the delayed call.
  void Skip();
  void Quit();
  // Behind the hidden button: a player can never press it, so this key only appears if a hidden
  // button takes a press.
  void Reward();

 private:
  bool leaving_ = false;
};

}  // namespace fl
