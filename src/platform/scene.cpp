/*
 * Turns JSON documents into live object trees and keeps track of the loaded scenes. Building and
 * starting are separate: a Builder creates objects, fills their fields and resolves references,
 * and only afterwards does start activate their components, so a failed build can be discarded
 * before that. Saving runs the other way, and cloning is a save followed by a build. Scene loads
 * and unloads are queued and carried out in order by applyPending; a single-mode load removes the
 * old scenes only once the new one has been built.
 */
#include "platform/scene.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine.h"
#include "platform/log.h"

namespace fl {

namespace {
constexpr int kMaxDepth = 64;           // object nesting, templates inside templates included
// 64 MiB; readContentFile refuses anything larger before opening it.
constexpr size_t kMaxFileBytes = 64u << 20;

// Everything of a scene document but its objects, for the systems that read scene settings.
Json settingsOf(const Json& doc) {
  Json s = Json::object();
  // A document that is not an object yields an empty settings object, so readers can test for
  // their key without a check of their own.
  if (doc.is_object())
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "objects") s[it.key()] = it.value();
  return s;
}

// Turns the parser's exception into a result and a text; out keeps its old value when parsing
// fails.
bool parseJson(const std::string& file, std::string_view text, Json& out, std::string& error) {
  try {
    out = parseDocument(file, text);
    return true;
  } catch (const LoadError& e) {
    error = e.what();
    return false;
  }
}
}  // namespace

// Returns false for a missing, unreadable or oversized file and leaves out untouched then.
bool readContentFile(const std::string& path, std::string& out) {
  std::error_code ec;
  // The error-code form reports a missing file through ec instead of throwing.
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Template and scene names come from data files; they may only name a file in their folder.
bool isPlainFileName(std::string_view n) {
  if (n.empty() || n.size() > 128 || n == "." || n == "..") return false;
  // Neither slashes, backslashes nor colons are on the list, so a name cannot point into another
  // folder or drive.
  for (char c : n) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
              c == '-' || c == '.' || c == '(' || c == ')';
    if (!ok) return false;
  }
  // Single dots are fine anywhere, as in "door.v2", but two in a row are refused even inside a
  // name.
  return n.find("..") == std::string_view::npos;
}

// ---------------------------------------------------------------------------------------------
// Templates

const Template* TemplateStore::find(std::string_view name) {
  auto it = cache_.find(std::string(name));
  if (it != cache_.end()) return it->second.get();
  std::unique_ptr<Template> t;
  if (!isPlainFileName(name)) {
    Log::error("template name \"" + std::string(name) + "\" is not a plain file name");
  } else {
    std::string file = dir_ + "/" + std::string(name) + ".json";
    std::string text;
    if (!readContentFile(file, text)) {
      Log::error("no template file " + file);
    } else {
      Json j;
      std::string err;
      if (parseJson(file, text, j, err)) {
        if (j.is_object()) t = std::make_unique<Template>(std::string(name), file, std::make_shared<const Json>(std::move(j)));
        else Log::error(file + ": /: expected an object");
      } else {
        Log::error(err);
      }
    }
  }
  // Taken before the move below, which leaves t empty.
  const Template* p = t.get();
  cache_[std::string(name)] = std::move(t);
  return p;
}

