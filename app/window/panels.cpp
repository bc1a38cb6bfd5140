/*
 * Draws the game's canvases into one full-screen ImGui window and turns the mouse into presses,
 * drags and typing on them. Panels::draw sets the order: the canvas trees are walked first, which
 * paints them and fills targets_ in paint order, then the touch controls get the pointer, and the
 * canvases get it only if those did not take it. A press is remembered across frames in pressed_
 * for widgets or in pressOnTouch_ and touchHeld_ for touch controls, and is settled on release.
 * Text inputs are real ImGui items whose state is kept in edits_ by instance id.
 */
#include "panels.h"

#include "kit_overlay.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace fl::window {

namespace {

ImU32 colour(const Color& c, float alphaScale = 1) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaScale, 0.0f, 1.0f)));
}

// Canvas coordinates grow up from the bottom of the screen; ImGui's grow down from the top.
UiBox flip(const UiBox& b, float height) { return {Vec2(b.min.x, height - b.max.y), Vec2(b.max.x, height - b.min.y)}; }
ImVec2 im(const Vec2& v) { return ImVec2(v.x, v.y); }

// An enabled Selectable counts even while it accepts no input, so a dimmed button still stops the
// pointer from reaching what lies beneath it.
bool takesTouches(const SceneObject& o) {
  for (const auto& c : o.components()) {
    if (const auto* s = dynamic_cast<const Selectable*>(c.get()); s && s->enabled()) return true;
    if (const auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->enabled() && g->raycastTarget) return true;
  }
  return false;
}

// The first object from o up its parents that carries a widget a press operates.
SceneObject* widgetOwner(SceneObject* o) {
  // A press on a button's label climbs from the Text to the Button. The Selectable test comes
  // before the Canvas test, so a widget on the canvas object itself is still found, but the walk
  // does not go past the nearest canvas.
  for (; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
    if (o->getComponent<Selectable>()) return o;
    if (o->getComponent<Canvas>()) return nullptr;
  }
  return nullptr;
}

void drawImage(ImDrawList& dl, const Image& img, const UiBox& b) {
  ImU32 c = colour(img.color);
  // The fill amount matters only for the Filled type; other images are drawn whole.
  float fill = img.imageType == ImageType::Filled ? img.fillAmount() : 1.0f;
  if (fill <= 0) return;
  if (fill >= 1) {
    dl.AddRectFilled(im(b.min), im(b.max), c);
    return;
  }
  switch (img.fillMethod) {
    case FillMethod::Horizontal:
      dl.AddRectFilled(im(b.min), ImVec2(b.min.x + (b.max.x - b.min.x) * fill, b.max.y), c);
      break;
    case FillMethod::Vertical:
      // Flipped boxes have their bottom at max.y, so lowering the top edge makes the fill rise
      // from the bottom.
      dl.AddRectFilled(ImVec2(b.min.x, b.max.y - (b.max.y - b.min.y) * fill), im(b.max), c);
      break;
    default: {
      // Radial fills as a pie from the top, clockwise, cut to the element's rectangle.
      const float pi = 3.14159265f;
      // The method sets how far a full fill reaches: Radial180 at fill 0.5 sweeps 0.5 * 2 * pi *
      // 0.5, a quarter turn.
      float sweep = fill * 2 * pi * (img.fillMethod == FillMethod::Radial90    ? 0.25f
                                     : img.fillMethod == FillMethod::Radial180 ? 0.5f
                                                                               : 1.0f);
      Vec2 ctr = b.center();
      // Half the diagonal lets the pie reach the corners; the clip rectangle trims the rest.
      float r = std::hypot(b.max.x - b.min.x, b.max.y - b.min.y) * 0.5f;
      dl.PushClipRect(im(b.min), im(b.max), true);
      dl.PathLineTo(im(ctr));
      // With y growing downwards, -pi/2 is straight up and rising angles turn clockwise.
      dl.PathArcTo(im(ctr), r, -pi / 2, -pi / 2 + sweep, 32);
      dl.PathFillConvex(c);
      dl.PopClipRect();
    }
  }
}

