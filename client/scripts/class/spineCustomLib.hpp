#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/skeleton/Skeleton.hpp>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

// One skeletal effect (class `spineCustom`, screen key SPINE_CUSTOM): loads name.atlas and
// name.json from filePath, advances them every frame at `speed` and plays named animations.
class spineCustomLib : public ObjectBase, public std::enable_shared_from_this<spineCustomLib> {
 public:
  static constexpr const char* kPath = "scripts/class/spineCustomLib";
  static constexpr client::ScreenKey kKey{"SPINE_CUSTOM"};

  // Parameters: x, y, flipx, flipy, scale, name, filePath, speed, skin. Loading errors throw.
  spineCustomLib(const Params& params, std::shared_ptr<engine::display::Group> MainGroup);
  ~spineCustomLib() override;

  // The class factory's `new`.
  static std::shared_ptr<spineCustomLib> create(
      const Params& params, std::shared_ptr<engine::display::Group> MainGroup = nullptr);

  struct AnimationOptions {
    std::string animation;
    bool loop = false;
    std::function<void()> onComplete;
    double delay = 0;  // accepted and ignored: the animation starts on the next update
  };

  // Starts the per-frame updates. `keepAlive` is held as long as the updates run, so an owner
  // that only the animation's callbacks reach stays alive with it.
  void updateWorld(std::shared_ptr<void> keepAlive = nullptr);
  void playAnimation(const AnimationOptions& options);
  void destroySpine();

  struct Var {
    std::shared_ptr<engine::skeleton::Skeleton> skeleton;
    std::shared_ptr<engine::skeleton::AnimationState> state;
  };
  const Var& getTheSkeleton() const { return var; }
  std::shared_ptr<engine::display::Group> getGroup() const;
  std::pair<double, double> getGroupXY() const;

  std::shared_ptr<engine::display::Group> group;
  Var var;
  double speed = 1;

 private:
  void frame(double timeMs);

  engine::Runtime& runtime_;
  std::optional<engine::Runtime::HookId> listener_;
  double previous_ = 0;
};

}  // namespace client
