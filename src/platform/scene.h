#pragma once
// Scenes, the build table, scene loading and the scene/template file loader.
//
// Scene files are content/scenes/NAME.json, listed with their build indices and load names in
// content/scenes/build.json:
//   {"scenes": [{"index": 0, "name": "Loading", "file": "Loading.json"}, ...]}
// A scene file:
//   {"objects": [ OBJECT, ... ], "navigation": {...optional settings read by systems...}}
// An object:
//   {"name": "Play", "tag": "Untagged", "layer": 5, "active": true,
//    "position": [x,y,z], "rotation": [x,y,z] (Euler degrees) or [x,y,z,w], "scale": [x,y,z],
//    "components": [{"type": "Button", "interactable": true, ...fields}, ...],
//    "children": [ OBJECT, ... ]}
// or a copy of a template placed in the scene:
//   {"template": "Soldier", "name": "Soldier 2", "position": [...], "active": false}
// References inside a file name objects by their name path from the file's roots
// ("Canvas/MainPanel/Play"); in a template the path is relative to the template's root ("" is the
// root). A bad file never crashes the game: the loader reports the file, the JSON path and what was
// expected, and refuses the file as a whole (nothing of it is created).
// Loading is load, resolve, apply, then start: every field is set and every reference resolved
// before any onCreate/onEnable runs.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"
#include "platform/reflect.h"

namespace fl {

class Engine;

struct SceneInfo {
  int buildIndex = -1;
  std::string name;
  std::string file;  // relative to content/scenes
};

struct Scene {
  int handle = 0;  // unique per load
  int buildIndex = -1;
  std::string name;
  std::string file;
  bool isLoaded = false;
  Json settings;  // the scene document's keys other than "objects" (navigation, physics, ...)
};

enum class LoadMode { Single, Additive };

// Progress of an asynchronous load. progress climbs to 0.9 while the scene is read and stays
// there until allowSceneActivation is true; the load is applied at the start of the next frame
// after that, then progress is 1 and isDone is true.
class AsyncOperation {
 public:
  bool allowSceneActivation = true;
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool failed() const { return failed_; }

 private:
  friend class SceneManager;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

struct LoadResult {
  bool ok = false;
  std::string error;  // "<file>: <json path>: expected <...>"
};

class SceneLoader {
 public:
  explicit SceneLoader(Engine& e) : engine_(e) {}

  // Builds a scene document's objects into the scene with this handle; all or nothing.
  LoadResult loadScene(const std::string& file, const Json& doc, int sceneHandle);
  // Parses text first (syntax errors report the byte offset).
  LoadResult loadSceneText(const std::string& file, std::string_view text, int sceneHandle);
  // Builds without starting; on success the caller starts `roots` with start().
  LoadResult buildScene(const std::string& file, const Json& doc, int sceneHandle, std::vector<SceneObject*>& roots);
  // Activates freshly built trees the way a scene comes alive: every object of the trees is
  // active in the hierarchy before the first onCreate runs, then components come alive in order.
  void start(const std::vector<SceneObject*>& roots);

  // Copies a template into the scene. Returns null (after logging the error) for a bad template.
  SceneObject* instantiate(const Template& t, Transform* parent = nullptr);
  SceneObject* instantiate(const Template& t, const Vec3& pos, const Quat& rot, Transform* parent = nullptr);
  // Copies a live object (saved, then built again): references inside the copy point into the
  // copy, references outside it keep their targets.
  SceneObject* clone(SceneObject& original, Transform* parent = nullptr);

  // Saves an object tree (defaults skipped).
  Json save(const SceneObject& root, bool forCopy = false) const;

  // Builds one object tree without starting it (load + resolve only); the caller decides.
  // Exposed for the fuzz target and tests.
  SceneObject* build(const std::string& file, const Json& objectJson, Transform* parent, int sceneHandle,
                     LoadContext& ctx, bool allowHandles, std::string* error);

 private:
  struct Builder;
  Engine& engine_;
};

// Parsed templates by name, read once from content/templates.
class TemplateStore {
 public:
  explicit TemplateStore(std::string dir) : dir_(std::move(dir)) {}
  // Null when the file is missing or not valid JSON (error logged once).
  const Template* find(std::string_view name);
  // Registers a template from memory (tests, tools).
  const Template* add(std::string name, Json tree);

