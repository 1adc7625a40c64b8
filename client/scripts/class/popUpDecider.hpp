#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/display/DisplayObject.hpp>

#include "Globals.hpp"  // popIsActive: true exactly while a promotional image is on screen
#include "scripts/AnalyticsPort.hpp"
#include "scripts/ArtPort.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/RandomClock.hpp"
#include "scripts/class/DeciderPorts.hpp"

namespace client {

// What the promotional popups reach outside themselves, one port per neighbour. None is ever
// null: each starts as its do-nothing version.
struct DeciderHost {
  std::shared_ptr<AnalyticsPort> analytics = std::make_shared<NullAnalyticsPort>();
  std::shared_ptr<ProfilePort> profile = std::make_shared<NullProfilePort>();
  std::shared_ptr<DeciderScreens> screens = std::make_shared<NullDeciderScreens>();
  std::shared_ptr<ArtPort> art = std::make_shared<NullArtPort>();
  std::shared_ptr<PlatformPort> platform = std::make_shared<NullPlatformPort>();
  std::shared_ptr<RandomClock> chance = std::make_shared<NullRandomClock>();
};

// The host the app wires in: every neighbour found in the run's registries at each use.
DeciderHost defaultDeciderHost();

// The promotional-popup decider: shows the register and share prompts of the remote popups
// file one after the other, with the rate-us decision as the fallback.
class popUpDecider : public std::enable_shared_from_this<popUpDecider> {
 public:
  using Continuation = std::function<void()>;

  // `new`: a fresh decider that becomes the current one.
  static std::shared_ptr<popUpDecider> create(const nlohmann::json& params = nullptr);
  // The current decider, or null (the module's false).
  static popUpDecider* getInstance();
  static void setHost(DeciderHost host);
  static DeciderHost& host();

  void decidingFunc();
  bool isOtherSceneExist() const;
  void popUp1();
  void popUp3(const nlohmann::json& params = nullptr, Continuation callBack = nullptr);
  void detailsForPopUp(const nlohmann::json& params, Continuation mainCb = nullptr);
  nlohmann::json variantName(const nlohmann::json& section) const;
  void showPopUp(const nlohmann::json& params, Continuation callBack);
  bool doesFileExist(const std::string& path) const;
  void removePopUp();
  void destroy();
  bool isPopUpBeingShown() const { return showingPopUp; }

  bool isPopUp1Shown = false;
  bool isPopUp3Shown = false;
  bool showingPopUp = true;
  bool _fromLoadingScene = false;
  bool _fromEndGame = false;
  nlohmann::json _allPopsInof;
  std::shared_ptr<engine::display::Group> _group;
  engine::display::Ref<engine::display::Group> _popUpGroup;
  std::function<void()> _destroyCallBack;

 private:
  void after(double ms, std::function<void()> fn);
  void markDone(const std::string& from);
};

}  // namespace client
