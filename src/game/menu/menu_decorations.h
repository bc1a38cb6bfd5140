#pragma once
// The small scripts of the menu's panels: the five-star rating, the shine that sweeps across a
// button, and a picture swap on press.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

// Five stars; each star's first child is its lit picture and its object carries the star's
// button. A star already given stays lit and takes no touches, so a rating can be raised by a
// higher star but a lit star does not react. Five stars open the store page.
class RateUs : public Script {
  FL_OBJECT(RateUs, Script)
 public:
  static constexpr int MaxStars = 5;

  std::vector<Ref<Image>> stars;
  std::string storePageLink = "https://store.example.com/apps/fireline";

  void onFrame() override;
  void ActivateStars(int num);
  // The panel's own close button: the rating panel has no back button of the menu's.
  void Close() { gameObject().setActive(false); }
};

// A shine strip that sweeps across its button to `offset` over `speed` seconds, after a pause
// drawn between minDelay and maxDelay, then jumps back to -offset and sweeps again, for as long
// as the button lives.
class btnShine : public Script {
  FL_OBJECT(btnShine, Script)
 public:
  Ref<SceneObject> shine;
  float offset = 200;
  float speed = 1;
  float minDelay = 1;
  float maxDelay = 3;

  void onFirstFrame() override;
  int sweeps() const { return sweeps_; }

 private:
  void sweep();
  int sweeps_ = 0;  // sweeps finished
};

// Gives `image` the picture of `changeImage` when pressed.
class imageswitch : public Script {
  FL_OBJECT(imageswitch, Script)
 public:
  Ref<Image> image;
  Ref<Image> changeImage;
  void OnClick();
};

}  // namespace fl
