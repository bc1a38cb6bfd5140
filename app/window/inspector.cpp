/*
 * Draws the inspector panel with ImGui and turns the user's clicks and edits into changes to the
 * game. draw lays out the scene trees above and the selected object below; drawTree sets the
 * selection, and the other draw methods show fields read through the model's readFields. Widgets
 * do not write to the game: they fill change_, a single slot in which a later edit replaces an
 * earlier one, and apply hands it to applyChange once the window is closed. The editKey_ state
 * carries a text or rotation edit from frame to frame, because the widgets' values are rebuilt in
 * each draw.
 */
#include "inspector.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace fl::window {

namespace {

const ImVec4 kDim(0.55f, 0.55f, 0.55f, 1.0f);
// The panel's text scale; popups it opens are windows of their own and take it on too.
constexpr float kPanelScale = 0.65f;
const ImVec4 kError(1.0f, 0.45f, 0.4f, 1.0f);

// The instance id keeps apart the same field on two components, so an edit held on one does not
// show up in the other.
std::string key(const Component& c, const FieldInfo& f) { return std::to_string(c.instanceId()) + "." + f.name; }

const char* kindName(FieldKind k) {
  switch (k) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::Double: return "double";
    case FieldKind::String: return "string";
    case FieldKind::Enum: return "enum";
    case FieldKind::Vector: return "vector";
    case FieldKind::Rotation: return "rotation";
    case FieldKind::Colour: return "colour";
    case FieldKind::Reference: return "reference";
    case FieldKind::List: return "list";
    case FieldKind::Record: return "record";
    case FieldKind::Other: return "value";
  }
  return "value";
}

}  // namespace

void Inspector::draw(Engine& engine, int width, int height) {
  // Reset first, so a hidden panel leaves no claim on the pointer from an earlier frame.
  pointerTaken_ = false;
  if (!visible) return;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Places the panel 10 pixels from the right edge, at 45% of the window's width but at most 560.
  // A 1920 pixel window gives min(864, 560) = 560 and x = 1350; a 1000 pixel one gives 450 and x =
  // 540.
  ImGui::SetNextWindowPos(ImVec2(w - std::min(w * 0.45f, 560.0f) - 10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(std::min(w * 0.45f, 560.0f), h - 20), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.92f);
  // False means the panel is collapsed or clipped; End is still required then. The close button
  // clears visible through the pointer.
  if (!ImGui::Begin("Inspector", &visible, ImGuiWindowFlags_NoSavedSettings)) {
    pointerTaken_ = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    ImGui::End();
    return;
  }
  ImGui::SetWindowFontScale(kPanelScale);
  const float treeHeight = ImGui::GetContentRegionAvail().y * 0.4f;

  ImGui::BeginChild("tree", ImVec2(0, treeHeight), true);
  const SceneManager& scenes = engine.scenes();
  const Scene* active = scenes.activeScene();
  // The node's id comes from the scene handle, not the title, so scenes with equal names stay
  // separate nodes. The offset turns the handle -1, used below for objects kept across loads, into
  // 999999. The open state is a starting value that the user can change.
  auto sceneTree = [&](int handle, const std::string& title, bool open) {
    ImGui::SetNextItemOpen(open, ImGuiCond_Once);
    if (!ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<intptr_t>(handle) + 1000000), ImGuiTreeNodeFlags_None,
                           "%s", title.c_str()))
      return;
    for (SceneObject* root : sceneRoots(engine, handle)) drawTree(*root);
    ImGui::TreePop();
  };
  if (active) sceneTree(active->handle, "scene " + std::to_string(active->buildIndex) + " " + active->name, true);
  else ImGui::TextColored(kDim, "no scene loaded");
  for (int i = 0; i < scenes.sceneCount(); ++i) {
    const Scene& s = scenes.sceneAt(i);
    if (active && s.handle == active->handle) continue;
    sceneTree(s.handle, "scene " + std::to_string(s.buildIndex) + " " + s.name + " (additive)", false);
  }
  if (!sceneRoots(engine, -1).empty()) sceneTree(-1, "kept across loads", false);
  ImGui::EndChild();

  ImGui::BeginChild("object", ImVec2(0, 0), false);
  // The tree was drawn first, so an object clicked there shows its details in the same frame.
  if (SceneObject* obj = selected_.get(); obj && !obj->destroyed()) {
    bool on = obj->activeSelf();
    // The checkbox flips a local copy; the object itself changes in apply. The empty slots are the
    // component, field and method, which SetActive does not use.
    if (ImGui::Checkbox("##selfActive", &on)) change_ = {Change::SetActive, obj, nullptr, {}, on, {}};
    ImGui::SameLine();
    ImGui::TextUnformatted(objectPath(*obj).c_str());
    if (!obj->activeInHierarchy()) {
      ImGui::SameLine();
      ImGui::TextColored(kDim, "(inactive)");
    }
    ImGui::TextColored(kDim, "tag %s   layer %d   scene handle %d", obj->tag.c_str(), obj->layer(), obj->sceneHandle());
    drawTransform(*obj);
    if (!error_.empty()) ImGui::TextColored(kError, "%s", error_.c_str());
    const auto& comps = obj->components();
    for (size_t i = 0; i < comps.size(); ++i)
      if (comps[i]) drawComponent(*comps[i], i);
  } else {
    // A nonzero generation means the handle was once set, which tells a vanished object from no
    // selection at all.
    ImGui::TextColored(kDim, selected_.rawGeneration() ? "the selected object is gone" : "select an object above");
  }
  ImGui::EndChild();

  // An active item counts as well, so a drag that leaves the panel keeps the pointer until it is
  // released. The hover test asks about the current window and must come before End.
  pointerTaken_ = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows) || ImGui::IsAnyItemActive();
  ImGui::End();
  // Waits until the drawing is over, because a change could alter the child and component lists
  // the code above is walking.
  apply();
}

