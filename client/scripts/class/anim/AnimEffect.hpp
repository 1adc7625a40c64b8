#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/class/spineCustomLib.hpp"

namespace client {

// What one skeletal effect class plays.
struct EffectLook {
  const char* name;    // skeleton files name.atlas and name.json
  const char* folder;  // resource folder ending in "/"
  const char* animation;
  bool loop;
  double speed;
};

enum class Blocker { Always, WithRec, Never };

// The shared pattern of the celebratory effects: a group (over the screen, or in `group`), an
// optional touch blocker, one skeleton that plays "idle" and then its own animation.
class AnimEffect : public Module, public std::enable_shared_from_this<AnimEffect> {
 public:
  static constexpr const char* kLeadIn = "idle";

  // Destroys the skeleton and the group; a second call does nothing.
  virtual void removeSelf();
  std::shared_ptr<engine::display::Group> getGroup() const { return group; }
  bool removed() const { return !group; }

  std::shared_ptr<engine::display::Group> group;
  std::shared_ptr<spineCustomLib> spine;

 protected:
  // Steps 1 to 5 of every effect. onOwnComplete runs when the own animation completes;
  // onLeadIn when the lead-in has completed and the own animation has started.
  void start(const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& parent,
             const EffectLook& look, Blocker blocker, double blockerAlpha,
             std::function<void()> onLeadIn = {}, std::function<void()> onOwnComplete = {});
  // A one-shot timer from now that removes the effect; harmless after any other removal.
  void removeAfter(double ms);
  // A one-shot timer that keeps the effect alive until it fires.
  void after(double ms, std::function<void()> fn);
  // A full-screen blocker that swallows every touch and tap.
  void addBlocker(double alpha);

  static double centerX();
  static double centerY();
  static double visibleWidth();
  static double visibleHeight();
};

// The parameter helpers of the effects.
double paramNumber(const nlohmann::json& p, const char* key, double fallback);
bool paramFlag(const nlohmann::json& p, const char* key, bool fallback = false);
// Plays a sound of the audio manager at volume 1, when it is loaded.
void playEffectSound(const char* key);

}  // namespace client