// Adds a template without a file. Replacing a name destroys the template stored before, so
// pointers to it from earlier find calls must be dropped.
const Template* TemplateStore::add(std::string name, Json tree) {
  // The made-up path takes the place of a file name in error messages.
  auto t = std::make_unique<Template>(name, "(memory)/" + name, std::make_shared<const Json>(std::move(tree)));
  const Template* p = t.get();
  cache_[std::move(name)] = std::move(t);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Loader

struct SceneLoader::Builder {
  Engine& engine;
  int sceneHandle;
  // Counts nesting across templates too, since the same Builder builds their contents; this also
  // stops a template that contains itself. It is not wound back when a build fails, so a Builder
  // is not used again after an error.
  int depth = 0;

  // Builds one object (and its subtree) into parent; *made is set as soon as the object exists so
  // a failure further down can free what was built.
  void buildObject(const Json& j, Transform* parent, LoadContext& ctx, SceneObject** made) {
    if (++depth > kMaxDepth) ctx.fail("objects nested at most 64 deep");
    if (!j.is_object()) ctx.failFound("an object", j);
    SceneObject* obj = nullptr;
    if (auto t = j.find("template"); t != j.end()) {
      // The copy is built from the template's own tree, and the remaining keys of j are then
      // applied on top of it.
      obj = buildTemplateCopy(j, *t, parent, ctx, made);
    } else {
      obj = engineNewObject("", parent);
      *made = obj;
      applyObjectKeys(*obj, j, ctx, false);
    }
    --depth;
    (void)obj;
  }

  SceneObject* engineNewObject(std::string_view name, Transform* parent) {
    SceneObject* o = engine.newObject(name, parent, true);
    // Only objects without a parent are stamped with the scene; unloadObjectsOf picks out roots by
    // this handle and destroys their trees along with them.
    if (!parent) o->sceneHandle_ = sceneHandle;
    return o;
  }

  SceneObject* buildTemplateCopy(const Json& j, const Json& nameJson, Transform* parent, LoadContext& ctx,
                                 SceneObject** made) {
    LoadContext::Scope ts(ctx, "template");
    if (!nameJson.is_string()) ctx.failFound("a template name", nameJson);
    std::string name = nameJson.get<std::string>();
    const Template* t = ctx.findTemplate ? ctx.findTemplate(name) : nullptr;
    if (!t) ctx.fail("the name of a template in content/templates (no template \"" + name + "\")");
    // The template has its own file, paths and references.
    LoadContext inner;
    inner.file = t->file();
    inner.findTemplate = ctx.findTemplate;
    SceneObject* root = nullptr;
    // Captures root by reference: it is still null here and is filled in while the tree is built,
    // before resolve asks for paths.
    inner.findPath = [&root](std::string_view path) -> SceneObject* {
      if (!root) return nullptr;
      if (path.empty() || path == ".") return root;
      Transform* f = root->transform().find(path);
      return f ? &f->gameObject() : nullptr;
    };
    try {
      buildObject(*t->tree(), parent, inner, &root);
      *made = root;
      // Resolved before the overrides are applied, so a new name or extra children given to the
      // copy cannot disturb paths inside the template.
      inner.resolve();
    } catch (const LoadError& e) {
      // Hands the half-built tree to the caller, which can then discard it.
      if (root) *made = root;
      // Report the template's own file and path, and where the copy was asked for.
      throw LoadError(e.file, e.path, e.message + " (in a copy at " + ctx.file + " " + ctx.path() + ")");
    }
    // Overrides of the copy.
    applyObjectKeys(*root, j, ctx, true);
    return root;
  }

  // Applies the keys of one object description to obj. For a template copy they act as overrides:
  // placement and name replace the template's, children are added to those it has, and components
  // are refused.
  void applyObjectKeys(SceneObject& obj, const Json& j, LoadContext& ctx, bool isTemplateCopy) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      if (key == "template") continue;
      LoadContext::Scope s(ctx, key);
      if (key == "name") {
        if (!v.is_string()) ctx.failFound("a string", v);
        obj.name = v.get<std::string>();
      } else if (key == "tag") {
        if (!v.is_string()) ctx.failFound("a string", v);
        obj.tag = v.get<std::string>();
      } else if (key == "layer") {
        int layer = 0;
        Codec<int>::load(layer, v, ctx);
        if (layer < 0 || layer > 31) ctx.failFound("a layer 0..31", v);
        obj.setLayer(layer);
      } else if (key == "active") {
        bool a = true;
        Codec<bool>::load(a, v, ctx);
        // Set directly, without activating anything; start works out the effective state once the
        // tree is complete.
        obj.activeSelf_ = a;
      } else if (key == "position") {
        Vec3 p;
        Codec<Vec3>::load(p, v, ctx);
        // Position, rotation and scale go straight into the local fields, and the world transform
        // is marked stale once at the end.
        obj.transform().localPos_ = p;
      } else if (key == "rotation") {
        Quat q;
        Codec<Quat>::load(q, v, ctx);
        obj.transform().localRot_ = q;
      } else if (key == "scale") {
        Vec3 sc;
        Codec<Vec3>::load(sc, v, ctx);
        obj.transform().localScale_ = sc;
      } else if (key == "components" && !isTemplateCopy) {
        if (!v.is_array()) ctx.failFound("an array of components", v);
        for (size_t i = 0; i < v.size(); ++i) {
          // Adds the index to the error path, so a message points at the exact entry.
          LoadContext::Scope cs(ctx, i);
          buildComponent(obj, v[i], ctx);
        }
      } else if (key == "children") {
        if (!v.is_array()) ctx.failFound("an array of objects", v);
        for (size_t i = 0; i < v.size(); ++i) {
          LoadContext::Scope cs(ctx, i);
          // Needs no handling on failure: the child already hangs under obj and goes away with the
          // root.
          SceneObject* child = nullptr;
          buildObject(v[i], &obj.transform(), ctx, &child);
        }
      } else {
        // Unknown keys are errors, so a misspelt key is reported and not ignored. The key
        // components also lands here on a template copy.
        ctx.fail(std::string("an object key: name, tag, layer, active, position, rotation, scale, ") +
                 (isTemplateCopy ? "children or template" : "components or children") + " (found \"" + key + "\")");
      }
    }
    obj.transform().worldDirty_ = true;
  }

  void buildComponent(SceneObject& obj, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) ctx.failFound("a component object with a \"type\"", j);
    auto t = j.find("type");
    if (t == j.end() || !t->is_string()) {
      LoadContext::Scope ts(ctx, "type");
      ctx.fail("a component type name");
    }
    const std::string typeName = t->get<std::string>();
    const TypeInfo* type = Types::find(typeName);
    // A registered type may lack a create function; such a type cannot be placed in a scene file.
    if (!type || !type->create) {
      LoadContext::Scope ts(ctx, "type");
      ctx.fail("a registered component type (no type \"" + typeName + "\")");
    }
    // An object already has its Transform, in component slot 0, which is why the loops in start
    // and save begin at 1.
    if (typeName == "Transform") {
      LoadContext::Scope ts(ctx, "type");
      ctx.fail("a component other than Transform (placement is set on the object)");
    }
    std::unique_ptr<Component> c = type->create();
    // Attached before its fields are loaded, so if a field fails the component is discarded with
    // its object.
    Component& comp = obj.addComponent(std::move(c), type->callMask);
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "type") continue;
      LoadContext::Scope fs(ctx, it.key());
      const FieldInfo* f = type->field(it.key());
      // Fields flagged as runtime are reported as if they did not exist; save skips them as well.
      if (!f || (f->flags & FieldRuntime)) ctx.fail("a field of " + typeName + " (no field \"" + it.key() + "\")");
      f->load(comp, it.value(), ctx);
    }
  }
};