void Inspector::drawTree(SceneObject& obj) {
  const std::vector<Transform*>& children = obj.transform().children();
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  if (selected_.get() == &obj) flags |= ImGuiTreeNodeFlags_Selected;
  // The widgets below use the same labels for each object, so the instance id is what makes their
  // ids distinct.
  ImGui::PushID(static_cast<int>(obj.instanceId()));
  bool on = obj.activeSelf();
  if (ImGui::Checkbox("##active", &on)) change_ = {Change::SetActive, &obj, nullptr, {}, on, {}};
  ImGui::SameLine();
  // The push here and the pop below test the same state and must agree. They do because the
  // checkbox above has only queued its change.
  if (!obj.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, kDim);
  bool open = ImGui::TreeNodeEx("##node", flags, "%s", obj.name.empty() ? "(unnamed)" : obj.name.c_str());
  if (!obj.activeInHierarchy()) ImGui::PopStyleColor();
  // A click on the arrow opens or closes the node without selecting. A new selection drops the
  // error, which belonged to an edit of the earlier object.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) {
    selected_ = &obj;
    error_.clear();
  }
  if (open) {
    for (Transform* ch : children)
      if (ch && !ch->gameObject().destroyed()) drawTree(ch->gameObject());
    ImGui::TreePop();
  }
  ImGui::PopID();
}

void Inspector::drawTransform(SceneObject& obj) {
  const Transform& t = obj.transform();
  // Starts with a word where key() starts with a number, so a transform's rotation cannot share a
  // key with a component's field.
  const std::string k = "transform." + std::to_string(obj.instanceId());
  // Queues the whole vector even if one axis moved; the other two are sent back as they were read
  // in this frame.
  auto edit = [&](TransformPart part, const Vec3& v) {
    Change c;
    c.kind = Change::SetTransform;
    c.object = &obj;
    c.part = part;
    c.value = Json::array({v.x, v.y, v.z});
    change_ = std::move(c);
  };
  if (!ImGui::BeginTable("transform", 2, ImGuiTableFlags_BordersInnerV)) return;
  ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 0.4f);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.6f);
  auto row = [](const char* name) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(name);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
  };
  // Local copies for the widgets to edit. Passing &p.x lets ImGui treat x, y and z as an array of
  // three floats, so they must lie next to each other in Vec3. Equal limits of 0 and 0 leave the
  // drag unbounded.
  Vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
  row("local position");
  if (ImGui::DragFloat3("##position", &p.x, 0.05f, 0, 0, "%.3f", ImGuiSliderFlags_NoRoundToFormat))
    edit(TransformPart::Position, p);
  row("local rotation");
  if (dragDegrees(k, e)) edit(TransformPart::Rotation, e);
  row("local scale");
  if (ImGui::DragFloat3("##scale", &s.x, 0.01f, 0, 0, "%.3f", ImGuiSliderFlags_NoRoundToFormat))
    edit(TransformPart::Scale, s);
  ImGui::EndTable();
}

bool Inspector::dragDegrees(const std::string& k, Vec3& degrees) {
  // Held in the frame before this one: a drag dropped while its widget was not drawn is forgotten.
  if (editKey_ == k && editFrame_ == ImGui::GetFrameCount() - 1) degrees = editDegrees_;
  bool changed = ImGui::DragFloat3("##degrees", &degrees.x, 0.5f, 0, 0, "%.2f deg", ImGuiSliderFlags_NoRoundToFormat);
  // Remembers the angles for the next frame. If a drag reaches a pitch of 95 in frame 100, frame
  // 101 finds editFrame_ equal to 101 - 1 and starts from 95 again, whatever angles the stored
  // rotation reads back as.
  if (ImGui::IsItemActive()) {
    editKey_ = k;
    editDegrees_ = degrees;
    editFrame_ = ImGui::GetFrameCount();
  } else if (editKey_ == k) {
    // On release the key is given up, and the next frame shows the angles read from the rotation.
    editKey_.clear();
  }
  return changed;
}

