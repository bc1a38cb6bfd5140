/*
 * Moves the player's name, flag and avatar between the stored keys and the profile panel. The
 * first frame loads all three through GetPlayerName, and each button handler updates the panel and
 * writes its own key straight away. The name takes two forms: storedName goes to the key and the
 * input field, shownName to the label and the placeholder. Flag and avatar are stored as list
 * indices counted from 0, so loading uses them directly.
 */
#include "game/menu/user_profile.h"

#include "game/menu/new_main_menu.h"
#include "game/shell/keys.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(UserProfile) {
  r.field("playerName", &UserProfile::playerName, FieldRuntime);
  r.field("inputField", &UserProfile::inputField);
  r.field("displayText", &UserProfile::displayText);
  r.field("playerImages", &UserProfile::playerImages);
  r.field("playerDisplayImage", &UserProfile::playerDisplayImage);
  r.field("selectedPlayerImage", &UserProfile::selectedPlayerImage);
  r.field("Flags", &UserProfile::Flags);
  r.field("displayFlag", &UserProfile::displayFlag);
  r.field("selecteFlag", &UserProfile::selecteFlag);
  r.field("isOnce", &UserProfile::isOnce, FieldRuntime);
  r.method("SetPref", &UserProfile::SetPref);
  r.method("SetFlagPref", &UserProfile::SetFlagPref);
  r.method("SetAvatarChoice", &UserProfile::SetAvatarChoice);
  r.method("GetPlayerName", &UserProfile::GetPlayerName);
}

namespace {

template <class T>
T* at(const std::vector<Ref<T>>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

// Length of the UTF-8 sequence starting at s[i] and its code point; 0 for a malformed one.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  // The lead byte gives the length and the first payload bits, and each further byte adds six. E9
  // 87 91 starts with 9, becomes 0x247, then 0x91D1. `min` is the smallest code point that needs
  // the length.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
    return 0;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode. C0 AF decodes to 0x2F, which is
  // below the 0x80 a two-byte form must reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// U+2028 and U+2029 are the line and paragraph separators: they lie outside the control ranges but
// can still break a line.
bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

}  // namespace

std::string UserProfile::storedName(std::string_view typed) {
  return ui::utf8Truncate(typed, static_cast<size_t>(MaxNameLength));
}

std::string UserProfile::shownName(std::string_view name) {
  std::string out;
  size_t chars = 0;
  // Only kept characters count towards the limit, so skipped ones use up no room: "A", a tab and
  // "B" give "AB" with a count of 2.
  for (size_t i = 0; i < name.size() && chars < static_cast<size_t>(MaxNameLength);) {
    char32_t cp = 0;
    const size_t n = decode(name, i, cp);
    if (n == 0) {  // a stray byte: skipped
      // Moves on by one byte, not by the expected length, so a valid character right after a
      // broken one is still found.
      ++i;
      continue;
    }
    if (!isControl(cp)) {
      out.append(name.substr(i, n));
      ++chars;
    }
    i += n;
  }
  return out;
}

void UserProfile::onFirstFrame() { isOnce = false; }

void UserProfile::onFrame() {
  if (isOnce) return;
  // Runs on the first frame only; isOnce then blocks it, so later frames do not overwrite what the
  // player is typing.
  GetPlayerName();
  isOnce = true;
}

void UserProfile::GetPlayerName() {
  const Prefs& p = prefs();
  playerName = keys::Name.read(p);
  const std::string shown = shownName(playerName);
  InputField* input = inputField.get();
  if (input)
    if (Text* placeholder = input->placeholder.get()) placeholder->text = shown;
  const int flag = keys::FlagValue.read(p);
  if (Image* d = displayFlag.get())
    if (Image* f = at(Flags, flag)) d->sprite = f->sprite;
  Log::info("Get Flag Value " + std::to_string(flag));
  const int avatar = keys::PlayerImage.read(p);
  if (Image* d = playerDisplayImage.get())
    if (Image* a = at(playerImages, avatar)) d->sprite = a->sprite;
  Log::info(std::to_string(avatar) + "Get Player Image");
  // The field gets the stored form, not the filtered one, so saving without an edit keeps the name
  // as it was. No change callback is raised for this load.
  if (input) input->setTextWithoutNotify(storedName(playerName));
  if (Text* t = displayText.get()) t->text = shown;
}

void UserProfile::SetPref() {
  const std::string typed = inputField ? inputField->text() : std::string();
  const std::string name = storedName(typed);
  // Built from the cut name that is about to be stored, so the label matches what the next load
  // will show.
  if (Text* t = displayText.get()) t->text = shownName(name);
  keys::Name.write(prefs(), name);
  if (NewMainMenu* m = NewMainMenu::instance.get())
    if (SceneObject* panel = m->userProfile.get()) panel->setActive(false);
}

void UserProfile::SetFlagPref(int index) {
  // Button 3 becomes index 2, and that index is what is stored.
  const int i = index - 1;
  Image* flag = at(Flags, i);
  if (Image* d = displayFlag.get(); d && flag) d->sprite = flag->sprite;
  keys::FlagValue.write(prefs(), i);
  if (Image* mark = selecteFlag.get(); mark && flag)
    mark->gameObject().transform().setPosition(flag->gameObject().transform().position());
  Log::info("Set Flag Value " + std::to_string(keys::FlagValue.read(prefs())));
}

void UserProfile::SetAvatarChoice(int index) {
  const int i = index - 1;
  if (Image* d = playerDisplayImage.get())
    if (Image* a = at(playerImages, i)) d->sprite = a->sprite;
  // The previous choice is not remembered, so all marks go off before the new one goes on.
  for (const Ref<Image>& m : selectedPlayerImage)
    if (Image* mark = m.get()) mark->setEnabled(false);
  if (Image* mark = at(selectedPlayerImage, i)) mark->setEnabled(true);
  keys::PlayerImage.write(prefs(), i);
  Log::info("Set Player Value " + std::to_string(keys::PlayerImage.read(prefs())));
}

}  // namespace fl
