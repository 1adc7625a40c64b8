/*
 * Loads a skeleton with its atlas and animates it from the runtime's frame listener. The
 * constructor builds the skeleton and its animation state inside a group, updateWorld registers
 * the listener, and each frame advances the state and then poses the skeleton. While registered,
 * the listener shares ownership of the wrapper, so dropping outside pointers does not stop the
 * effect. It ends through destroySpine, called from outside or by frame once the display group is
 * gone.
 */
#include "scripts/class/spineCustomLib.hpp"

#include <fstream>
#include <sstream>

namespace client {
namespace {

namespace display = engine::display;
namespace skel = engine::skeleton;

const RegisterModule kModule(spineCustomLib::kPath,
                             [] { return std::make_shared<ScreenModule>(); });

constexpr double kDefaultMix = 0.2;

std::string readResource(const std::string& path) {
  std::ifstream in(engine::Runtime::current().resourceDir() / path, std::ios::binary);
  if (!in) throw skel::SkeletonError("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

template <class T>
T param(const nlohmann::json& p, const char* key, T fallback) {
  // An absent key, a null and a value of the wrong type all give the fallback, so bad optional
  // parameters do not stop the effect from loading.
  if (!p.is_object() || !p.contains(key) || p[key].is_null()) return fallback;
  try {
    return p[key].get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

}  // namespace

spineCustomLib::spineCustomLib(const Params& params, std::shared_ptr<display::Group> MainGroup)
    : BASE_CLASS("spineCustom", params), runtime_(engine::Runtime::current()) {
  const double x = param(params, "x", 0.0), y = param(params, "y", 0.0);
  // Absent means on: only an explicit false turns the vertical flip off.
  const bool flipy = !(params.is_object() && params.contains("flipy") && params["flipy"] == false);
  const bool flipx = param(params, "flipx", false);
  const double scale = param(params, "scale", 1.0);
  const std::string name = param(params, "name", std::string());
  const std::string filePath = param(params, "filePath", std::string());
  speed = param(params, "speed", 1.0);
  // The negated test also catches NaN. Since frame divides by speed, zero must not get through.
  if (!(speed > 0)) speed = 1;

  group = display::newGroup(MainGroup ? display::Parent(MainGroup) : display::Parent(nullptr));
  auto atlas =
      skel::Atlas::parse(readResource(filePath + name + ".atlas"),
                         [&](const std::string& page, std::vector<display::SheetFrame> frames) {
                           return display::newImageSheet(filePath + page, std::move(frames));
                         });
  auto data = skel::SkeletonData::parse(readResource(filePath + name + ".json"), atlas, scale);
  var.skeleton = std::make_shared<skel::Skeleton>(data);
  var.skeleton->setFlipY(flipy);
  var.skeleton->setFlipX(flipx);
  var.skeleton->group()->setPosition(x, y);
  var.skeleton->group()->setName(name + ".json");
  if (params.is_object() && params.contains("skin") && params["skin"].is_string())
    var.skeleton->setSkin(params["skin"]);
  auto stateData = std::make_shared<skel::AnimationStateData>(data);
  stateData->defaultMix = kDefaultMix;
  var.state = std::make_shared<skel::AnimationState>(stateData);
  // The position was set on the skeleton's inner group, not on this outer one, and getGroupXY
  // reads it back from there. Removing the outer group takes the skeleton along.
  group->insert(var.skeleton->group());
}

// While the updates run, their listener owns the wrapper: it cannot die before the listener.
spineCustomLib::~spineCustomLib() = default;

std::shared_ptr<spineCustomLib> spineCustomLib::create(const Params& params,
                                                       std::shared_ptr<display::Group> MainGroup) {
  // Null parameters become an empty object. initComplete runs after make_shared, when the object
  // already has a shared owner.
  auto object = std::make_shared<spineCustomLib>(params.is_null() ? Params::object() : params,
                                                 std::move(MainGroup));
  object->initComplete();
  return object;
}

void spineCustomLib::updateWorld(std::shared_ptr<void> keepAlive) {
  // A second call while the updates run does nothing, and its keepAlive is not stored.
  if (listener_ || !var.skeleton) return;
  previous_ = 0;
  listener_ = runtime_.addFrameListener(
      [self = shared_from_this(), keepAlive = std::move(keepAlive)](double timeMs) {
        // Holding self: a completion listener may drop the wrapper's last owner.
        self->frame(timeMs);
      });
}

void spineCustomLib::frame(double timeMs) {
  const double t = timeMs / 1000.0;
  // Speed divides the step, so a larger value plays slower: 20 ms at speed 2 advances the
  // animation by 10 ms.
  const double elapsed = (t - previous_) / speed;
  previous_ = t;
  // These local owners keep the skeleton and state alive through update, where a listener may tear
  // the effect down.
  auto skeleton = var.skeleton;
  auto state = var.state;
  if (!skeleton || !state) return;
  auto skGroup = skeleton->group();
  if (!group || !skGroup->exists() || !group->exists()) {
    // The group went with its screen.
    destroySpine();
    return;
  }
  skGroup->setVisible(true);
  state->update(elapsed);
  if (!listener_ || !group) return;  // a listener destroyed the effect
  // The pose must be applied before the world transforms are computed from it.
  state->apply(*skeleton);
  skeleton->updateWorldTransform();
}

void spineCustomLib::playAnimation(const AnimationOptions& options) {
  if (!var.state) return;
  // Options without a callback leave the one set earlier in place.
  if (options.onComplete) {
    var.state->onComplete = [cb = options.onComplete](const skel::TrackEntry&) { cb(); };
  }
  // Animations all go on track 0, so a new one takes over from the one playing.
  var.state->setAnimation(0, options.animation, options.loop);
}

void spineCustomLib::destroySpine() {
  // Removing the listener ends its hold on the wrapper and on keepAlive. Clearing the id makes a
  // repeated call harmless.
  if (listener_) {
    runtime_.removeFrameListener(*listener_);
    listener_.reset();
  }
  if (var.state) {
    // Listeners may hold the effect that owns this wrapper.
    var.state->onComplete = nullptr;
    var.state->onStart = var.state->onEnd = var.state->onInterrupt = var.state->onDispose = nullptr;
    var.state->onEvent = nullptr;
  }
  // Only the outer group is dropped. var stays set, so getGroup still returns the skeleton's group
  // after this.
  if (group) {
    group->removeSelf();
    group.reset();
  }
}

std::shared_ptr<display::Group> spineCustomLib::getGroup() const {
  return var.skeleton ? var.skeleton->group() : nullptr;
}

std::pair<double, double> spineCustomLib::getGroupXY() const {
  auto g = getGroup();
  return g ? std::make_pair(g->x(), g->y()) : std::make_pair(0.0, 0.0);
}

}  // namespace client