void Inspector::drawComponent(Component& c, size_t index) {
  // The position in the component list serves as the id, so two components of the same type keep
  // separate headers and widgets.
  ImGui::PushID(static_cast<int>(index));
  const TypeInfo& type = c.type();
  if (ImGui::CollapsingHeader(type.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    // Fields are read inside the open header, so a collapsed component costs no reading.
    std::vector<FieldView> fields = readFields(c);
    if (fields.empty()) ImGui::TextColored(kDim, "no fields");
    if (!fields.empty() && ImGui::BeginTable("fields", 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV)) {
      ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 0.4f);
      ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.6f);
      for (const FieldView& f : fields) drawField(c, f);
      ImGui::EndTable();
    }
    // SameLine after each button keeps them in one row; the NewLine after the loop ends that row.
    for (const MethodInfo* m : buttonMethods(type)) {
      if (ImGui::Button(m->name.c_str())) change_ = {Change::Call, c.gameObjectPtr(), &c, {}, {}, m->name};
      ImGui::SameLine();
    }
    ImGui::NewLine();
  }
  ImGui::PopID();
}

void Inspector::drawField(Component& c, const FieldView& f) {
  const FieldInfo& info = *f.info;
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(info.name.c_str());
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s%s", kindName(f.kind), (info.flags & FieldRuntime) ? ", run-time state" : "");
  ImGui::TableSetColumnIndex(1);
  // The value widgets share the label "##v"; the field's name keeps their ids apart within the
  // component.
  ImGui::PushID(info.name.c_str());
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Records the component and field along with the value, so that applyChange can check the
  // component's owner before writing.
  auto edit = [&](Json v) {
    Change ch;
    ch.kind = Change::SetField;
    ch.object = c.gameObjectPtr();
    ch.component = &c;
    ch.field = f.info;
    ch.value = std::move(v);
    change_ = std::move(ch);
  };
  switch (f.kind) {
    case FieldKind::Bool: {
      bool b = f.value.get<bool>();
      if (ImGui::Checkbox("##v", &b)) edit(b);
      break;
    }
    case FieldKind::Int: {
      // The widget is signed 64-bit, so an unsigned value above INT64_MAX is shown as INT64_MAX
      // instead of wrapping to a negative number.
      long long v = f.value.is_number_unsigned()
                        ? static_cast<long long>(std::min<uint64_t>(f.value.get<uint64_t>(), INT64_MAX))
                        : f.value.get<long long>();
      if (ImGui::InputScalar("##v", ImGuiDataType_S64, &v, nullptr, nullptr, "%lld")) edit(static_cast<int64_t>(v));
      break;
    }
    case FieldKind::Float:
    case FieldKind::Double: {
      // Both kinds are edited as a double; a float field's result is narrowed again before it is
      // queued. The display has 4 or 8 significant digits, and NoRoundToFormat keeps the edited
      // value from being rounded to them.
      double v = f.value.get<double>();
      bool isFloat = f.kind == FieldKind::Float;
      if (ImGui::DragScalar("##v", ImGuiDataType_Double, &v, 0.05f, nullptr, nullptr, isFloat ? "%.4g" : "%.8g",
                           ImGuiSliderFlags_NoRoundToFormat))
        edit(isFloat ? Json(static_cast<float>(v)) : Json(v));
      break;
    }
    case FieldKind::String: {
      const std::string k = key(c, info);
      // While the field is being edited the buffer starts from the text typed so far, not from the
      // game's value, which stays unchanged until the edit ends.
      const bool editing = editKey_ == k;
      char buf[1024];
      std::snprintf(buf, sizeof buf, "%s", editing ? editText_.c_str() : f.value.get<std::string>().c_str());
      ImGui::InputText("##v", buf, sizeof buf);
      if (ImGui::IsItemActive()) {
        editKey_ = k;
        editText_ = buf;
      }
      // The text is queued once, when the widget loses focus after a change, not at each
      // keystroke. The key is dropped after that, and only if it is still this field's.
      if (ImGui::IsItemDeactivatedAfterEdit()) edit(std::string(buf));
      if (ImGui::IsItemDeactivated() && editKey_ == k) editKey_.clear();
      break;
    }
    case FieldKind::Enum: {
      const std::vector<std::string>& names = info.enumNames;
      std::string current = f.value.is_string() ? f.value.get<std::string>() : f.text;
      if (ImGui::BeginCombo("##v", current.c_str())) {
        ImGui::SetWindowFontScale(kPanelScale);
        // Each entry is drawn before it is compared, so the current one is listed too, but picking
        // it queues nothing.
        for (const std::string& n : names)
          if (ImGui::Selectable(n.c_str(), n == current) && n != current) edit(n);
        ImGui::EndCombo();
      }
      break;
    }
    case FieldKind::Vector: {
      float v[4] = {0, 0, 0, 0};
      // Takes at most four numbers. With fewer than two there is no drag widget and the field's
      // text is shown. That branch tests the count again because the drag also returns false when
      // simply not touched.
      const size_t n = f.value.is_array() ? std::min<size_t>(f.value.size(), 4) : 0;
      for (size_t i = 0; i < n; ++i) v[i] = f.value[i].get<float>();
      const int count = static_cast<int>(n);
      if (count >= 2 &&
          ImGui::DragScalarN("##v", ImGuiDataType_Float, v, count, 0.05f, nullptr, nullptr, "%.4g",
                             ImGuiSliderFlags_NoRoundToFormat))
        edit(Json(std::vector<float>(v, v + count)));
      else if (count < 2)
        ImGui::TextUnformatted(f.text.c_str());
      break;
    }
    case FieldKind::Rotation: {
      // Edited as degrees but queued as a quaternion, the form in which the field itself is saved.
      Vec3 e = f.degrees;
      if (dragDegrees(key(c, info), e)) edit(rotationValue(e));
      break;
    }
    case FieldKind::Colour: {
      float col[4] = {0, 0, 0, 1};
      const bool known = f.value.is_array() && f.value.size() == 4;
      if (known)
        for (size_t i = 0; i < 4; ++i) col[i] = f.value[i].get<float>();
      // Colours above 1 (glows) are left as they are: the edit is not clamped to 0..1.
      if (known && ImGui::ColorEdit4("##v", col,
                                     ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR |
                                         ImGuiColorEditFlags_AlphaPreviewHalf))
        edit(Json(std::vector<float>(col, col + 4)));
      else if (!known)
        ImGui::TextUnformatted(f.text.c_str());
      break;
    }
    case FieldKind::List:
    case FieldKind::Record: drawValue(f.value, info.holdsReference, f.text.c_str()); break;
    case FieldKind::Reference:
      if (f.value.is_null()) ImGui::TextColored(kDim, "None");
      else ImGui::TextUnformatted(f.text.c_str());
      break;
    default: ImGui::TextUnformatted(f.text.c_str()); break;
  }
  ImGui::PopID();
}

