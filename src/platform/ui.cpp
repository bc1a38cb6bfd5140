/*
 * Places interface elements on their canvases and turns presses into widget state changes and
 * notifications. Placement works by climbing from an element to its canvas, building one rectangle
 * per level. Until an element is laid out its stored anchored position counts, afterwards its
 * transform does, and setters called before that point put it in a queue that the layout system
 * empties. Input enters through the `ui` helpers, which find the widget, let it accept or refuse,
 * and report the outcome to one listener. Value widgets store the new value first and then notify,
 * while loading goes through setters that stay silent.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(Canvas) {
  r.field("sortingOrder", &Canvas::sortingOrder);
  r.field("referenceResolution", &Canvas::referenceResolution);
}

FL_REGISTER(UiRect) {
  r.property("anchoredPosition", &UiRect::anchoredPosition, &UiRect::setAnchoredPosition);
  r.property("size", &UiRect::size, &UiRect::setSize);
  r.property("anchor", &UiRect::anchor, &UiRect::setAnchor);
  r.property("pivot", &UiRect::pivot, &UiRect::setPivot);
}

FL_REGISTER(OnScreenControls) {
  r.field("moveStick", &OnScreenControls::moveStick);
  r.field("buttons", &OnScreenControls::buttons);
}

FL_REGISTER(Graphic) {
  r.field("color", &Graphic::color);
  r.field("raycastTarget", &Graphic::raycastTarget);
}

FL_REGISTER(Text) {
  r.field("text", &Text::text);
  r.field("fontSize", &Text::fontSize);
  r.field("alignment", &Text::alignment);
}

FL_REGISTER(Image) {
  r.field("sprite", &Image::sprite);
  r.field("imageType", &Image::imageType);
  r.field("fillMethod", &Image::fillMethod);
  r.field("preserveAspect", &Image::preserveAspect);
  r.property("fillAmount", &Image::fillAmount, &Image::setFillAmount);
}

FL_REGISTER(Selectable) { r.field("interactable", &Selectable::interactable); }

FL_REGISTER(Button) {
  r.field("onClick", &Button::onClick);
  r.method("Press", &Button::click);
}

// Loading writes `isOn` through the silent setter, while `SetIsOn`, called by name, goes through
// the setter that notifies. Slider is split the same way.
FL_REGISTER(Toggle) {
  r.property("isOn", &Toggle::isOn, &Toggle::setIsOnWithoutNotify);
  r.field("onValueChanged", &Toggle::onValueChanged);
  r.method("SetIsOn", &Toggle::setIsOn);
}

FL_REGISTER(Slider) {
  r.property("minValue", &Slider::minValue, &Slider::setMinValueWithoutNotify);
  r.property("maxValue", &Slider::maxValue, &Slider::setMaxValueWithoutNotify);
  r.property("wholeNumbers", &Slider::wholeNumbers, &Slider::setWholeNumbersWithoutNotify);
  r.property("value", &Slider::value, &Slider::setValueWithoutNotify);
  r.field("onValueChanged", &Slider::onValueChanged);
  r.method("SetValue", &Slider::setValue);
}

FL_REGISTER(Scrollbar) {
  r.property("value", &Scrollbar::value, &Scrollbar::setValueWithoutNotify);
  r.property("size", &Scrollbar::size, &Scrollbar::setSize);
  r.field("numberOfSteps", &Scrollbar::numberOfSteps);
  r.field("onValueChanged", &Scrollbar::onValueChanged);
}

FL_REGISTER(ScrollRect) {
  r.field("content", &ScrollRect::content);
  r.field("viewport", &ScrollRect::viewport);
  r.field("horizontal", &ScrollRect::horizontal);
  r.field("vertical", &ScrollRect::vertical);
  r.field("horizontalScrollbar", &ScrollRect::horizontalScrollbar);
  r.field("verticalScrollbar", &ScrollRect::verticalScrollbar);
  r.property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::setNormalizedPosition);
}

FL_REGISTER(InputField) {
  r.field("textComponent", &InputField::textComponent);
  r.field("placeholder", &InputField::placeholder);
  r.property("characterLimit", &InputField::characterLimit, &InputField::setCharacterLimit);
  r.property("text", &InputField::text, &InputField::setTextWithoutNotify);
  r.field("onValueChanged", &InputField::onValueChanged);
  r.field("onEndEdit", &InputField::onEndEdit);
}

namespace {
// NaN has to be caught first: its comparisons are all false, so `std::clamp` would hand it
// straight back.
float clamp01Safe(float v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0f, 1.0f);
}

const Vec2 kDefaultCanvas{960, 540};

// Where an element is on its canvas, and what its children are placed against.
struct Frame {
  UiBox box;
  // In canvas units. A child's local position is measured from this point, not from a corner of
  // the box.
  Vec2 pivotPoint{0, 0};
  Vec2 pivot{0.5f, 0.5f};  // the pivot as a fraction of the box
  // Copied down from parent to child, so `canvasFit` can read it from an element at any depth.
  Vec2 canvasSize = kDefaultCanvas;
};

// Falls back as a whole if either side is below 1, infinite or NaN (which fails `>=`). `canvasFit`
// divides by both sides, so neither may be zero.
Vec2 canvasSizeOf(const Canvas& c) {
  Vec2 s = c.referenceResolution;
  return (s.x >= 1 && s.y >= 1 && std::isfinite(s.x) && std::isfinite(s.y)) ? s : kDefaultCanvas;
}

Frame canvasFrame(Vec2 size) {
  Frame f;
  f.box = {{0, 0}, size};
  f.pivotPoint = size * 0.5f;
  f.canvasSize = size;
  return f;
}

Vec2 localXY(const SceneObject& o) {
  const Vec3& p = o.transform().localPosition();
  return {p.x, p.y};
}

// Recurses up to the nearest canvas or the top of the tree, then adds one offset per level on the
// way back. Example: on a 960x540 canvas (pivot point 480,270), a rect with anchor and pivot
// (0,0), anchored position (50,20) and size 100x40 gets offset (-480,-270) + (50,20) =
// (-430,-250). Its pivot point is then (50,20) and its box runs from (50,20) to (150,60).
Frame frameOf(const SceneObject& obj) {
  // A canvas ends the climb even when it has parents, so a nested canvas starts its own
  // coordinates and its own transform plays no part.
  if (const Canvas* c = obj.getComponent<Canvas>()) return canvasFrame(canvasSizeOf(*c));
  const Transform* parentT = obj.transform().parent();
  Frame parent = parentT ? frameOf(parentT->gameObject()) : canvasFrame(kDefaultCanvas);
  Frame f = parent;
  const UiRect* r = obj.getComponent<UiRect>();
  if (!r) {
    // Passes the parent's rect on, moved by its own local position.
    Vec2 d = localXY(obj);
    f.box = {parent.box.min + d, parent.box.max + d};
    f.pivotPoint = parent.pivotPoint + d;
    return f;
  }
  // Once laid out, the transform is the truth, since scripts may have moved it. Before that it
  // doesn't hold the placement yet, so the same offset is worked out from the fields.
  Vec2 offset = r->laidOut() ? localXY(obj) : (r->anchor() - parent.pivot) * parent.box.size() + r->anchoredPosition();
  f.pivotPoint = parent.pivotPoint + offset;
  f.box.min = f.pivotPoint - r->pivot() * r->size();
  f.box.max = f.box.min + r->size();
  f.pivot = r->pivot();
  return f;
}

// Calls fn for every UiRect placed directly against obj's rect: its children's, and those of
// children without a UiRect of their own, which pass obj's rect on.
template <class Fn>
void forEachPlacedChild(SceneObject& obj, const Fn& fn) {
  for (Transform* t : obj.transform().children()) {
    SceneObject& c = t->gameObject();
    // `frameOf` stops at a nested canvas, so nothing below it is placed against obj's rect.
    if (c.getComponent<Canvas>()) continue;
    if (UiRect* r = c.getComponent<UiRect>()) fn(*r);
    else forEachPlacedChild(c, fn);
  }
}

// Lays out the elements loaded or made since the last pass: once a scene is built (before the
// creation calls), and before each frame's scripts and drawing for copies made during play.
class UiLayout : public EngineSystem {
 public:
  explicit UiLayout(Engine&) {}
  void queue(UiRect& r) { pending_.emplace_back(&r); }
  void flush() {
    // Laying out never queues more, so the list can be walked as it stands.
    for (Ref<UiRect>& r : pending_)
      if (UiRect* rect = r.get(); rect && !rect->laidOut()) rect->layOut();
    // The order of the queue doesn't matter: laying out an element uses its parent's size and
    // pivot, which come from fields, and not the parent's position.
    pending_.clear();
  }
  void sceneStarting(int) override { flush(); }
  void frameStage(float) override { flush(); }
  void renderStage() override { flush(); }

 private:
  std::vector<Ref<UiRect>> pending_;
};
const Engine::SystemRegistration<UiLayout> layoutRegistration(45);

}  // namespace

// ---------------------------------------------------------------------------------------------
// UiRect

Vec2 UiRect::anchorReference() const {
  // Without a parent the default canvas stands in. Anchor (1, 0.5) then gives (0.5 * 960, 0) =
  // (480, 0).
  const SceneObject* o = gameObjectPtr();
  const Transform* parentT = o ? o->transform().parent() : nullptr;
  Frame parent = parentT ? frameOf(parentT->gameObject()) : canvasFrame(kDefaultCanvas);
  return (anchor_ - parent.pivot) * parent.box.size();
}

Vec2 UiRect::anchoredPosition() const {
  const SceneObject* o = gameObjectPtr();
  // `anchored_` is only what was last written. After layout a script may have moved the transform,
  // so the answer is derived from there.
  if (!laidOut_ || !o) return anchored_;
  return localXY(*o) - anchorReference();
}

void UiRect::setAnchoredPosition(const Vec2& p) {
  anchored_ = p;
  if (laidOut_) layOut();
  else queueLayout();
}

void UiRect::layOut() {
  SceneObject* o = gameObjectPtr();
  if (!o) return;
  Vec2 xy = anchorReference() + anchored_;
  // Only x and y belong to the layout; z is read back and kept.
  Vec3 local = o->transform().localPosition();
  local.x = xy.x;
  local.y = xy.y;
  o->transform().setLocalPosition(local);
  laidOut_ = true;
}

void UiRect::queueLayout() {
  if (queued_) return;
  Engine* e = Engine::currentOrNull();
  UiLayout* l = e ? e->system<UiLayout>() : nullptr;
  // Returns with `queued_` still false, so a later setter can try again once an engine with the
  // layout system is running.
  if (!l) return;
  queued_ = true;
  l->queue(*this);
}

void UiRect::setSize(const Vec2& s) {
  SceneObject* o = gameObjectPtr();
  if (!laidOut_ || !o) {
    size_ = s;
    queueLayout();
    return;
  }
  // The children's anchored positions must be read before the size changes, because reading them
  // subtracts an offset that depends on this size. Example: in a parent 200 wide with pivot 0.5, a
  // child with anchor x 1 and anchored x -10 has local x 90. At width 300 it is rewritten to 150 -
  // 10 = 140; left at 90 it would read back as -60.
  std::vector<std::pair<UiRect*, Vec2>> kept;
  forEachPlacedChild(*o, [&](UiRect& c) { kept.emplace_back(&c, c.anchoredPosition()); });
  size_ = s;
  for (auto& [c, p] : kept) c->setAnchoredPosition(p);
}

void UiRect::setPivot(const Vec2& p) {
  SceneObject* o = gameObjectPtr();
  if (!laidOut_ || !o) {
    pivot_ = p;
    queueLayout();
    return;
  }
  // The same read, change, rewrite order as in `setSize`. This element's transform stays put, so
  // its rect shifts around the pivot point and the children are moved to follow the rect.
  std::vector<std::pair<UiRect*, Vec2>> kept;
  forEachPlacedChild(*o, [&](UiRect& c) { kept.emplace_back(&c, c.anchoredPosition()); });
  pivot_ = p;
  for (auto& [c, q] : kept) c->setAnchoredPosition(q);
}

void UiRect::setAnchor(const Vec2& a) {
  // Read under the old anchor; after the assignment the same transform would give a different
  // anchored position.
  Vec2 keep = anchoredPosition();
  anchor_ = a;
  setAnchoredPosition(keep);
}

// ---------------------------------------------------------------------------------------------
// Image

void Image::setFillAmount(float v) { fillAmount_ = clamp01Safe(v); }

// ---------------------------------------------------------------------------------------------
// Selectable, Button, Toggle

bool Selectable::acceptsInput() const {
  // Tested afresh at each press, so a widget that an earlier action hid or disabled refuses the
  // next one. Setters such as `setIsOn` and `setValue` don't ask, so code can still change a
  // widget the player can't use.
  const SceneObject* o = gameObjectPtr();
  return o && !o->destroyed() && interactable && isActiveAndEnabled();
}

bool Button::click() {
  if (!acceptsInput()) return false;
  onClick.invoke();
  return true;
}

void Toggle::setIsOn(bool on) {
  if (isOn_ == on) return;
  isOn_ = on;
  notify();
}

bool Toggle::click() {
  if (!acceptsInput()) return false;
  setIsOn(!isOn_);
  return true;
}

void Toggle::notify() {
  // The state is copied too, so all listeners of this round get the same value even if one of them
  // flips the toggle. That flip runs its own full round before this one goes on.
  bool v = isOn_;
  auto ls = listeners_;  // a listener may add or clear listeners
  onValueChanged.invokeWith(Arg::ofBool(v));
  for (auto& fn : ls) fn(v);
}

// ---------------------------------------------------------------------------------------------
// Slider

float Slider::constrain(float v) const {
  // The limits may be given in reverse, and `std::clamp` needs them in order. NaN becomes the
  // lower limit.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers_) v = std::round(v);
  return v;
}

void Slider::setValue(float v) {
  // Compares values as readers see them, so a drag beyond the end of the range, with the handle
  // already there, notifies nobody.
  float before = value();
  value_ = constrain(v);
  if (value_ != before) notify();
}

// Stored raw on purpose: a file may give value 50 before maxValue 100, and constraining it at once
// against the default maximum of 1 would lose it. `value()` constrains on reading.
void Slider::setValueWithoutNotify(float v) { value_ = v; }

float Slider::normalizedValue() const {
  // Avoids dividing by zero. A reversed range still works: min 10, max 0 and value 7.5 give -2.5 /
  // -10 = 0.25.
  if (min_ == max_) return 0;
  return clamp01Safe((value() - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) { setValue(lerp(min_, max_, clamp01Safe(t))); }

// `before` must be read by the caller before it changes the range or rounding. The constrained
// value is stored for good: with value 8, lowering the maximum to 5 notifies with 5, and raising
// it to 10 again leaves 5.
void Slider::reconstrain(float before) {
  value_ = constrain(value_);
  if (value_ != before) notify();
}

void Slider::setMinValue(float v) {
  float before = value();
  min_ = v;
  reconstrain(before);
}
void Slider::setMaxValue(float v) {
  float before = value();
  max_ = v;
  reconstrain(before);
}
void Slider::setWholeNumbers(bool on) {
  float before = value();
  wholeNumbers_ = on;
  reconstrain(before);
}

bool Slider::drag(float v) {
  if (!acceptsInput()) return false;
  setValue(v);
  return true;
}

void Slider::notify() {
  float v = value();
  auto ls = listeners_;
  onValueChanged.invokeWith(Arg::ofFloat(v));
  for (auto& fn : ls) fn(v);
}

// ---------------------------------------------------------------------------------------------
// Scrollbar, ScrollRect

float Scrollbar::constrain(float v) const {
  v = clamp01Safe(v);
  // N steps are N stops with both ends included, hence N - 1 gaps; the test also keeps the divisor
  // above zero. With 5 steps, 0.6 * 4 = 2.4 rounds to 2 and gives 0.5.
  if (numberOfSteps > 1) {
    float steps = static_cast<float>(numberOfSteps - 1);
    v = std::round(v * steps) / steps;
  }
  return v;
}

void Scrollbar::setValue(float v) {
  float nv = constrain(v);
  // Compared after snapping, so small drags that stay on the same stop tell nobody.
  if (nv == value_) return;
  value_ = nv;
  auto ls = listeners_;
  onValueChanged.invokeWith(Arg::ofFloat(nv));
  for (auto& fn : ls) fn(nv);
}

void Scrollbar::setValueWithoutNotify(float v) { value_ = constrain(v); }
void Scrollbar::setSize(float s) { size_ = clamp01Safe(s); }

bool Scrollbar::drag(float v) {
  if (!acceptsInput()) return false;
  setValue(v);
  return true;
}

void ScrollRect::setNormalizedPosition(const Vec2& p) {
  // Each bar gets this position through its own constraint, so a stepped bar may show a snapped
  // value while `pos_` keeps the exact one.
  pos_ = {clamp01Safe(p.x), clamp01Safe(p.y)};
  apply();
}
void ScrollRect::setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, pos_.y}); }
void ScrollRect::setVerticalNormalizedPosition(float y) { setNormalizedPosition({pos_.x, y}); }

void ScrollRect::apply() {
  // Linked bars follow the view silently: the view moved, nobody dragged a bar.
  if (Scrollbar* h = horizontalScrollbar.get()) h->setValueWithoutNotify(pos_.x);
  if (Scrollbar* v = verticalScrollbar.get()) v->setValueWithoutNotify(pos_.y);
}

// ---------------------------------------------------------------------------------------------
// InputField

void InputField::setTextWithoutNotify(std::string_view t) {
  // Both this and `setCharacterLimit` cut the text, so a file may give the two in either order.
  text_ = characterLimit_ > 0 ? ui::utf8Truncate(t, static_cast<size_t>(characterLimit_)) : std::string(t);
  showText();
}

void InputField::setText(std::string_view t) {
  std::string before = text_;
  setTextWithoutNotify(t);
  // Compared after the cut: with limit 3 and text "abc", typing "d" yields "abc" again and no
  // notification, though `type` still returns true.
  if (text_ != before) onValueChanged.invokeWith(Arg::ofString(text_));
}

void InputField::setCharacterLimit(int n) {
  // A negative limit becomes 0, which means none. Shortening the text here is silent, and a higher
  // limit later doesn't bring the cut characters back.
  characterLimit_ = std::max(0, n);
  setTextWithoutNotify(std::string(text_));
}

bool InputField::type(std::string_view chars) {
  if (!acceptsInput()) return false;
  setText(text_ + std::string(chars));
  return true;
}

bool InputField::endEdit() {
  if (!acceptsInput()) return false;
  onEndEdit.invokeWith(Arg::ofString(text_));
  return true;
}

void InputField::showText() {
  if (Text* t = textComponent.get()) t->text = text_;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace ui {

namespace {
std::function<void(const Press&)>& pressListener() {
  static std::function<void(const Press&)> fn;
  return fn;
}
bool told(Press p) {
  // Called after the widget has acted, and for refused presses too. `text` is a view of the
  // caller's characters, so a listener that keeps it needs its own copy.
  if (auto& fn = pressListener()) fn(p);
  return p.taken;
}
}  // namespace

void setPressListener(std::function<void(const Press&)> fn) { pressListener() = std::move(fn); }

bool click(SceneObject& obj) {
  // A button and a toggle on one object would be a content mistake; the first one wins.
  bool taken = false;
  // The search ends at the first widget even if it refuses, so a disabled button isn't passed over
  // for a toggle behind it. Leaving at once also means the component list isn't walked on after
  // actions have run.
  for (auto& c : obj.components()) {
    if (auto* b = dynamic_cast<Button*>(c.get())) {
      taken = b->click();
      break;
    }
    if (auto* t = dynamic_cast<Toggle*>(c.get())) {
      taken = t->click();
      break;
    }
  }
  return told({Press::Kind::Click, &obj, 0, {}, taken});
}

bool drag(SceneObject& obj, float v) {
  bool taken = false;
  // The scroll bar is tried only when there is no slider, not when the slider refuses.
  if (auto* s = obj.getComponent<Slider>()) taken = s->drag(v);
  else if (auto* b = obj.getComponent<Scrollbar>()) taken = b->drag(v);
  return told({Press::Kind::Drag, &obj, v, {}, taken});
}

bool type(SceneObject& obj, std::string_view chars) {
  auto* f = obj.getComponent<InputField>();
  return told({Press::Kind::Type, &obj, 0, chars, f && f->type(chars)});
}

bool endEdit(SceneObject& obj) {
  auto* f = obj.getComponent<InputField>();
  return told({Press::Kind::EndEdit, &obj, 0, {}, f && f->endEdit()});
}

UiBox canvasBox(const SceneObject& obj) { return frameOf(obj).box; }

CanvasFit canvasFit(const SceneObject& obj, const Vec2& screen) {
  Vec2 size = frameOf(obj).canvasSize;
  CanvasFit fit;
  // The smaller ratio makes the whole canvas fit. A 960x540 canvas on a 1920x1200 screen has
  // ratios 2 and 2.22, so the scale is 2 and the offset (0, (1200 - 1080) / 2) = (0, 60). A
  // negative screen size gives scale 0 and not a mirrored canvas.
  fit.scale = std::max(std::min(screen.x / size.x, screen.y / size.y), 0.0f);
  fit.offset = (screen - size * fit.scale) * 0.5f;
  return fit;
}

UiBox screenBox(const SceneObject& obj, const Vec2& screen) {
  Frame f = frameOf(obj);
  CanvasFit fit = canvasFit(obj, screen);
  return {fit.apply(f.box.min), fit.apply(f.box.max)};
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  // Continuation bytes in UTF-8 have the top bits 10; counting the other bytes counts one per code
  // point.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string utf8Truncate(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) {
      // Cuts only where the next character begins, so no character is split. With two 3-byte
      // characters and n = 1, the second starts at byte 3 and the first 3 bytes are returned. With
      // n = 0 the first character already ends it, giving an empty string.
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

}  // namespace ui

}  // namespace fl