// Builds one tree under parent and resolves its references, but does not start it: the caller must
// pass the result to start. On failure it discards what was built, fills error if given and
// returns null.
SceneObject* SceneLoader::build(const std::string& file, const Json& objectJson, Transform* parent, int sceneHandle,
                                LoadContext& ctx, bool allowHandles, std::string* error) {
  Builder b{engine_, sceneHandle};
  ctx.file = file;
  ctx.allowHandles = allowHandles;
  // A lookup set by the caller is kept.
  if (!ctx.findTemplate) ctx.findTemplate = [this](std::string_view n) { return engine_.scenes().templates().find(n); };
  SceneObject* root = nullptr;
  // Refers to the local root, so ctx must not be used to find paths after this call returns.
  ctx.findPath = [&root](std::string_view path) -> SceneObject* {
    if (!root) return nullptr;
    if (path.empty() || path == ".") return root;
    Transform* f = root->transform().find(path);
    return f ? &f->gameObject() : nullptr;
  };
  try {
    b.buildObject(objectJson, parent, ctx, &root);
    // Waits for the whole tree, because a reference may name an object that is built later.
    ctx.resolve();
  } catch (const LoadError& e) {
    if (error) *error = e.what();
    if (root) engine_.discardUnstarted(*root);
    return nullptr;
  }
  return root;
}

// Brings built trees to life in two passes. The first clears the loading flags and works out which
// objects are active, and the second activates components, so the first component to run already
// sees correct states throughout the trees.
void SceneLoader::start(const std::vector<SceneObject*>& roots) {
  // Held as weak references, because activating one object may destroy another that is still
  // waiting.
  std::vector<Ref<SceneObject>> order;
  for (SceneObject* root : roots) {
    std::vector<SceneObject*> stack{root};
    Transform* p = root->transform().parent();
    // The tree may hang under an inactive object, and then none of it becomes active now.
    bool parentActive = p ? p->gameObject().activeInHierarchy() : true;
    root->loading_ = false;
    root->activeInHierarchy_ = root->activeSelf_ && parentActive;
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      order.emplace_back(o);
      auto& kids = o->transform().children();
      // Pushed in reverse so that the first child is popped first: with children A and B the order
      // is A, all of A's subtree, then B.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        SceneObject& k = (*it)->gameObject();
        k.loading_ = false;
        k.activeInHierarchy_ = k.activeSelf_ && o->activeInHierarchy_;
        stack.push_back(&k);
      }
    }
  }
  for (auto& r : order) {
    SceneObject* o = r.get();
    // Checked again here because objects activated earlier may have destroyed this one or switched
    // it off.
    if (!o || !o->activeInHierarchy_) continue;
    o->everActive_ = true;
    // Slot 0 is the Transform. The size and the active flag are read anew for each component,
    // since activating one may change them.
    for (size_t i = 1; i < o->components_.size() && r && o->activeInHierarchy_; ++i)
      engine_.componentActivated(*o->components_[i]);
  }
}

