#pragma once

// What the main menu needs of the party state, which another part of the game brings. The menu
// looks it up in the screen registry at each use (the module under kKey, cross-cast to the
// interface) and treats an absent one as "not in a party".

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

}  // namespace client
