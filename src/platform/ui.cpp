#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace fl {

FL_REGISTER(Canvas) { r.field("sortingOrder", &Canvas::sortingOrder); }

FL_REGISTER(UiRect) {
  r.field("anchoredPosition", &UiRect::anchoredPosition);
  r.field("size", &UiRect::size);
  r.field("anchor", &UiRect::anchor);
  r.field("pivot", &UiRect::pivot);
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
float clamp01Safe(float v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Image

void Image::setFillAmount(float v) { fillAmount_ = clamp01Safe(v); }

// ---------------------------------------------------------------------------------------------
// Selectable, Button, Toggle

bool Selectable::acceptsInput() const {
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
  bool v = isOn_;
  auto ls = listeners_;  // a listener may add or clear listeners
  onValueChanged.invokeWith(Arg::ofBool(v));
  for (auto& fn : ls) fn(v);
}

// ---------------------------------------------------------------------------------------------
// Slider

float Slider::constrain(float v) const {
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers_) v = std::round(v);
  return v;
}

void Slider::setValue(float v) {
  float before = value();
  value_ = constrain(v);
  if (value_ != before) notify();
}

void Slider::setValueWithoutNotify(float v) { value_ = v; }

float Slider::normalizedValue() const {
  if (min_ == max_) return 0;
  return clamp01Safe((value() - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) { setValue(lerp(min_, max_, clamp01Safe(t))); }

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
  if (numberOfSteps > 1) {
    float steps = static_cast<float>(numberOfSteps - 1);
    v = std::round(v * steps) / steps;
  }
  return v;
}

void Scrollbar::setValue(float v) {
  float nv = constrain(v);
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
  text_ = characterLimit_ > 0 ? ui::utf8Truncate(t, static_cast<size_t>(characterLimit_)) : std::string(t);
  showText();
}

void InputField::setText(std::string_view t) {
  std::string before = text_;
  setTextWithoutNotify(t);
  if (text_ != before) onValueChanged.invokeWith(Arg::ofString(text_));
}

void InputField::setCharacterLimit(int n) {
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

bool click(SceneObject& obj) {
  // A button and a toggle on one object would be a content mistake; the first one wins.
  for (auto& c : obj.components()) {
    if (auto* b = dynamic_cast<Button*>(c.get())) return b->click();
    if (auto* t = dynamic_cast<Toggle*>(c.get())) return t->click();
  }
  return false;
}

bool drag(SceneObject& obj, float v) {
  if (auto* s = obj.getComponent<Slider>()) return s->drag(v);
  if (auto* b = obj.getComponent<Scrollbar>()) return b->drag(v);
  return false;
}

bool type(SceneObject& obj, std::string_view chars) {
  auto* f = obj.getComponent<InputField>();
  return f && f->type(chars);
}

bool endEdit(SceneObject& obj) {
  auto* f = obj.getComponent<InputField>();
  return f && f->endEdit();
}

UiBox screenBox(const SceneObject& obj, const Vec2& screen) {
  if (obj.getComponent<Canvas>()) return {{0, 0}, screen};
  const UiRect* r = obj.getComponent<UiRect>();
  const Transform* parentT = obj.transform().parent();
  UiBox parent{{0, 0}, screen};
  if (parentT) parent = screenBox(parentT->gameObject(), screen);
  if (!r) return parent;
  Vec2 anchorPoint = parent.min + r->anchor * parent.size();
  Vec2 min = anchorPoint + r->anchoredPosition - r->pivot * r->size;
  return {min, min + r->size};
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string utf8Truncate(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) {
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

}  // namespace ui

}  // namespace fl