LoadResult SceneLoader::loadSceneText(const std::string& file, std::string_view text, int sceneHandle) {
  Json doc;
  LoadResult r;
  if (!parseJson(file, text, doc, r.error)) return r;
  return loadScene(file, doc, sceneHandle);
}

LoadResult SceneLoader::loadScene(const std::string& file, const Json& doc, int sceneHandle) {
  std::vector<SceneObject*> roots;
  LoadResult r = buildScene(file, doc, sceneHandle, roots);
  if (r.ok) start(roots);
  return r;
}

// Builds all root objects of a scene without starting them. On success roots holds them for a
// later start; on failure they are discarded, roots is empty and the result carries the error.
LoadResult SceneLoader::buildScene(const std::string& file, const Json& doc, int sceneHandle,
                                   std::vector<SceneObject*>& roots) {
  LoadResult result;
  roots.clear();
  LoadContext ctx;
  ctx.file = file;
  ctx.findTemplate = [this](std::string_view n) { return engine_.scenes().templates().find(n); };
  // Finds "/A/B/C" by dropping leading slashes, matching a root named "A" and looking up "B/C"
  // beneath it.
  ctx.findPath = [&roots](std::string_view path) -> SceneObject* {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Root names need not be unique: if the rest of the path is not found under one match, the
    // next root of that name is tried.
    for (SceneObject* r : roots)
      if (r->name == first) {
        Transform* t = r->transform().find(rest);
        if (t) return &t->gameObject();
      }
    return nullptr;
  };
  Builder b{engine_, sceneHandle};
  try {
    if (!doc.is_object()) ctx.failFound("an object with \"objects\"", doc);
    auto objs = doc.find("objects");
    if (objs == doc.end()) ctx.fail("a key \"objects\"");
    LoadContext::Scope s(ctx, "objects");
    if (!objs->is_array()) ctx.failFound("an array of objects", *objs);
    for (size_t i = 0; i < objs->size(); ++i) {
      LoadContext::Scope is(ctx, i);
      SceneObject* made = nullptr;
      try {
        b.buildObject((*objs)[i], nullptr, ctx, &made);
      } catch (...) {
        // A partly built root must be in the list before the error travels on, or the clean-up
        // below would miss it.
        if (made) roots.push_back(made);
        throw;
      }
      roots.push_back(made);
    }
  } catch (const LoadError& e) {
    result.error = e.what();
  }
  if (result.error.empty()) {
    try {
      // Runs after all roots exist, so objects may refer to other roots, including later ones.
      ctx.resolve();
    } catch (const LoadError& e) {
      result.error = e.what();
    }
  }
  if (!result.error.empty()) {
    for (SceneObject* r : roots) engine_.discardUnstarted(*r);
    roots.clear();
    return result;
  }
  result.ok = true;
  return result;
}

// Copies a template, starts the copy at once and returns its root, or logs the error and returns
// null.
SceneObject* SceneLoader::instantiate(const Template& t, Transform* parent) {
  if (!t.valid()) {
    Log::error("cannot copy an empty template");
    return nullptr;
  }
  LoadContext ctx;
  std::string err;
  // Under a parent the copy belongs to the parent's scene, otherwise to the scene that is active
  // now.
  int handle = parent ? parent->gameObject().sceneHandle() : engine_.scenes().targetSceneHandle();
  SceneObject* root = build(t.file(), *t.tree(), parent, handle, ctx, false, &err);
  if (!root) {
    Log::error(err);
    return nullptr;
  }
  start({root});
  return root;
}

// As above, but the given placement replaces the one stored in the template's root.
SceneObject* SceneLoader::instantiate(const Template& t, const Vec3& pos, const Quat& rot, Transform* parent) {
  if (!t.valid()) {
    Log::error("cannot copy an empty template");
    return nullptr;
  }
  LoadContext ctx;
  std::string err;
  int handle = parent ? parent->gameObject().sceneHandle() : engine_.scenes().targetSceneHandle();
  SceneObject* root = build(t.file(), *t.tree(), parent, handle, ctx, false, &err);
  if (!root) {
    Log::error(err);
    return nullptr;
  }
  // The placement is given before the copy comes alive, so its onCreate sees it.
  root->transform().setPositionAndRotation(pos, rot);
  start({root});
  return root;
}

