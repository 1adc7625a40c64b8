/*
 * Switches between named scenes, creating each from its factory when first needed and taking it
 * through create, show, hide and destroy. Requests are queued and run later from a deferred call,
 * so a scene may ask for a switch or a removal inside its own handlers. A switch runs through
 * startGoto() and finishGoto(), with an optional fade between them; during a fade touches are
 * blocked and further switches wait. A scene stays alive when hidden, until it is removed.
 */
#include "engine/scene/SceneManager.hpp"

#include <stdexcept>

#include "engine/core/Runtime.hpp"
#include "engine/display/Display.hpp"
#include "engine/input/Input.hpp"
#include "engine/transition/Transition.hpp"

namespace engine::scene {

SceneManager::SceneManager(Runtime& runtime) : runtime_(runtime) {
  auto& display = runtime_.service<display::Display>();
  runtime_.service<transition::Transitions>();
  runtime_.service<input::Input>();
  stage_ = std::make_shared<display::Group>();
  stage_->setName("sceneStage");
  display.stage().insert(0, stage_);
}

SceneManager::~SceneManager() {
  // Scenes get no destroy phase at shutdown: the runtime is going away around them.
  scenes_.clear();
  if (stage_) stage_->removeSelf();
}

SceneManager& current() {
  return Runtime::current().service<SceneManager>();
}

void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
  factories_[name] = std::move(factory);
}

bool SceneManager::isRegistered(const std::string& name) const {
  return factories_.count(name) > 0;
}

void SceneManager::gotoScene(const std::string& name, GotoOptions options) {
  // An unknown name fails here, at the caller, and not later inside the deferred run.
  if (!isRegistered(name)) throw std::invalid_argument("no scene named " + name);
  ops_.push_back(Op{Op::Kind::Goto, name, std::move(options)});
  schedule();
}

void SceneManager::removeScene(const std::string& name) {
  ops_.push_back(Op{Op::Kind::Remove, name, {}});
  schedule();
}

void SceneManager::removeHidden() {
  ops_.push_back(Op{Op::Kind::RemoveHidden, "", {}});
  schedule();
}

std::string SceneManager::getSceneName(const std::string& which) const {
  if (which == "previous") return previous_;
  return current_;
}

Scene* SceneManager::getScene(const std::string& name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second.scene.get();
}

void SceneManager::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  runtime_.defer([this] {
    // Cleared before the queue runs, so a request made by a handler can schedule again. The loop
    // in runOps() usually gets to that request first, and the extra run then finds an empty queue.
    scheduled_ = false;
    runOps();
  });
}

void SceneManager::runOps() {
  while (!ops_.empty()) {
    // The operation is moved out and erased before it runs, because handlers can add to ops_ and
    // so move its elements.
    Op op = std::move(ops_.front());
    ops_.erase(ops_.begin());
    switch (op.kind) {
      case Op::Kind::Goto:
        if (transitioning_) {
          afterTransition_.push_back(std::move(op));
        } else {
          startGoto(op.name, std::move(op.options));
        }
        break;
      case Op::Kind::Remove:
        // Removals are not held back by a fade; destroyScene() ends the fade if it takes away one
        // of its scenes.
        destroyScene(op.name);
        break;
      case Op::Kind::RemoveHidden: {
        // The names are gathered first because destroyScene() erases from scenes_, which would
        // upset the loop. During a fade current_ is already the new scene, so the one fading out
        // counts as hidden.
        std::vector<std::string> names;
        for (auto& [n, live] : scenes_) {
          if (n != current_) names.push_back(n);
        }
        for (auto& n : names)
          destroyScene(n);
        break;
      }
    }
  }
}

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::Will:
      return "will";
    case Phase::Did:
      return "did";
    case Phase::None:
      break;
  }
  return "";
}

void SceneManager::phase(Scene& scene, Event event, Phase ph, const nlohmann::json& params) {
  // Indexed by the value of Event, so the names must stay in the order of its enumerators.
  static constexpr const char* kNames[] = {"create", "show", "hide", "destroy"};
  const char* name = kNames[static_cast<int>(event)];
  SceneEvent ev{name, ph, params};
  const std::string what = std::string("scene ") + scene.sceneName() + " " + name;
  runtime_.guard(what, [&] {
    switch (event) {
      case Event::Create:
        scene.create(ev);
        break;
      case Event::Show:
        scene.show(ev);
        break;
      case Event::Hide:
        scene.hide(ev);
        break;
      case Event::Destroy:
        scene.destroy(ev);
        break;
    }
  });
}

