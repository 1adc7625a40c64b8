#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/display/DisplayObject.hpp"

namespace engine {
class Runtime;
}

namespace engine::scene {

// Show and hide come twice: before the switch (Will) and after it (Did).
enum class Phase { None, Will, Did };
// "will", "did", or empty for None.
const char* phaseName(Phase phase);

struct SceneEvent {
  std::string name;  // "create", "show", "hide", "destroy"
  Phase phase = Phase::None;
  nlohmann::json params;
};

class SceneManager;

// A scene: its view group lives on the manager's stage while the scene exists.
class Scene {
 public:
  virtual ~Scene() = default;
  virtual void create(const SceneEvent&) {}
  virtual void show(const SceneEvent&) {}
  virtual void hide(const SceneEvent&) {}
  virtual void destroy(const SceneEvent&) {}

  display::Group& view() const { return *view_; }
  const std::shared_ptr<display::Group>& viewShared() const { return view_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneManager;
  std::shared_ptr<display::Group> view_;
  std::string name_;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

struct GotoOptions {
  std::string effect;  // "" (none) or "fade"
  double time = 500;   // ms, for effects
  nlohmann::json params;
};

// Goes between scenes by name. Switches and removals are deferred to the end of the pass; a
// "fade" hides the old view over half the time, then shows the new one over the other half.
class SceneManager {
 public:
  explicit SceneManager(Runtime& runtime);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  void registerScene(const std::string& name, SceneFactory factory);
  bool isRegistered(const std::string& name) const;

  // Throws std::invalid_argument for a scene that is not registered.
  void gotoScene(const std::string& name, GotoOptions options = {});
  // Destroys a scene (the current one too, which leaves no current scene).
  void removeScene(const std::string& name);
  // Destroys every scene but the current one.
  void removeHidden();

  // "current" or "previous"; empty when there is none.
  std::string getSceneName(const std::string& which = "current") const;
  Scene* getScene(const std::string& name) const;
  bool transitioning() const { return transitioning_; }

  // The group holding the scenes' views; it sits on the stage below the overlay.
  display::Group& stage() { return *stage_; }

 private:
  struct Op {
    enum class Kind { Goto, Remove, RemoveHidden } kind;
    std::string name;
    GotoOptions options;
  };
  struct Live {
    std::unique_ptr<Scene> scene;
  };
  void schedule();
  void runOps();
  void startGoto(const std::string& name, GotoOptions options);
  void finishGoto(const std::string& from, const std::string& to, nlohmann::json params);
  void destroyScene(const std::string& name);
  enum class Event { Create, Show, Hide, Destroy };
  void phase(Scene& scene, Event event, Phase phase, const nlohmann::json& params);

  Runtime& runtime_;
  std::shared_ptr<display::Group> stage_;
  std::map<std::string, SceneFactory> factories_;
  std::map<std::string, Live> scenes_;
  std::string current_, previous_;
  std::vector<Op> ops_;
  std::vector<Op> afterTransition_;
  bool scheduled_ = false;
  bool transitioning_ = false;
  std::uint64_t generation_ = 0;
  std::string fadeFrom_, fadeTo_;
  nlohmann::json fadeParams_;
};

SceneManager& current();

}  // namespace engine::scene