void Inspector::drawValue(const Json& v, bool holdsReference, const char* label) {
  // An object with "ref" in a field that holds references is one value, a path, and so is not
  // opened as a record. Empty containers also take the one-line way.
  const bool nested = v.is_array() || (v.is_object() && !(holdsReference && v.contains("ref")));
  if (!nested || v.empty()) {
    ImGui::TextUnformatted(describe(v, holdsReference).c_str());
    return;
  }
  if (!ImGui::TreeNodeEx("##items", ImGuiTreeNodeFlags_SpanAvailWidth, "%s", label)) return;
  // The index is the id for array items and object members alike. The iterator's key() exists for
  // objects only, hence the choice of name below.
  size_t i = 0;
  for (auto it = v.begin(); it != v.end(); ++it, ++i) {
    ImGui::PushID(static_cast<int>(i));
    std::string name = v.is_array() ? std::to_string(i) : it.key();
    // Only inner containers recurse. In [[1, 2, 3], [4, 5, 6]] the first item is described as "(1,
    // 2, 3)" and printed as "0: (1, 2, 3)", while an inner list of five numbers is described as "5
    // items" and becomes a node of its own.
    const bool inner = it->is_array() || (it->is_object() && !(holdsReference && it->contains("ref")));
    // Short number arrays (vectors, colours) read best on one line.
    if (inner && !(it->is_array() && describe(*it, false).front() == '(')) {
      std::string sub = name + ": " + describe(*it, holdsReference);
      drawValue(*it, holdsReference, sub.c_str());
    } else {
      ImGui::Text("%s: %s", name.c_str(), describe(*it, holdsReference).c_str());
    }
    ImGui::PopID();
  }
  ImGui::TreePop();
}

void Inspector::apply() {
  // The slot is emptied before the change is applied, so one click acts once.
  Change c = std::move(change_);
  change_ = {};
  // The handles are read again: an object may have gone since the panel was drawn.
  std::string why;
  // Nothing is the outcome of a frame without an edit and leaves error_ alone, so a refusal stays
  // readable until a later change succeeds or another object is clicked.
  switch (applyChange(c, why)) {
    case Outcome::Nothing: break;
    case Outcome::Applied: error_.clear(); break;
    case Outcome::Refused: error_ = std::move(why); break;
  }
}

}  // namespace fl::window
