#pragma once

#include "scripts/UnlocksPort.hpp"

namespace client {

// The unlock catalogues of the app: the run's unlock manager, found at each use.
// Without the unlock manager in the run each answers as NullUnlocksPort does.
class AppUnlocksPort : public UnlocksPort {
 public:
  std::string getAvatarFrame(const std::optional<std::string>& avatar) override;
  bool amIChooseedMyPicAsAvatar(const std::optional<std::string>& avatar) override;
  std::string getTitleText(const std::optional<std::string>& title) override;
  int getCoinsToSkip(int level) override;
  std::optional<bool> didIneedToFetchLevelDetails(int level) override;
};

}  // namespace client
