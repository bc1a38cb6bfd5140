#pragma once
// One of the two ammunition displays of the HUD (the text and its shadow): the weapon writes the
// magazine and reserve counts every frame; the text is rebuilt only when they change.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class AmmoText : public Script {
  FL_OBJECT(AmmoText, Script)
 public:
  Ref<Text> text;             // found on this object when left empty
  int magazine = 0;           // rounds in the magazine
  int reserve = 0;            // rounds in reserve
  bool showMagazines = true;  // false: only the reserve is shown (grenades, bows, knives)

  void onFirstFrame() override;
  void onFrame() override;
  // The text for the given counts: "30 / 120", or "5" without magazines.
  static void format(std::string& out, int magazine, int reserve, bool showMagazines);

 private:
  int shownMagazine_ = -1, shownReserve_ = -1;
  int shownMode_ = -1;
  std::string buffer_;
};

}  // namespace fl