// Writes a tree as the JSON that build reads. With forCopy it writes handles and all saved fields;
// otherwise fields equal to their defaults are left out to keep files small.
Json SceneLoader::save(const SceneObject& root, bool forCopy) const {
  SaveContext s;
  s.writeHandles = forCopy;
  const Transform* rootT = &root.transform();
  // Gives "." for the root, "A/B" for an object B under its child A, and an empty string for null
  // or for an object outside the tree.
  s.pathOf = [rootT](const SceneObject* o) -> std::string {
    if (!o) return {};
    const Transform* t = &o->transform();
    if (t == rootT) return ".";
    std::vector<const std::string*> parts;
    // Climbs towards the root collecting names from the bottom up, so they are joined in reverse.
    // Running out of parents first means the object lies outside.
    for (; t && t != rootT; t = t->parent()) parts.push_back(&t->gameObject().name);
    if (t != rootT) return {};  // outside the saved tree
    std::string p;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (!p.empty()) p += '/';
      p += **it;
    }
    return p;
  };
  // A std::function because the lambda calls itself for the children.
  std::function<Json(const SceneObject&)> saveObj = [&](const SceneObject& o) {
    Json j;
    j["name"] = o.name;
    // Tag, layer, active state and placement are written only when they differ from those of a new
    // object; the name is written in any case.
    if (o.tag != "Untagged") j["tag"] = o.tag;
    if (o.layer() != 0) j["layer"] = o.layer();
    if (!o.activeSelf()) j["active"] = false;
    const Transform& t = o.transform();
    if (t.localPosition() != Vec3(0)) j["position"] = Codec<Vec3>::save(t.localPosition(), s);
    if (t.localRotation() != Quat(1, 0, 0, 0)) j["rotation"] = Codec<Quat>::save(t.localRotation(), s);
    if (t.localScale() != Vec3(1)) j["scale"] = Codec<Vec3>::save(t.localScale(), s);
    Json comps = Json::array();
    for (size_t i = 1; i < o.components().size(); ++i) {
      const Component& c = *o.components()[i];
      const TypeInfo& type = c.type();
      Json cj;
      cj["type"] = type.name;
      const Component* proto = type.prototype();
      for (const FieldInfo* f : type.allFields()) {
        if (!(f->flags & FieldSaved) || (f->flags & FieldRuntime)) continue;
        Json v = f->save(c, s);
        // Compares the saved forms, so it works for any field type; a type without a prototype has
        // its fields written in full.
        if (!forCopy && proto && f->save(*proto, s) == v) continue;  // defaults are skipped
        cj[f->name] = std::move(v);
      }
      comps.push_back(std::move(cj));
    }
    if (!comps.empty()) j["components"] = std::move(comps);
    if (t.childCount() > 0) {
      Json kids = Json::array();
      for (Transform* k : t.children()) kids.push_back(saveObj(k->gameObject()));
      j["children"] = std::move(kids);
    }
    return j;
  };
  return saveObj(root);
}

// Copies a live object by saving it and building the result, so only saved fields carry over and
// runtime state starts afresh.
SceneObject* SceneLoader::clone(SceneObject& original, Transform* parent) {
  Json tree = save(original, true);
  LoadContext ctx;
  std::string err;
  int handle = parent ? parent->gameObject().sceneHandle() : engine_.scenes().targetSceneHandle();
  // The tree was saved with handles, so this build has to allow them, unlike one from a template.
  SceneObject* root = build("(copy of " + original.name + ")", tree, parent, handle, ctx, true, &err);
  if (!root) {
    Log::error(err);
    return nullptr;
  }
  root->name = original.name + "(Clone)";
  // The saved placement is relative to the original's parent. An original at local x 2 under a
  // parent at x 10 is saved as 2, so a copy without a parent must be moved to 12. A copy with a
  // parent keeps the local values.
  if (!parent) root->transform().setPositionAndRotation(original.transform().position(), original.transform().rotation());
  start({root});
  return root;
}

// ---------------------------------------------------------------------------------------------
// Scene manager

SceneManager::SceneManager(Engine& e)
    : engine_(e), templates_(e.options().contentDir + "/templates"), loader_(e) {}

