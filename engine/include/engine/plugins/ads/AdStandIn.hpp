#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Timers.hpp"

namespace engine {
class Runtime;
}

namespace engine::ads {

// One event an ad network reports to the game's listener.
struct AdEvent {
  std::string phase;        // "init", "loaded", "displayed", "completed", "skipped", "failed", ...
  std::string type;         // the kind of ad ("interstitial", "rewardedVideo") or the placement
  std::string placementId;  // the placement or kind the event is about
  bool isError = false;
  bool isAdPlayable = false;
};

// How one placement (or kind of ad) answers. Read from the runtime settings
// settings["ads"][<network>] (defaults, and "placements": {<id>: {...}}) or set by a test.
struct AdScript {
  bool ready = true;  // whether the ad is available when the game asks
  // What happens once shown, comma separated, in order: "completed", "skipped", "failed",
  // "late" (completed, but only after lateMs), "never" (no end is ever reported).
  std::string outcome = "completed";
  double delayMs = 3000;   // from show to the outcome
  double lateMs = 600000;  // from show to a "late" outcome
  bool loadFails = false;  // a load request reports "failed" instead of "loaded"

  static AdScript fromJson(const nlohmann::json& j, AdScript base);
};

// What the game asked of a network, in order, for tests.
struct AdCall {
  std::string op;   // "init", "load", "isLoaded", "show"
  std::string arg;  // placement or kind; for init the id it was started with
  bool testMode = false;
};

// The common part of the ad-network stand-ins: scripts, the record of calls, and the delivery of
// events on the loop. In window mode (or with settings["ads"]["cover"]) a shown ad covers the
// screen until it ends; a tap on the cover skips it.
class AdStandIn {
 public:
  using Listener = std::function<void(const AdEvent&)>;

  AdStandIn(Runtime& runtime, std::string network);
  virtual ~AdStandIn();
  AdStandIn(const AdStandIn&) = delete;
  AdStandIn& operator=(const AdStandIn&) = delete;

  const std::string& network() const { return network_; }
  bool started() const { return started_; }

  // Scripts: a placement's own, else the network's default.
  void setScript(const std::string& placement, AdScript script);
  void setDefaultScript(AdScript script);
  AdScript script(const std::string& placement) const;

  const std::vector<AdCall>& calls() const { return calls_; }
  int count(const std::string& op, const std::string& arg = {}) const;
  void clearCalls() { calls_.clear(); }
  // True while a shown ad has not reported its end.
  bool showing() const { return showing_ > 0; }

  // Ends a shown window-mode ad at once as skipped or completed (the cover's tap does the former).
  void finishShown(bool skipped);

 protected:
  void record(std::string op, std::string arg, bool testMode = false);
  void start(const Listener& listener) {
    listener_ = listener;
    started_ = true;
  }
  // Reports an event on a later loop pass (never from inside the game's own call).
  void emitLater(AdEvent event, double delayMs = 0);
  // Plays the script's outcome of a shown ad; `mapEvent` turns "completed"/"skipped"/"failed"
  // into the network's own event for that ad.
  void playOutcome(const std::string& placement,
                   std::function<AdEvent(const std::string& outcome)> mapEvent);

  Runtime& runtime_;

 private:
  struct Pending;
  void deliver(const AdEvent& event);
  void showCover(Pending& pending);

  std::string network_;
  Listener listener_;
  bool started_ = false;
  AdScript default_;
  std::map<std::string, AdScript> scripts_;
  std::vector<AdCall> calls_;
  int showing_ = 0;
  std::vector<TimerHandle> timers_;
  std::shared_ptr<Pending> shown_;  // the ad being shown, if any
  bool cover_ = false;  // shows the ad on screen (window mode, or settings["ads"]["cover"])
  std::shared_ptr<bool> alive_;
};

}  // namespace engine::ads