void drawText(ImDrawList& dl, const Text& t, const UiBox& b, float scale) {
  if (t.text.empty()) return;
  ImFont* font = ImGui::GetFont();
  // The font size is limited in canvas units first and scaled afterwards, so the size on screen
  // can fall outside 4 to 200.
  float size = static_cast<float>(std::clamp(t.fontSize, 4, 200)) * scale;
  if (size < 1) return;
  float wrap = std::max(b.max.x - b.min.x, 1.0f);
  const char* s = t.text.c_str();
  const char* e = s + t.text.size();
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrap, s, e);
  int a = static_cast<int>(t.alignment);
  // Alignment values count through a 3 by 3 grid row by row from the top left: 5 gives column 2
  // and row 1, the right edge at middle height. Each step moves the text by half of the free
  // space.
  int col = a % 3, row = a / 3;
  float x = b.min.x + (wrap - ts.x) * 0.5f * col;
  float y = b.min.y + ((b.max.y - b.min.y) - ts.y) * 0.5f * row;
  // Two pixels of slack keep glyph edges from being cut, while text that overflows the box is
  // still clipped.
  ImVec4 clip(b.min.x - 2, b.min.y - 2, b.max.x + 2, b.max.y + 2);
  dl.AddText(font, size, ImVec2(x, y), colour(t.color), s, e, wrap, &clip);
}

}  // namespace