// Reads the list of scenes that can be loaded. The new table is built on the side and swapped in
// only when the whole file is valid, so a bad file leaves the current table in use.
bool SceneManager::loadBuildTable(const std::string& path, std::string* error) {
  std::string text;
  if (!readContentFile(path, text)) {
    if (error) *error = path + ": cannot read the build table";
    return false;
  }
  Json j;
  std::string err;
  if (!parseJson(path, text, j, err)) {
    if (error) *error = err;
    return false;
  }
  std::vector<SceneInfo> table;
  LoadContext ctx;
  ctx.file = path;
  try {
    if (!j.is_object() || !j.contains("scenes")) ctx.fail("an object with \"scenes\"");
    LoadContext::Scope s(ctx, "scenes");
    const Json& list = j["scenes"];
    if (!list.is_array()) ctx.failFound("an array", list);
    for (size_t i = 0; i < list.size(); ++i) {
      LoadContext::Scope is(ctx, i);
      const Json& e = list[i];
      if (!e.is_object()) ctx.failFound("a scene entry", e);
      SceneInfo info;
      {
        LoadContext::Scope k(ctx, "index");
        if (!e.contains("index")) ctx.fail("an index");
        Codec<int>::load(info.buildIndex, e["index"], ctx);
      }
      {
        LoadContext::Scope k(ctx, "file");
        // Must be a plain name because prepare appends it to the scenes folder.
        if (!e.contains("file") || !e["file"].is_string() || !isPlainFileName(e["file"].get<std::string>()))
          ctx.fail("a plain file name");
        info.file = e["file"].get<std::string>();
      }
      if (e.contains("name")) {
        LoadContext::Scope k(ctx, "name");
        Codec<std::string>::load(info.name, e["name"], ctx);
      }
      // Lookups by index stop at the first match, so a second entry with the same index could not
      // be reached.
      for (auto& other : table)
        if (other.buildIndex == info.buildIndex) ctx.fail("a build index not used twice");
      table.push_back(std::move(info));
    }
  } catch (const LoadError& e) {
    if (error) *error = e.what();
    return false;
  }
  table_ = std::move(table);
  return true;
}

// The pointer leads into the table and is good only until the next successful loadBuildTable.
const SceneInfo* SceneManager::info(int buildIndex) const {
  for (auto& s : table_)
    if (s.buildIndex == buildIndex) return &s;
  return nullptr;
}
// Names are not checked for duplicates; the first entry with the name wins.
const SceneInfo* SceneManager::info(std::string_view name) const {
  for (auto& s : table_)
    if (s.name == name) return &s;
  return nullptr;
}

// Only queues the load; the scene changes when applyPending runs. An unknown index is logged and
// nothing is queued.
void SceneManager::loadScene(int buildIndex, LoadMode mode) {
  if (!info(buildIndex)) {
    Log::error("no scene with build index " + std::to_string(buildIndex));
    return;
  }
  pending_.push_back(Request{buildIndex, mode, nullptr, false, false, nullptr, {}});
}

