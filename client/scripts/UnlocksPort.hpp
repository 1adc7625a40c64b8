#pragma once

// What other modules need of the unlock catalogues and the level-task table (the unlock
// manager), as one interface for every screen and the network facade. The app wires
// AppUnlocksPort (class/AppUnlocksPort.hpp: the run's unlock manager, found at each use); tests
// start from NullUnlocksPort, which answers as the catalogue does for an unknown id.

#include <optional>
#include <string>

namespace client {

class UnlocksPort {
 public:
  virtual ~UnlocksPort() = default;
  // The avatar's frame of the avatar atlas ("d1" for an unknown or absent id).
  virtual std::string getAvatarFrame(const std::optional<std::string>& avatar) = 0;
  virtual bool amIChooseedMyPicAsAvatar(const std::optional<std::string>& avatar) = 0;
  // The title's text ("NO TITLE" for an unknown or absent id).
  virtual std::string getTitleText(const std::optional<std::string>& title) = 0;
  virtual int getCoinsToSkip(int level) = 0;
  // The level's isFriendReq flag; nothing without a catalogue.
  virtual std::optional<bool> didIneedToFetchLevelDetails(int level) = 0;
};

// No catalogue: the default frame and title, nothing unlocked, no price and no level row.
class NullUnlocksPort : public UnlocksPort {
 public:
  std::string getAvatarFrame(const std::optional<std::string>&) override { return "d1"; }
  bool amIChooseedMyPicAsAvatar(const std::optional<std::string>&) override { return false; }
  std::string getTitleText(const std::optional<std::string>&) override { return "NO TITLE"; }
  int getCoinsToSkip(int) override { return 0; }
  std::optional<bool> didIneedToFetchLevelDetails(int) override { return std::nullopt; }
};

}  // namespace client
