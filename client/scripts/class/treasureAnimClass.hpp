#pragma once

#include <array>
#include <engine/core/Timers.hpp>
#include <engine/display/ScrollView.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scripts/Module.hpp"

namespace client {

class spineCustomLib;

// One treasure chest: it shakes, opens, asks the server for a prize, spins a reel of 35 cards to
// the prize and shows the prize card until a touch closes it. Every chest is an object of its
// own that lives until it closes.
class treasureAnimClass : public Module, public std::enable_shared_from_this<treasureAnimClass> {
 public:
  static constexpr const char* kPath = "scripts/class/treasureAnimClass";
  static constexpr const char* kRoute = "connector.gameHandler.GiveTreasure";
  static constexpr double kOpenDelayMs = 2000;
  static constexpr double kSpinDelayMs = 1000;
  static constexpr double kReelShowMs = 900;
  static constexpr double kSpinMs = 5000;
  static constexpr double kScrollSoundMs = 4500;
  static constexpr double kCloseGuardMs = 700;
  static constexpr double kGrowMs = 300;
  static constexpr double kMenuCoinsDelayMs = 2000;
  // A chest whose request gets no reply (or one of no known kind) ends after this.
  static constexpr double kReplyTimeoutMs = 15000;
  static constexpr int kCards = 35;
  static constexpr const char* kNotEnoughCoins =
      "You don't have enough coins to purchase this item";
  static constexpr const char* kNoPrize = "The treasure box could not be opened. Please try again.";

  static constexpr std::array<const char*, 7> kCardKinds{
      "card_adfree", "card_avatar", "card_coin", "card_colourset",
      "card_life",   "card_title",  "card_tools"};

  struct Stop {
    int card;
    const char* frame;
    double position;
  };
  // Where the reel rests for each stop card (8 to 14).
  static constexpr std::array<Stop, 7> prizeReelStops{{
      {8, "card_adfree", -1585.4675292969},
      {9, "card_avatar", -1978.8488769531},
      {10, "card_coin", -2359.1999511719},
      {11, "card_colourset", -2779.5876464844},
      {12, "card_life", -3183.9616699219},
      {13, "card_title", -3576.3249511719},
      {14, "card_tools", -3972.6928710938},
  }};

  struct Params {
    std::function<void()> callBack;
    bool isPurchase = false;
    bool isReward = false;
    bool usePurchasedTres = false;
    std::function<void()> showBanner;
    std::optional<double> x, y;
    double scale = 1.5;
    std::shared_ptr<engine::display::Group> group;
  };

  static std::shared_ptr<treasureAnimClass> new_(const Params& params);

  // The skin and the request body for a chest's flags.
  static const char* skinFor(bool isPurchase, bool isReward);
  static nlohmann::json requestFor(bool isPurchase, bool isReward, bool usePurchasedTres);
  // The stop card of a prize kind ("coins", "life", "avatar", "drawtool", "titles", "addfree").
  static const Stop* stopFor(const std::string& prize, const std::string& giftId);
  // The card kind of reel card k (1 to 35).
  static const char* cardFrame(int k);

  void openTreasure();
  void scrollItems();
  void scroll();
  void popupAnim(const std::string& frame);
  void popupglow();
  void removeSelf();

  bool closed() const { return closed_; }
  bool closable() const { return closable_; }

  std::function<void()> callBack;
  std::function<void()> _showBanner;
  std::shared_ptr<engine::display::Group> _treasureGroup;
  std::shared_ptr<spineCustomLib> _treasureAnimObj, _popupglowObj;
  std::string _gotTreasure;
  nlohmann::json _yougotThisMuch;
  std::shared_ptr<engine::display::ScrollView> _scrollView;
  std::map<int, std::pair<std::shared_ptr<engine::display::DisplayObject>, std::string>>
      _objectArray;

 private:
  void onReply(const nlohmann::json& reply);
  void storeCoins(const nlohmann::json& coins);
  void endWithMessage(const char* text, const char* msgg);
  engine::TimerHandle later(double ms, std::function<void(treasureAnimClass&)> fn);

  bool isPurchase_ = false, isReward_ = false, usePurchasedTres_ = false;
  bool replied_ = false, closed_ = false, closable_ = false;
  double x_ = 0, y_ = 0, scale_ = 1.5;
  std::shared_ptr<engine::display::Group> reelGroup_, cardGroup_;
  std::shared_ptr<engine::display::DisplayObject> card_;
  engine::TimerHandle timeout_;
};

}  // namespace client