void Panels::draw(Engine& engine, int width, int height) {
  const float h = static_cast<float>(height);
  const Vec2 screen(static_cast<float>(width), h);
  ImGuiIO& io = ImGui::GetIO();
  const Vec2 mouse(io.MousePos.x, io.MousePos.y);
  // Only the start of a press is blocked by pointerElsewhere. Holding and releasing still come
  // through, so a drag begun on the game can go on and end over another window.
  const bool pressed = !pointerElsewhere && ImGui::IsMouseClicked(0), held = io.MouseDown[0], released = ImGui::IsMouseReleased(0);

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(screen.x, screen.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // Never brought to front on focus, so that a click on the game does not cover other ImGui
  // windows.
  ImGui::Begin(kInterfaceWindow, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList& dl = *ImGui::GetWindowDrawList();

  // Both are rebuilt by the canvas walk below; pointer handling must come after it to see this
  // frame's boxes.
  targets_.clear();
  typing_ = false;
  std::vector<Canvas*> canvases;
  for (Canvas* c : engine.findObjectsOfType<Canvas>()) {
    if (!c->enabled()) continue;
    // A canvas inside another is drawn as part of the outer one.
    bool nested = false;
    // Any ancestor with a Canvas counts, even a disabled one, in which case the inner canvas is
    // not drawn either.
    for (Transform* p = c->transform().parent(); p && !nested; p = p->parent()) nested = p->gameObject().getComponent<Canvas>();
    if (!nested) canvases.push_back(c);
  }
  // Canvases with equal sortingOrder keep the order they were found in. Later ones are painted
  // over earlier ones and also win the pointer.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  drawKitOverlay(dl, engine, screen);
  for (Canvas* c : canvases) drawCanvasTree(dl, c->gameObject(), screen, h, ui::canvasFit(c->gameObject(), screen).scale);
  // Text inputs no longer drawn forget their edit state.
  for (auto it = edits_.begin(); it != edits_.end();) {
    // Reads the mark and clears it in one step: an entry survives only if drawInputField sets it
    // again on the next draw.
    if (!std::exchange(it->second.seen, false)) it = edits_.erase(it);
    else ++it;
  }

  Input* input = Input::get();
  bool onTouch = input && touchControls(dl, *input, shownControls(engine), mouse, pressed, held, released, width, height);
  // A press that began on the touch controls stays theirs after it slides off, so it cannot
  // operate a widget underneath.
  if (!onTouch && !pressOnTouch_) pointerOnCanvases(mouse, pressed, held, released);

  bool overTarget = false;
  for (const Target& t : targets_) overTarget |= t.box.contains(mouse);
  // Also true while a widget or touch control holds a press that has left its box, so a drag does
  // not leak to other users of the pointer.
  pointerTaken_ = overTarget || onTouch || pressOnTouch_ || static_cast<bool>(pressed_.get()) ||
                  ImGui::IsAnyItemActive() || ImGui::IsAnyItemHovered();
  ImGui::End();
  ImGui::PopStyleVar(2);
}

namespace {
// A text input draws its own text as it is edited, and its placeholder only while that is empty:
// the texts it names are not drawn a second time.
bool shownByInputField(const Text& txt) {
  // Only the direct parent is looked at; a text nested deeper under the field is drawn as usual.
  Transform* parent = txt.gameObject().transform().parent();
  const InputField* f = parent ? parent->gameObject().getComponent<InputField>() : nullptr;
  if (!f || !f->enabled()) return false;
  if (f->textComponent.get() == &txt) return true;
  return f->placeholder.get() == &txt && !f->text().empty();
}
}  // namespace

// Paints an object before its children, so children and later siblings lie on top. An inactive or
// destroyed object hides its whole subtree and gives it no targets.
void Panels::drawCanvasTree(ImDrawList& dl, SceneObject& obj, const Vec2& screen, float height, float scale) {
  if (obj.destroyed() || !obj.activeInHierarchy()) return;
  UiBox box = flip(ui::screenBox(obj, screen), height);
  for (const auto& comp : obj.components()) {
    Component* c = comp.get();
    if (auto* img = dynamic_cast<Image*>(c); img && img->enabled()) drawImage(dl, *img, box);
    else if (auto* txt = dynamic_cast<Text*>(c); txt && txt->enabled() && !shownByInputField(*txt)) drawText(dl, *txt, box, scale);
  }
  // Widgets show their state over their pictures: a frame when pressable, a dim when not.
  if (auto* b = obj.getComponent<Button>(); b && b->enabled()) {
    bool hot = !pointerElsewhere && b->acceptsInput() && box.contains(Vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y));
    if (!b->acceptsInput()) dl.AddRectFilled(im(box.min), im(box.max), IM_COL32(0, 0, 0, 90));
    else if (hot) dl.AddRectFilled(im(box.min), im(box.max), IM_COL32(255, 255, 255, pressed_.get() == &obj ? 70 : 35));
    // A button without an Image has no picture of its own, so it gets an outline to be visible.
    if (!obj.getComponent<Image>()) dl.AddRect(im(box.min), im(box.max), IM_COL32(230, 230, 230, 200), 3, 0, 2);
  }
  if (auto* t = obj.getComponent<Toggle>(); t && t->enabled()) {
    // The tick box is a square of at most 28 pixels: a row 40 high gets a 28 pixel box with 6
    // pixels above and below.
    float s = std::min(box.max.y - box.min.y, 28.0f);
    ImVec2 a(box.min.x + 4, (box.min.y + box.max.y - s) * 0.5f), z(a.x + s, a.y + s);
    dl.AddRect(a, z, IM_COL32(240, 240, 240, t->acceptsInput() ? 255 : 120), 2, 0, 2);
    if (t->isOn()) dl.AddRectFilled(ImVec2(a.x + 5, a.y + 5), ImVec2(z.x - 5, z.y - 5), IM_COL32(90, 200, 90, 255));
  }
  if (auto* sl = obj.getComponent<Slider>(); sl && sl->enabled()) {
    float cy = (box.min.y + box.max.y) * 0.5f;
    float x = box.min.x + (box.max.x - box.min.x) * sl->normalizedValue();
    dl.AddRectFilled(ImVec2(box.min.x, cy - 3), ImVec2(box.max.x, cy + 3), IM_COL32(60, 60, 60, 220), 3);
    dl.AddRectFilled(ImVec2(box.min.x, cy - 3), ImVec2(x, cy + 3), IM_COL32(90, 160, 230, 255), 3);
    dl.AddCircleFilled(ImVec2(x, cy), 10, IM_COL32(240, 240, 240, sl->acceptsInput() ? 255 : 120));
  }
  if (auto* sb = obj.getComponent<Scrollbar>(); sb && sb->enabled()) {
    bool vertical = box.max.y - box.min.y > box.max.x - box.min.x;
    dl.AddRectFilled(im(box.min), im(box.max), IM_COL32(40, 40, 40, 120));
    // The handle covers at least 5% of the track, so it stays visible for very long content.
    float v = sb->value(), s = std::clamp(sb->size(), 0.05f, 1.0f);
    if (vertical) {
      // Value 0 puts the handle at the bottom and 1 at the top: on a 200 pixel track with size
      // 0.25 and value 1, len is 50 and the handle fills the top 50 pixels.
      float len = (box.max.y - box.min.y) * s, y1 = box.max.y - (box.max.y - box.min.y - len) * v;
      dl.AddRectFilled(ImVec2(box.min.x, y1 - len), ImVec2(box.max.x, y1), IM_COL32(200, 200, 200, 200), 3);
    } else {
      float len = (box.max.x - box.min.x) * s, x0 = box.min.x + (box.max.x - box.min.x - len) * v;
      dl.AddRectFilled(ImVec2(x0, box.min.y), ImVec2(x0 + len, box.max.y), IM_COL32(200, 200, 200, 200), 3);
    }
  }
  if (auto* f = obj.getComponent<InputField>(); f && f->enabled()) drawInputField(*f, obj, box);
  // Added before the children are walked, so that searching targets_ backwards meets a child
  // before its parent.
  if (takesTouches(obj)) targets_.push_back({Ref<SceneObject>(&obj), box});

  // Children may be added or removed by a press during this walk only after it, so the list holds.
  std::vector<Transform*> children = obj.transform().children();
  for (Transform* ch : children) drawCanvasTree(dl, ch->gameObject(), screen, height, scale);
}

void Panels::drawInputField(InputField& field, SceneObject& obj, const UiBox& box) {
  // Creates the entry on the field's first draw. The instance id keys the state, so it is not tied
  // to the order of drawing.
  Edit& edit = edits_[obj.instanceId()];
  edit.seen = true;
  std::string& buffer = edit.text;
  // While the player edits, ImGui keeps its own copy; between edits the field's text is shown.
  if (!edit.active) buffer = field.text();
  // ImGui edits in this fixed array, which holds at most 511 bytes and the terminating zero.
  char text[512];
  // All fields share the label "##input"; the pushed id is what keeps their ImGui states apart.
  ImGui::PushID(static_cast<int>(obj.instanceId()));
  std::snprintf(text, sizeof text, "%s", buffer.c_str());
  ImGui::SetCursorScreenPos(im(box.min));
  ImGui::SetNextItemWidth(box.max.x - box.min.x);
  // BeginDisabled and EndDisabled must pair up, so nothing between them may change what
  // acceptsInput returns.
  if (!field.acceptsInput()) ImGui::BeginDisabled();
  bool changed = ImGui::InputText("##input", text, sizeof text);
  if (!field.acceptsInput()) ImGui::EndDisabled();
  if (changed) {
    // From "ab" to "abcd" only "cd" is typed; from "ab" to "a" the whole text is set to "a".
    std::string now = text;
    // Characters added at the end are typed; anything else (a deletion, an edit in the middle)
    // replaces the text, as the field itself would after the player's keys.
    if (now.size() > buffer.size() && now.compare(0, buffer.size(), buffer) == 0) ui::type(obj, now.substr(buffer.size()));
    else if (field.acceptsInput()) field.setText(now);
    // The field may have changed or refused the input, so its own text becomes the base for the
    // next comparison.
    buffer = field.text();
  }
  // This asks about the last ImGui item, so no other item may come between it and the InputText.
  // Coming after the change above, endEdit finds the final text in the field.
  if (ImGui::IsItemDeactivated()) ui::endEdit(obj);
  edit.active = ImGui::IsItemActive();
  typing_ |= edit.active;
  ImGui::PopID();
}

void Panels::pointerOnCanvases(const Vec2& mouse, bool pressed, bool held, bool released) {
  auto topmost = [&]() -> SceneObject* {
    // Targets are stored in paint order, so the last one containing the pointer is the one on top.
    // Objects destroyed since then read as null and are passed over.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
      if (SceneObject* o = it->object.get(); o && it->box.contains(mouse)) return o;
    return nullptr;
  };
  auto boxOf = [&](SceneObject* o) -> const UiBox* {
    for (const Target& t : targets_)
      if (t.object.get() == o) return &t.box;
    return nullptr;
  };
  if (pressed) {
    SceneObject* top = topmost();
    // Topmost decides alone: a plain picture over a button takes the press, and without a widget
    // of its own or above it nothing is held.
    pressed_ = Ref<SceneObject>(top ? widgetOwner(top) : nullptr);
  }
  SceneObject* w = pressed_.get();
  if (!w) {
    if (!held) pressed_ = Ref<SceneObject>();
    return;
  }
  // Sliders and scroll bars follow the pointer while it is held.
  if (held && (w->getComponent<Slider>() || w->getComponent<Scrollbar>())) {
    // A widget that was not drawn this frame has no box, so the drag pauses without ending the
    // press.
    if (const UiBox* b = boxOf(w)) {
      Vec2 sz = b->size();
      bool vertical = !w->getComponent<Slider>() && sz.y > sz.x;
      // Measured from the bottom for vertical bars and from the left otherwise. For a slider of 0
      // to 10 across x 100 to 300, a pointer at 250 gives t = 0.75 and the value 7.5. The divisor
      // is at least 1, so an empty box cannot divide by zero.
      float t = vertical ? (b->max.y - mouse.y) / std::max(sz.y, 1.0f) : (mouse.x - b->min.x) / std::max(sz.x, 1.0f);
      t = std::clamp(t, 0.0f, 1.0f);
      if (Slider* s = w->getComponent<Slider>()) ui::drag(*w, s->minValue() + t * (s->maxValue() - s->minValue()));
      else ui::drag(*w, t);
    }
  }
  if (released) {
    // A press counts when it is let go over the widget it began on.
    SceneObject* top = topmost();
    // Sliders and scroll bars are left out because they already followed the drag. A press
    // handler, when set, is called instead of ui::click.
    if (top && widgetOwner(top) == w && (w->getComponent<Button>() || w->getComponent<Toggle>())) press ? press(*w) : ui::click(*w);
    pressed_ = Ref<SceneObject>();
  }
}

const OnScreenControls* Panels::shownControls(Engine& engine) const {
  // Null makes touchControls let go of a held control, so switching the setting off during a press
  // leaves nothing stuck.
  if (!showTouchControls) return nullptr;
  for (OnScreenControls* c : engine.findObjectsOfType<OnScreenControls>())
    if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

void Panels::letGoOfTouch(Input& input) {
  if (!touchHeld_.empty()) {
    // The stick is centred rather than released, as it carries a direction and not a pressed
    // state.
    if (touchHeld_ == "stick") input.setStick(TouchControls::moveStick, Vec2(0));
    else input.releaseTouchButton(touchHeld_);
    touchHeld_.clear();
  }
  pressOnTouch_ = false;
}

bool Panels::touchControls(ImDrawList& dl, Input& input, const OnScreenControls* controls, const Vec2& mouse,
                           bool pressed, bool held, bool released, int width, int height) {
  // Controls can vanish during a press, for example when their component is disabled; the input
  // must not stay held then.
  if (!controls) {
    letGoOfTouch(input);
    return false;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Sizes follow the shorter side within limits: at 1280 by 720 the stick radius is 100.8, the
  // button radius 36 and the button spacing 86.4.
  const float stickRadius = std::clamp(std::min(w, h) * 0.14f, 50.0f, 110.0f);
  const Vec2 stick(stickRadius + 30, h - stickRadius - 30);
  const float r = std::clamp(std::min(w, h) * 0.05f, 22.0f, 40.0f), step = r * 2.4f;
  const Vec2 base(w - r - 24, h - r - 24);
  // The buttons fill a cluster of three rows from the bottom-right corner, right to left.
  struct Pad {
    const std::string* name;
    Vec2 at;
  };
  std::vector<Pad> pads;
  // Each column fills upwards before the next starts to its left: button 4 has column 1 and row 1.
  // Buttons past the sixteenth are not shown.
  for (size_t i = 0; i < controls->buttons.size() && i < 16; ++i) {
    float col = static_cast<float>(i / 3), row = static_cast<float>(i % 3);
    pads.push_back({&controls->buttons[i], base + Vec2(-col * step, -row * step)});
  }

  bool over = controls->moveStick && glm::length(mouse - stick) <= stickRadius;
  const std::string* padUnder = nullptr;
  for (const Pad& p : pads)
    if (glm::length(mouse - p.at) <= r) padUnder = p.name;
  over |= padUnder != nullptr;

  // The press goes to input before the release test below, so a press and release within one frame
  // both arrive, in that order.
  if (pressed && over) {
    pressOnTouch_ = true;
    touchHeld_ = padUnder ? *padUnder : "stick";
    if (padUnder) input.pressTouchButton(*padUnder);
  }
  if (pressOnTouch_ && touchHeld_ == "stick") {
    Vec2 d = (mouse - stick) / stickRadius;
    // Outside the circle the direction is kept and the length limited to 1. The stick's y points
    // up, hence the sign change: with radius 100, a pointer 60 right and 30 above gives (0.6,
    // 0.3).
    if (glm::length(d) > 1) d = glm::normalize(d);
    input.setStick(TouchControls::moveStick, held ? Vec2(d.x, -d.y) : Vec2(0));
  }
  // Testing held as well lets go even if the release itself was not seen.
  if (pressOnTouch_ && (released || !held)) letGoOfTouch(input);

  if (controls->moveStick) {
    // The knob is drawn from the stored stick value, after this frame's input has been applied to
    // it.
    Vec2 v = TouchControls::stick(TouchControls::moveStick);
    Vec2 knob = stick + Vec2(v.x, -v.y) * stickRadius;
    dl.AddCircleFilled(im(stick), stickRadius, IM_COL32(255, 255, 255, 40), 48);
    dl.AddCircle(im(stick), stickRadius, IM_COL32(255, 255, 255, 120), 48, 2);
    dl.AddCircleFilled(im(knob), stickRadius * 0.4f, IM_COL32(255, 255, 255, 110), 32);
  }
  ImFont* font = ImGui::GetFont();
  for (const Pad& p : pads) {
    bool down = TouchControls::button(*p.name) || touchHeld_ == *p.name;
    dl.AddCircleFilled(im(p.at), r, down ? IM_COL32(255, 200, 80, 150) : IM_COL32(255, 255, 255, 45), 32);
    dl.AddCircle(im(p.at), r, IM_COL32(255, 255, 255, 130), 32, 2);
    // The label fits inside the circle: shrunk until its width is within the circle's inner square.
    const char* label = p.name->c_str();
    float size = std::min(r * 0.6f, font->FontSize);
    ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, label);
    const float room = r * 1.5f;
    if (ts.x > room) {
      // With r = 36 the room is 54 pixels, so a label 108 wide is drawn at half its size and
      // measured again for centring.
      size *= room / ts.x;
      ts = font->CalcTextSizeA(size, FLT_MAX, 0, label);
    }
    dl.AddText(font, size, ImVec2(p.at.x - ts.x * 0.5f, p.at.y - ts.y * 0.5f), IM_COL32(255, 255, 255, 230), label);
  }
  // Tells only whether the pointer is over a control; the caller checks pressOnTouch_ for a press
  // that slid off.
  return over;
}

bool pointerOverAnotherWindow() {
  // The window ImGui found under the pointer at the start of this frame; popups count as
  // windows of their own, so a drop-down list over the game is found here too.
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->HoveredWindow) return false;
  // Child windows are judged by their root, so a child of the interface window counts as the game.
  const ImGuiWindow* root = g->HoveredWindow->RootWindow ? g->HoveredWindow->RootWindow : g->HoveredWindow;
  return std::strcmp(root->Name, kInterfaceWindow) != 0;
}

}  // namespace fl::window