 private:
  std::string dir_;
  std::unordered_map<std::string, std::unique_ptr<Template>> cache_;
};

class SceneManager {
 public:
  explicit SceneManager(Engine& e);

  bool loadBuildTable(const std::string& path, std::string* error = nullptr);
  void setBuildTable(std::vector<SceneInfo> table) { table_ = std::move(table); }
  const std::vector<SceneInfo>& buildTable() const { return table_; }
  const SceneInfo* info(int buildIndex) const;
  const SceneInfo* info(std::string_view name) const;

  // Requests are applied at the start of the next frame, in the order made.
  void loadScene(int buildIndex, LoadMode mode = LoadMode::Single);
  void loadScene(std::string_view name, LoadMode mode = LoadMode::Single);
  std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex, LoadMode mode = LoadMode::Single);
  std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name, LoadMode mode = LoadMode::Single);
  std::shared_ptr<AsyncOperation> unloadSceneAsync(int buildIndex);
  // The progress that asynchronous loads report while they wait to be applied (a scenario's stand-in
  // for a slow or a quick disk), for those waiting now and those requested later; without it they
  // report 0 from the request and 0.9 once their file is read. Done loads report 1 either way.
  void setWaitingProgress(std::optional<float> progress);
  std::optional<float> waitingProgress() const { return waitingProgress_; }

  // Loads a scene document directly, now (tests and fixtures). Single mode clears the scene first.
  LoadResult loadDocumentNow(const std::string& file, const Json& doc, LoadMode mode = LoadMode::Single,
                             int buildIndex = -1, const std::string& name = "");

  const Scene* activeScene() const;
  int activeSceneIndex() const;  // build index of the active scene, -1 if none
  bool setActiveScene(int handle);
  int sceneCount() const { return static_cast<int>(loaded_.size()); }
  const Scene& sceneAt(int i) const { return loaded_[static_cast<size_t>(i)]; }
  const Scene* sceneByBuildIndex(int buildIndex) const;
  // Handle of the scene new objects go to.
  int targetSceneHandle() const;

  TemplateStore& templates() { return templates_; }
  SceneLoader& loader() { return loader_; }

  // Frame order step 1.
  void applyPending();
  bool hasPending() const { return !pending_.empty(); }

 private:
  struct Request {
    int buildIndex;
    LoadMode mode;
    std::shared_ptr<AsyncOperation> op;  // null for a synchronous request
    bool unload = false;
    bool prepared = false;
    std::shared_ptr<Json> doc;
    std::string error;
  };
  bool prepare(Request& r);
  void apply(Request& r);
  // A built scene replaces the loaded ones (single) or joins them (additive); then its objects
  // come alive, after the systems and the listener heard that it is starting.
  void enterBuilt(Scene scene, const Json& doc, LoadMode mode);
  void unloadObjectsOf(int handle);

  Engine& engine_;
  std::vector<SceneInfo> table_;
  std::vector<Scene> loaded_;
  int activeHandle_ = 0;
  int nextHandle_ = 1;
  std::vector<Request> pending_;
  std::vector<SceneObject*> built_;
  std::optional<float> waitingProgress_;
  TemplateStore templates_;
  SceneLoader loader_;
};

// Content files named by data (templates, controllers, materials, mixers) may only name a file in
// their own folder: letters, digits, space, _ - . ( ) and no "..".
bool isPlainFileName(std::string_view name);
// Reads a whole content file (at most 64 MiB); false when it cannot be read.
bool readContentFile(const std::string& path, std::string& out);

// Scripts' shortcuts through the current engine.
SceneObject* instantiate(const Template& t, Transform* parent = nullptr);
SceneObject* instantiate(const Template& t, const Vec3& pos, const Quat& rot, Transform* parent = nullptr);
SceneObject* instantiate(SceneObject& original, Transform* parent = nullptr);
SceneObject* instantiate(SceneObject& original, const Vec3& pos, const Quat& rot, Transform* parent = nullptr);

}  // namespace fl