void SceneManager::startGoto(const std::string& name, GotoOptions options) {
  // Going to the scene already shown does nothing: no handlers run and the new params are dropped.
  if (name == current_ && scenes_.count(name)) return;
  auto fit = factories_.find(name);
  if (fit == factories_.end()) return;
  const nlohmann::json params = options.params;
  if (!scenes_.count(name)) {
    std::unique_ptr<Scene> made;
    runtime_.guard("scene " + name + " factory", [&] { made = fit->second(); });
    // A factory that produced no scene ends the switch here, with the old scene still current.
    if (!made) return;
    made->name_ = name;
    made->view_ = std::make_shared<display::Group>();
    made->view_->setName(name);
    stage_->insert(made->view_);
    Scene& ref = *made;
    // Stored before its create handler runs, so getScene() already finds it there.
    scenes_[name].scene = std::move(made);
    phase(ref, Event::Create, Phase::None, params);
    if (!scenes_.count(name)) return;  // removed during its own create
  }
  Scene& next = *scenes_[name].scene;
  next.view_->toFront();
  next.view_->setVisible(true);
  const std::string from = current_;
  Scene* old = from.empty() ? nullptr : getScene(from);
  // The names change before any hide or show handler runs, so a handler that asks for the current
  // scene gets the new one.
  previous_ = from;
  current_ = name;
  if (old) phase(*old, Event::Hide, Phase::Will, params);
  const bool fade = options.effect == "fade" && options.time > 0;
  // The hide handler may have led to the new scene's removal, and next would then refer to a
  // destroyed object.
  if (!scenes_.count(name)) return;
  next.view_->setAlpha(fade ? 0.0 : 1.0);
  phase(next, Event::Show, Phase::Will, params);
  if (!fade) {
    finishGoto(from, name, params);
    return;
  }
  transitioning_ = true;
  fadeFrom_ = from;
  fadeTo_ = name;
  fadeParams_ = params;
  auto& input = runtime_.service<input::Input>();
  input.setTouchBlocked(true);
  auto& tr = runtime_.service<transition::Transitions>();
  const double half = options.time / 2;
  // Each fade gets its own number. Callbacks compare it before acting, so those of a fade that was
  // ended early do nothing.
  const std::uint64_t gen = ++generation_;
  auto fadeIn = [this, from, name, params, half, gen] {
    if (gen != generation_) return;
    Scene* s = getScene(name);
    if (!s) {
      finishGoto(from, name, params);
      return;
    }
    transition::Options o;
    o.time = half;
    o.onComplete = [this, from, name, params, gen](display::DisplayObject&) {
      if (gen == generation_) finishGoto(from, name, params);
    };
    auto h = runtime_.service<transition::Transitions>().to(s->viewShared(), {.alpha = 1.0}, o);
    // Without a running transition no completion would come, and touches would stay blocked, so
    // the switch is finished at once.
    if (!h) finishGoto(from, name, params);
  };
  if (old) {
    transition::Options o;
    // Each side gets half the time: 400 ms means 200 out, then 200 in. With no old scene only the
    // second half runs.
    o.time = half;
    o.onComplete = [fadeIn](display::DisplayObject&) { fadeIn(); };
    if (!tr.to(old->viewShared(), {.alpha = 0.0}, o)) fadeIn();
  } else {
    fadeIn();
  }
}

void SceneManager::finishGoto(const std::string& from, const std::string& to,
                              nlohmann::json params) {
  if (Scene* old = from.empty() ? nullptr : getScene(from); old && from != to) {
    old->view_->setVisible(false);
    // The fade left the old view at alpha 0; it is restored while the view is hidden.
    old->view_->setAlpha(1);
    phase(*old, Event::Hide, Phase::Did, params);
  }
  if (Scene* next = getScene(to)) {
    next->view_->setAlpha(1);
    phase(*next, Event::Show, Phase::Did, params);
  }
  if (transitioning_) {
    transitioning_ = false;
    runtime_.service<input::Input>().setTouchBlocked(false);
    // Switches asked for during the fade run now, in order.
    auto later = std::move(afterTransition_);
    afterTransition_.clear();
    // The waiting switches go in front of operations queued since, which keeps the order of the
    // requests.
    ops_.insert(ops_.begin(), std::make_move_iterator(later.begin()),
                std::make_move_iterator(later.end()));
    if (!ops_.empty()) schedule();
  }
}

void SceneManager::destroyScene(const std::string& name) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) return;
  // The scene leaves the map before its destroy handler runs, so getScene() no longer finds it,
  // while this pointer keeps it alive to the end of the function.
  std::unique_ptr<Scene> scene = std::move(it->second.scene);
  scenes_.erase(it);
  if (current_ == name) current_.clear();
  phase(*scene, Event::Destroy, Phase::None, {});
  runtime_.service<transition::Transitions>().cancel(*scene->view_);
  scene->view_->removeSelf();
  // A scene of a running fade went away: the fade's callbacks will not come, so end it here.
  if (transitioning_ && (name == fadeFrom_ || name == fadeTo_)) {
    // The new number silences the fade's remaining callbacks. finishGoto() then runs the closing
    // phase just for the scene that is left, and unblocks touches.
    ++generation_;
    finishGoto(fadeFrom_, fadeTo_, fadeParams_);
  }
}

}  // namespace engine::scene
