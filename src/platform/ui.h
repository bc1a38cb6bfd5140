#pragma once
// Interface components: the pieces of the menus and the HUD, loadable from scene files.
//
// They hold state only; the window front-end draws them and turns the player's clicks into the
// same calls the headless driver and tests make (`ui::click`, `ui::drag`, `ui::type`, ...). A press
// by a player and a press from a test follow one rule: a widget that is hidden (its object or a
// parent inactive), disabled or not interactable does nothing.
//
// Placement. A canvas is a rectangle of `referenceResolution` units (the screen the interface is
// designed for), drawn scaled to fit the real screen and centred on it, so a layout reads the same
// on any screen and in headless runs. Canvas units grow right and up from its bottom-left corner.
// An element's `UiRect` gives its size, its `pivot` (a point of its own rect in 0..1) and its
// `anchor` (a point of the parent's rect in 0..1); the `anchoredPosition` is the offset from the
// anchor to the pivot. The element's transform is the same placement seen from the parent's pivot:
//
//     localPosition.xy = (anchor - parent's pivot) * parent's size + anchoredPosition
//
// so a script that moves an element's transform moves what is drawn, and moving one element onto
// another's world position lays their pivots on each other, whatever their parents and anchors.
// The two are one state: reading anchoredPosition reads it back from the transform. An object
// under a canvas without a UiRect passes its parent's rect on, moved by its local position.
// Files give the fields in any order, and children are built before their parents' components, so
// an element writes its transform from its anchored position in a layout pass once its parents are
// complete: when its scene is built (before any creation call), and for elements copied or made
// during play, before the next frame's scripts and drawing (or at once by `UiRect::layOut`).
//
// Value widgets (slider, toggle, scroll bar, text input) tell their `onValueChanged` actions when a
// change by the player or by code moves their value; an action loaded from scene data without an
// "arg" is handed the widget's new value, one with an "arg" keeps its own. Loading a value from a
// file never notifies (the scene is not started yet), nor does `set...WithoutNotify`.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace fl {

// Marks the root of an interface tree (a screen-space panel set drawn over the 3D view).
class Canvas : public Behaviour {
  FL_OBJECT(Canvas, Behaviour)
 public:
  int sortingOrder = 0;  // canvases with a higher order are drawn over lower ones
  Vec2 referenceResolution{960, 540};  // the canvas's size in its own units
};

// Where an element sits and how big it is (see Placement above).
class UiRect : public Component {
  FL_OBJECT(UiRect, Component)
 public:
  Vec2 anchoredPosition() const;
  void setAnchoredPosition(const Vec2& p);
  // Changing the size or pivot keeps the children's anchored positions; changing the anchor keeps
  // this element's own.
  const Vec2& size() const { return size_; }
  void setSize(const Vec2& s);
  const Vec2& anchor() const { return anchor_; }
  void setAnchor(const Vec2& a);
  const Vec2& pivot() const { return pivot_; }
  void setPivot(const Vec2& p);

  // Whether the transform has been written from the anchored position yet; layOut() writes it.
  bool laidOut() const { return laidOut_; }
  void layOut();
  // The offset from the parent's pivot to this element's anchor, in canvas units.
  Vec2 anchorReference() const;

 private:
  void queueLayout();
  Vec2 anchored_{0, 0};
  Vec2 size_{100, 100};
  Vec2 anchor_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  bool laidOut_ = false;
  bool queued_ = false;
};

// The touch-controls package's on-screen play controls (a move stick and buttons). The window
// draws them while this component is enabled and its object active: the mission and match scenes
// show and hide the object as play starts and stops, and the menus have none.
class OnScreenControls : public Behaviour {
  FL_OBJECT(OnScreenControls, Behaviour)
 public:
  bool moveStick = true;
  // The touch buttons to show, by the names of TouchControls (input.h), in the order they fill the
  // right-hand cluster from its bottom-right corner.
  std::vector<std::string> buttons{"Fire", "Aim", "Jump", "Crouch", "Reload", "Grenade", "Sprint", "Switch",
                                   "Melee", "Use"};
};

