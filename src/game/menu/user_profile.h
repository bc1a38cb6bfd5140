#pragma once
// The player profile panel: name, flag and avatar, kept under "Name", "FlagValue" and
// "PlayerImage". The stored profile is loaded once per menu visit, on the panel's first frame.
//
// The name is stored as the player typed it, cut to MaxNameLength characters (a name from an
// older store is cut the same way when it is shown). Where it is drawn, control characters and
// bytes that are not UTF-8 are left out, so a name can neither break a line of the interface nor
// hide what follows it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class UserProfile : public Script {
  FL_OBJECT(UserProfile, Script)
 public:
  static constexpr int MaxNameLength = 16;  // characters, not bytes

  std::string playerName;
  Ref<InputField> inputField;  // with a placeholder text
  Ref<Text> displayText;
  std::vector<Ref<Image>> playerImages;
  Ref<Image> playerDisplayImage;
  std::vector<Ref<Image>> selectedPlayerImage;  // one selection mark per avatar
  std::vector<Ref<Image>> Flags;
  Ref<Image> displayFlag;
  Ref<Image> selecteFlag;  // the flag selection mark
  bool isOnce = false;

  void onFirstFrame() override;
  void onFrame() override;

  void SetPref();                   // save button
  void SetFlagPref(int index);      // flag buttons pass 1-based numbers
  void SetAvatarChoice(int index);  // avatar buttons likewise
  void GetPlayerName();

  // The name as it is stored: cut to MaxNameLength characters.
  static std::string storedName(std::string_view typed);
  // The name as it is drawn: cut likewise, without control characters or broken UTF-8.
  static std::string shownName(std::string_view name);
};

}  // namespace fl
