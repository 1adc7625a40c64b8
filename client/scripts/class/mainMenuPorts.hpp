#pragma once

// What the main menu needs of modules that other parts of the game bring: the party state and
// the treasure chest. The menu looks them up in the screen registry at each use (the module
// under kKey, cross-cast to the interface) and skips the step, with a console line, while one is
// absent.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace client {

// The client's view of the party the player is in.
class PartyState {
 public:
  virtual ~PartyState() = default;
  virtual bool isInParty() = 0;
  // The other members (the player not counted).
  virtual int getNumberOfUsers() = 0;
  virtual void leaveParty() = 0;
  // Every member's user id, the player's own included.
  virtual nlohmann::json getCurrentPartyUserIDs() = 0;
  // Start the party's game (with random players filling the empty spots for migrateToNormal);
  // done(false) when the server refused it.
  virtual void startPartyGame(std::function<void(bool started)> done) = 0;
  virtual void migrateToNormal(std::function<void(bool started)> done) = 0;
};
struct PartyStateModule {
  static constexpr const char* kKey = "PARTY_DEALER_CLASS";
  virtual ~PartyStateModule() = default;
  virtual std::shared_ptr<PartyState> getInstance() = 0;
  // A fresh party state (outside any party), replacing the old one.
  virtual std::shared_ptr<PartyState> new_() = 0;
};

// One treasure chest opened on the screen.
struct TreasureChestModule {
  static constexpr const char* kKey = "TREASURE_ANIM_CLASS";
  virtual ~TreasureChestModule() = default;
  // options: {isReward, isPurchase}; showBanner runs when the chest closes.
  virtual void new_(const nlohmann::json& options, std::function<void()> showBanner) = 0;
};

}  // namespace client
