/*
 * Keeps a process-wide table of named class values and gives their codecs what they need to run
 * outside a scene file. Registration blocks fill the table through add(), and find() and all()
 * read it. Checks and writes pass through Registrar::load, which turns a LoadError into false and
 * a reason.
 */
#include "platform/class_data.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/engine.h"

namespace fl {

namespace {

// Keyed by "Owner.name"; filled by static initialisers, read afterwards.
std::map<std::string, std::unique_ptr<ClassDatum>, std::less<>>& registry() {
  // Built on first use, so a static initialiser in another source file can register before this
  // file's own statics are set up.
  static std::map<std::string, std::unique_ptr<ClassDatum>, std::less<>> r;
  return r;
}

// "Canvas/Panel/Start": the names from the root down.
std::string namePath(const SceneObject* o) {
  if (!o) return {};
  std::string path = o->name;
  for (const Transform* t = o->transform().parent(); t; t = t->parent()) path = t->gameObject().name + "/" + path;
  return path;
}

}  // namespace

const ClassDatum* ClassData::find(std::string_view qualified) {
  auto it = registry().find(qualified);
  return it == registry().end() ? nullptr : it->second.get();
}

std::vector<const ClassDatum*> ClassData::all() {
  std::vector<const ClassDatum*> out;
  for (const auto& [name, d] : registry()) out.push_back(d.get());
  return out;
}

void ClassData::add(ClassDatum d) {
  std::string key = d.qualified;
  // A repeated name replaces the earlier datum and frees it, which ends pointers find() gave out
  // for it.
  registry()[key] = std::make_unique<ClassDatum>(std::move(d));
}

const SaveContext& ClassData::Registrar::saveContext() {
  static const SaveContext s = [] {
    SaveContext c;
    c.pathOf = [](const SceneObject* o) { return namePath(o); };
    return c;
  }();
  return s;
}

bool ClassData::Registrar::load(const std::string& what, const std::function<void(LoadContext&)>& body,
                                std::string& why) {
  LoadContext ctx;
  ctx.file = "(class data " + what + ")";
  Engine* e = Engine::currentOrNull();
  ctx.findPath = [e](std::string_view path) { return e ? e->find(path) : nullptr; };
  ctx.findTemplate = [e](std::string_view name) { return e ? e->scenes().templates().find(name) : nullptr; };
  try {
    body(ctx);
    // Codecs only schedule references during body, so a bad path may not fail until here.
    ctx.resolve();
  } catch (const LoadError& err) {
    why = err.message;
    return false;
  }
  return true;
}

}  // namespace fl
