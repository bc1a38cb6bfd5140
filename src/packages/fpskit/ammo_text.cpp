/*
 * Writes two counts into a Text, rebuilding the string only when a count or the display mode
 * differs from what was last written. onFirstFrame finds the Text, onFrame compares, formats and
 * then records what is shown.
 */
#include "packages/fpskit/ammo_text.h"

#include <charconv>

namespace fl {

FL_REGISTER(AmmoText) {
  r.field("text", &AmmoText::text);
  r.field("magazine", &AmmoText::magazine, FieldRuntime);
  r.field("reserve", &AmmoText::reserve, FieldRuntime);
  r.field("showMagazines", &AmmoText::showMagazines, FieldRuntime);
}

namespace {
void appendInt(std::string& out, int v) {
  // The longest 32-bit int takes 11 characters with its sign, so to_chars cannot run out of room
  // here.
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}
}  // namespace

void AmmoText::format(std::string& out, int magazine, int reserve, bool showMagazines) {
  out.clear();
  if (showMagazines) {
    appendInt(out, magazine);
    out += " / ";
  }
  appendInt(out, reserve);
}

void AmmoText::onFirstFrame() {
  if (!text) text = getComponent<Text>();
  buffer_.reserve(32);
}

void AmmoText::onFrame() {
  int mode = showMagazines ? 1 : 0;
  // shownMode_ starts at -1, which neither mode equals, so the first write happens whatever the
  // counts are.
  if (magazine == shownMagazine_ && reserve == shownReserve_ && mode == shownMode_) return;
  Text* t = text.get();
  // Leaving before the shown values are recorded keeps the update pending until there is a Text.
  if (!t) return;
  format(buffer_, magazine, reserve, showMagazines);
  // Assigning into the text's own storage reuses its room once it has grown.
  t->text.assign(buffer_);
  shownMagazine_ = magazine;
  shownReserve_ = reserve;
  shownMode_ = mode;
}

}  // namespace fl
