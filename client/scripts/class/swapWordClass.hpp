#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <engine/display/DisplayObject.hpp>

#include "scripts/Module.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

class spineCustomLib;
class spinnerClass;

// The word choice panel of the player who draws next: the free word, or one of three others
// for coins or a free word swap.
class swapWordClass : public Module,
                      public SwapWordScreen,
                      public std::enable_shared_from_this<swapWordClass> {
 public:
  static constexpr const char* kRoute = "connector.gameHandler.selectGuessWord";
  static constexpr const char* kNoCoins = "You don't have enough coins";

  explicit swapWordClass(const DisplayGroupRef& group);
  ~swapWordClass() override;

  void create(const nlohmann::json& push);
  void HideSwapWordClass();
  void ShowSwapWordClass() override;
  void timerFunction(const nlohmann::json& seconds) override;
  void refreshCoinsValue();
  void yourTurnToDrawAnim(double x, double y, double scale = 1);
  void removeAll();

  // A released button: its id is 0, 1, 2, 3 or "free1", "free2", "free3".
  void choose(const nlohmann::json& id);

  bool canPress() const { return _canPress; }
  bool buttonsEnabled() const { return enabled_; }
  std::shared_ptr<engine::display::Group> group() const { return panel_.lock(); }
  std::shared_ptr<engine::display::Text> coinsText() const { return _coinscountTxt.lock(); }
  std::shared_ptr<engine::display::Text> countdownText() const { return startsInTime.lock(); }
  std::shared_ptr<engine::display::Text> swapsBadge() const { return swaps_.lock(); }
  // The four word buttons, top to bottom.
  std::vector<std::shared_ptr<engine::display::Group>> buttons() const;

 private:
  void makeButton(engine::display::Group& parent, int index, const nlohmann::json& id,
                  const std::string& word, const nlohmann::json& price, bool freeSwaps, double y);

  std::weak_ptr<engine::display::Group> _swapWordGroup;
  std::weak_ptr<engine::display::Group> panel_;
  std::weak_ptr<engine::display::Text> _coinscountTxt, startsInTime, swaps_;
  std::vector<std::weak_ptr<engine::display::Group>> buttons_;
  std::shared_ptr<spineCustomLib> _Animation;
  std::shared_ptr<spinnerClass> spinner_;
  nlohmann::json words_ = nlohmann::json::object();
  bool _canPress = false;
  bool enabled_ = true;
  bool asked_ = false;
};

// The module (screen key SWAP_WORD_CLASS): one live panel.
class swapWordModule : public ScreenModule, public SwapWordModule {
 public:
  static constexpr const char* kPath = "scripts/class/swapWordClass";
  swapWordModule();
  static swapWordModule* get();

  std::shared_ptr<SwapWordScreen> getInstance() override { return live_; }
  std::shared_ptr<swapWordClass> live() const { return live_; }
  // An earlier panel is replaced after its own teardown.
  std::shared_ptr<swapWordClass> new_(const DisplayGroupRef& group);
  void forget(const swapWordClass* panel);

 private:
  std::shared_ptr<swapWordClass> live_;
};

}  // namespace client