void SceneManager::loadScene(std::string_view name, LoadMode mode) {
  const SceneInfo* i = info(name);
  if (!i) {
    Log::error("no scene named " + std::string(name));
    return;
  }
  loadScene(i->buildIndex, mode);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(int buildIndex, LoadMode mode) {
  auto op = std::make_shared<AsyncOperation>();
  if (!info(buildIndex)) {
    Log::error("no scene with build index " + std::to_string(buildIndex));
    // Marked both failed and done, so code waiting for the operation does not wait forever.
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  op->progress_ = waitingProgress_.value_or(0.0f);
  pending_.push_back(Request{buildIndex, mode, op, false, false, nullptr, {}});
  return op;
}

// Sets the progress that waiting loads report, at once and for later requests. With no value they
// show 0.9 when their file has been read and 0 before that; unloads are left alone.
void SceneManager::setWaitingProgress(std::optional<float> progress) {
  waitingProgress_ = progress;
  for (Request& r : pending_)
    if (r.op && !r.unload) r.op->progress_ = progress.value_or(r.prepared ? 0.9f : 0.0f);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(std::string_view name, LoadMode mode) {
  const SceneInfo* i = info(name);
  if (!i) {
    Log::error("no scene named " + std::string(name));
    auto op = std::make_shared<AsyncOperation>();
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  return loadSceneAsync(i->buildIndex, mode);
}

// The index is not checked: if no such scene is loaded when the request is applied, the operation
// simply completes.
std::shared_ptr<AsyncOperation> SceneManager::unloadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncOperation>();
  Request r{buildIndex, LoadMode::Additive, op, false, false, nullptr, {}};
  r.unload = true;
  pending_.push_back(std::move(r));
  return op;
}

const Scene* SceneManager::activeScene() const {
  for (auto& s : loaded_)
    if (s.handle == activeHandle_) return &s;
  return nullptr;
}
int SceneManager::activeSceneIndex() const {
  const Scene* s = activeScene();
  return s ? s->buildIndex : -1;
}
// Accepts only the handle of a loaded scene; otherwise the active scene stays as it is and the
// result is false.
bool SceneManager::setActiveScene(int handle) {
  for (auto& s : loaded_)
    if (s.handle == handle) {
      activeHandle_ = handle;
      return true;
    }
  return false;
}
const Scene* SceneManager::sceneByBuildIndex(int buildIndex) const {
  for (auto& s : loaded_)
    if (s.buildIndex == buildIndex) return &s;
  return nullptr;
}
int SceneManager::targetSceneHandle() const { return activeHandle_; }

// Reads and parses the scene file without creating any objects, so a held load can do this part
// early.
bool SceneManager::prepare(Request& r) {
  // Set even if the read fails, so it is not tried again; apply finds no document and reports the
  // stored error.
  r.prepared = true;
  const SceneInfo* i = info(r.buildIndex);
  std::string file = engine_.options().contentDir + "/scenes/" + (i ? i->file : std::string("?"));
  std::string text;
  // The table may have been replaced since the request was queued, so the index is looked up again
  // and may be gone.
  if (!i || !readContentFile(file, text)) {
    r.error = file + ": cannot read the scene file";
    return false;
  }
  auto doc = std::make_shared<Json>();
  if (!parseJson(file, text, *doc, r.error)) return false;
  r.doc = std::move(doc);
  return true;
}

void SceneManager::unloadObjectsOf(int handle) {
  // Systems are told first, while the scene's objects still exist.
  for (auto& s : engine_.systems_) s->sceneUnloading(handle);
  // Collected before destroying, since that changes the engine's object list. The references also
  // notice when destroying one root has taken another with it.
  std::vector<Ref<SceneObject>> roots;
  // Objects still loading are skipped; they belong to a scene that has been built but not started.
  for (SceneObject* o : engine_.objects_)
    if (o && !o->transform().parent() && o->sceneHandle_ == handle && !o->loading_) roots.emplace_back(o);
  for (auto& r : roots)
    if (SceneObject* o = r.get()) engine_.destroyTree(*o);
  engine_.compactObjects();
}

void SceneManager::apply(Request& r) {
  if (r.unload) {
    for (size_t i = 0; i < loaded_.size(); ++i)
      if (loaded_[i].buildIndex == r.buildIndex) {
        // Copied out because the entry is erased before the handle is last used.
        int h = loaded_[i].handle;
        unloadObjectsOf(h);
        loaded_.erase(loaded_.begin() + static_cast<long>(i));
        // If the active scene goes, the first remaining one takes over; 0 means no scene is
        // active.
        if (activeHandle_ == h) activeHandle_ = loaded_.empty() ? 0 : loaded_.front().handle;
        break;
      }
    if (r.op) {
      r.op->progress_ = 1;
      r.op->done_ = true;
    }
    return;
  }
  // Loads without an operation arrive here unread, as applyPending prepares only those with one.
  if (!r.prepared) prepare(r);
  const SceneInfo* i = info(r.buildIndex);
  std::string file = engine_.options().contentDir + "/scenes/" + (i ? i->file : std::string("?"));
  auto fail = [&](const std::string& err) {
    Log::error(err);
    if (r.op) {
      r.op->failed_ = true;
      r.op->done_ = true;
    }
  };
  if (!r.doc) return fail(r.error);
  // Commit before anything of the old scene goes away.
  engine_.prefs_.commit();
  Scene scene;
  scene.handle = nextHandle_++;
  scene.buildIndex = r.buildIndex;
  scene.name = i ? i->name : std::string();
  scene.file = file;
  // Build the new scene first (not started): a bad file leaves the old scene as it was.
  int previousActive = activeHandle_;
  LoadResult res;
  {
    // Objects made while building belong to the new scene.
    activeHandle_ = scene.handle;
    res = loader_.buildScene(file, *r.doc, scene.handle, built_);
    activeHandle_ = previousActive;
  }
  if (!res.ok) return fail(res.error);
  enterBuilt(std::move(scene), *r.doc, r.mode);
  if (r.op) {
    r.op->progress_ = 1;
    r.op->done_ = true;
  }
  // Sent after the objects have started, whereas sceneStarting in enterBuilt comes before that.
  for (auto& s : engine_.systems_) s->sceneLoaded(loaded_.back().handle);
  if (engine_.onSceneLoaded) engine_.onSceneLoaded(loaded_.back());
}

// Makes a built scene current: removes old scenes in single mode, registers the new one, tells the
// systems and then starts the objects. It expects the roots in built_.
void SceneManager::enterBuilt(Scene scene, const Json& doc, LoadMode mode) {
  if (mode == LoadMode::Single) {
    // Walks a copy, so the loop does not depend on loaded_ staying unchanged while objects are
    // torn down.
    auto old = loaded_;
    for (auto& s : old) unloadObjectsOf(s.handle);
    // Handle 0 marks objects created while no scene was active; a single-mode load clears those
    // too.
    unloadObjectsOf(0);
    loaded_.clear();
    engine_.time_.levelLoadTime = engine_.time_.time;
  }
  scene.isLoaded = true;
  scene.settings = settingsOf(doc);
  loaded_.push_back(std::move(scene));
  const int handle = loaded_.back().handle;
  // An additive scene becomes active only if no other scene is.
  if (mode == LoadMode::Single || activeHandle_ == 0) activeHandle_ = handle;
  // Moved to a local list before starting, because started components may load another document,
  // which uses built_ again.
  auto roots = std::move(built_);
  built_.clear();
  // Systems read the scene's settings here, so values such as fog are in place before the first
  // component runs.
  for (auto& sys : engine_.systems_) sys->sceneStarting(handle);
  if (engine_.onSceneStarting) engine_.onSceneStarting(loaded_.back());
  loader_.start(roots);
}

// Carries out queued requests in order, stopping at the first load whose operation does not yet
// allow activation.
void SceneManager::applyPending() {
  if (pending_.empty()) return;
  // Requests made while applying wait for the next frame.
  auto list = std::move(pending_);
  pending_.clear();
  size_t i = 0;
  for (; i < list.size(); ++i) {
    Request& r = list[i];
    if (r.op && !r.unload) {
      // A held load is read once, on its first turn, and then waits at the reported progress.
      if (!r.prepared) {
        prepare(r);
        r.op->progress_ = waitingProgress_.value_or(0.9f);
      }
      if (!r.op->allowSceneActivation) break;  // held: later requests queue behind it
    }
    apply(r);
  }
  // Puts the unfinished requests back in front of newer ones. Going from the back keeps their
  // order: with A, B, C held at B, C is inserted first and then B, giving B, C and then the new
  // requests.
  for (size_t k = list.size(); k-- > i;) pending_.insert(pending_.begin(), std::move(list[k]));
}

// Loads a document at once, bypassing the queue and the build table. If the build fails, the
// loaded scenes and the active one stay as they were.
LoadResult SceneManager::loadDocumentNow(const std::string& file, const Json& doc, LoadMode mode, int buildIndex,
                                         const std::string& name) {
  Scene scene;
  scene.handle = nextHandle_++;
  scene.buildIndex = buildIndex;
  scene.name = name;
  scene.file = file;
  int previousActive = activeHandle_;
  // Set only during the build, so objects created without a parent get the new scene's handle;
  // restored before the result is checked.
  activeHandle_ = scene.handle;
  LoadResult res = loader_.buildScene(file, doc, scene.handle, built_);
  activeHandle_ = previousActive;
  if (!res.ok) {
    Log::error(res.error);
    return res;
  }
  if (mode == LoadMode::Single) engine_.prefs_.commit();
  enterBuilt(std::move(scene), doc, mode);
  for (auto& s : engine_.systems_) s->sceneLoaded(loaded_.back().handle);
  if (engine_.onSceneLoaded) engine_.onSceneLoaded(loaded_.back());
  return res;
}

}  // namespace fl

namespace fl {

SceneObject* instantiate(const Template& t, Transform* parent) {
  return Engine::current().scenes().loader().instantiate(t, parent);
}
SceneObject* instantiate(const Template& t, const Vec3& pos, const Quat& rot, Transform* parent) {
  return Engine::current().scenes().loader().instantiate(t, pos, rot, parent);
}
SceneObject* instantiate(SceneObject& original, Transform* parent) {
  return Engine::current().scenes().loader().clone(original, parent);
}
// The copy is already started when it is placed, so its onCreate sees the position it was cloned
// with; the template form places the copy before starting it.
SceneObject* instantiate(SceneObject& original, const Vec3& pos, const Quat& rot, Transform* parent) {
  SceneObject* c = Engine::current().scenes().loader().clone(original, parent);
  if (c) c->transform().setPositionAndRotation(pos, rot);
  return c;
}

}  // namespace fl
