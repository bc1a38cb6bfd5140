#pragma once
// The start-up loader of the loading screen: shows the status text, and opens the main menu
// behind the loading bar either when the ad manager has fetched its interstitials (it calls
// LoadMian) or 25 s after launch, whichever comes first. Only one menu load is ever started.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class StartingAsync : public Script {
  FL_OBJECT(StartingAsync, Script)
 public:
  // The single instance; the last loader created wins.
  static Ref<StartingAsync> ins;

  Ref<Image> fillBar;  // loading bar
  Ref<Text> gameText;  // status text
  std::string Value = "Initiallizong The Dynamic Resources";
  bool IsReadyToLoad = false;  // the menu load has been started

  // How long the loader waits for the ad manager before opening the menu by itself.
  static constexpr double FallbackDelay = 25.0;

  void onCreate() override;
  void onFirstFrame() override;

  // Starts the menu load unless it has started already.
  void LoadMian();
  Sequence LoadScene();

 private:
  void showStatus(const std::string& text);
  void setFill(float amount);
};

}  // namespace fl