struct UiBox {
  Vec2 min{0, 0};
  Vec2 max{0, 0};
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool contains(const Vec2& p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// ---------------------------------------------------------------------------------------------
// Graphics

// Something drawn: a colour and whether it takes touches.
class Graphic : public Behaviour {
  FL_OBJECT(Graphic, Behaviour)
 public:
  Color color = Color::white;
  bool raycastTarget = true;
};

enum class TextAnchor : uint8_t {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::array<const char*, 9> names{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                    "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                    "LowerLeft",  "LowerCenter",  "LowerRight"};
};

class Text : public Graphic {
  FL_OBJECT(Text, Graphic)
 public:
  Text() {
    color = Color{0.196f, 0.196f, 0.196f, 1};
    raycastTarget = false;
  }
  std::string text;  // shown as it stands (many texts are Chinese, UTF-8)
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

enum class ImageType : uint8_t { Simple, Sliced, Tiled, Filled };
template <>
struct EnumNames<ImageType> {
  static constexpr std::array<const char*, 4> names{"Simple", "Sliced", "Tiled", "Filled"};
};
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
template <>
struct EnumNames<FillMethod> {
  static constexpr std::array<const char*, 5> names{"Horizontal", "Vertical", "Radial90", "Radial180",
                                                    "Radial360"};
};

class Image : public Graphic {
  FL_OBJECT(Image, Graphic)
 public:
  std::string sprite;  // picture name; empty draws a plain rectangle in `color`
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  bool preserveAspect = false;

  float fillAmount() const { return fillAmount_; }
  // Kept within 0..1 whatever is written: bars are set from ratios such as kills / total, and a
  // total of 0 must not leave a bar in a state no one can draw. NaN reads as an empty bar.
  void setFillAmount(float v);

 private:
  float fillAmount_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Widgets the player presses

// Base of every widget a player can operate.
class Selectable : public Behaviour {
  FL_OBJECT(Selectable, Behaviour)
 public:
  bool interactable = true;
  // True when a press by the player would reach this widget now: its object is active in the
  // hierarchy and not being destroyed, the component is enabled and the widget is interactable.
  bool acceptsInput() const;
};

class Button : public Selectable {
  FL_OBJECT(Button, Selectable)
 public:
  ActionList onClick;
  // A press by the player. Returns whether the press was taken (the actions ran).
  bool click();
};

class Toggle : public Selectable {
  FL_OBJECT(Toggle, Selectable)
 public:
  ActionList onValueChanged;  // actions without an arg get the new state as a bool

  bool isOn() const { return isOn_; }
  void setIsOn(bool on);  // notifies when the state changes
  void setIsOnWithoutNotify(bool on) { isOn_ = on; }
  // A press by the player: flips the state. Returns whether the press was taken.
  bool click();
  void addValueListener(std::function<void(bool)> fn) { listeners_.push_back(std::move(fn)); }
  void removeAllValueListeners() { listeners_.clear(); }

 private:
  void notify();
  bool isOn_ = true;
  std::vector<std::function<void(bool)>> listeners_;
};

class Slider : public Selectable {
  FL_OBJECT(Slider, Selectable)
 public:
  ActionList onValueChanged;  // actions without an arg get the new value as a float

  // The value always reads within [minValue, maxValue] (rounded when wholeNumbers), whatever
  // order a file gave the fields in.
  float value() const { return constrain(value_); }
  void setValue(float v);  // notifies when the value changes
  void setValueWithoutNotify(float v);
  float normalizedValue() const;
  void setNormalizedValue(float t);

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  // Changing the range or the rounding keeps the value inside it and notifies if that moved it.
  void setMinValue(float v);
  void setMaxValue(float v);
  void setWholeNumbers(bool on);
  // The same without telling anyone (the loader uses these).
  void setMinValueWithoutNotify(float v) { min_ = v; }
  void setMaxValueWithoutNotify(float v) { max_ = v; }
  void setWholeNumbersWithoutNotify(bool on) { wholeNumbers_ = on; }

  // The player drags the handle to v. Returns whether the drag was taken.
  bool drag(float v);

  void addValueListener(std::function<void(float)> fn) { listeners_.push_back(std::move(fn)); }
  void removeAllValueListeners() { listeners_.clear(); }

 private:
  float constrain(float v) const;
  void reconstrain(float before);
  void notify();
  float min_ = 0;
  float max_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;  // as written; value() constrains it
  std::vector<std::function<void(float)>> listeners_;
};

class Scrollbar : public Selectable {
  FL_OBJECT(Scrollbar, Selectable)
 public:
  ActionList onValueChanged;  // actions without an arg get the new value as a float
  int numberOfSteps = 0;      // 0 or 1: continuous; otherwise the value snaps to that many steps

  float value() const { return value_; }
  void setValue(float v);  // clamped to 0..1 (and snapped); notifies when it changes
  void setValueWithoutNotify(float v);
  float size() const { return size_; }
  void setSize(float s);  // the handle's share of the track, 0..1
  bool drag(float v);

  void addValueListener(std::function<void(float)> fn) { listeners_.push_back(std::move(fn)); }

 private:
  float constrain(float v) const;
  float value_ = 0;
  float size_ = 0.2f;
  std::vector<std::function<void(float)>> listeners_;
};

// A scroll view: its content moves under a viewport. Normalised positions run 0..1 on each axis
// (0 = left / bottom edge of the content in view).
class ScrollRect : public Behaviour {
  FL_OBJECT(ScrollRect, Behaviour)
 public:
  Ref<UiRect> content;
  Ref<UiRect> viewport;
  bool horizontal = true;
  bool vertical = true;
  Ref<Scrollbar> horizontalScrollbar;
  Ref<Scrollbar> verticalScrollbar;

  Vec2 normalizedPosition() const { return pos_; }
  void setNormalizedPosition(const Vec2& p);
  float horizontalNormalizedPosition() const { return pos_.x; }
  float verticalNormalizedPosition() const { return pos_.y; }
  void setHorizontalNormalizedPosition(float x);
  void setVerticalNormalizedPosition(float y);

 private:
  void apply();
  Vec2 pos_{0, 1};  // a fresh view shows the top-left of its content
};

// A one-line text input. `characterLimit` counts characters (not bytes), so a Chinese name is cut
// at a character boundary; 0 means no limit.
class InputField : public Selectable {
  FL_OBJECT(InputField, Selectable)
 public:
  Ref<Text> textComponent;  // where the text is shown, if set
  Ref<Text> placeholder;    // drawn while the text is empty, if set
  ActionList onValueChanged;  // actions without an arg get the text
  ActionList onEndEdit;       // likewise, when editing ends

  const std::string& text() const { return text_; }
  void setText(std::string_view t);  // cut to the limit; notifies onValueChanged when it changes
  void setTextWithoutNotify(std::string_view t);
  int characterLimit() const { return characterLimit_; }
  void setCharacterLimit(int n);

  // The player types, or ends editing (enter or leaving the field). Return whether taken.
  bool type(std::string_view chars);
  bool endEdit();

 private:
  void showText();
  std::string text_;
  int characterLimit_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Helpers for drivers, the bot and tests

namespace ui {
// A press on an object's button or toggle (the first one found on it), as a player would press
// it. Returns whether the press was taken.
bool click(SceneObject& obj);
// Drags the object's slider or scroll bar to v as a player would. Returns whether taken.
bool drag(SceneObject& obj, float v);
// Types into the object's text input / ends its editing, as a player would.
bool type(SceneObject& obj, std::string_view chars);
bool endEdit(SceneObject& obj);

// The element's rectangle in its canvas's units, from the transforms and UiRects of it and its
// parents (an element not laid out yet is placed from its anchored position).
UiBox canvasBox(const SceneObject& obj);
// How an element's canvas sits on a screen of the given size in pixels: canvas units times
// `scale`, plus `offset` (the canvas keeps its shape and is centred).
struct CanvasFit {
  float scale = 1;
  Vec2 offset{0, 0};
  Vec2 apply(const Vec2& p) const { return offset + p * scale; }
};
CanvasFit canvasFit(const SceneObject& obj, const Vec2& screen);
// The element's rectangle on the screen, in pixels from its bottom-left corner.
UiBox screenBox(const SceneObject& obj, const Vec2& screen);

// What a press through the helpers above did, for whoever keeps a record of a run's input.
struct Press {
  enum class Kind : uint8_t { Click, Drag, Type, EndEdit };
  Kind kind = Kind::Click;
  const SceneObject* object = nullptr;
  float value = 0;        // drag
  std::string_view text;  // type
  bool taken = false;
};
// One listener, told after each press is made; an empty function removes it.
void setPressListener(std::function<void(const Press&)> fn);

// Number of characters (code points) in UTF-8 text, and the text cut to at most n characters.
size_t utf8Length(std::string_view s);
std::string utf8Truncate(std::string_view s, size_t n);
}  // namespace ui

}  // namespace fl
