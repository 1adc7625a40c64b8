/*
 * Answers questions about avatars, titles and levels from the unlockManager of the run, looked up
 * at each call, with a fixed fallback when there is none.
 */
#include "scripts/class/AppUnlocksPort.hpp"

#include <string_view>

#include "scripts/Lookup.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

namespace {

// The view borrows the caller's characters and must not outlive that string. No value stays no
// value, distinct from an empty string.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

std::string AppUnlocksPort::getAvatarFrame(const std::optional<std::string>& avatar) {
  auto* u = find<unlockManager>();
  return u ? std::string(u->getAvatarFrame(view(avatar)))
           : NullUnlocksPort().getAvatarFrame(avatar);
}

bool AppUnlocksPort::amIChooseedMyPicAsAvatar(const std::optional<std::string>& avatar) {
  // Called on the class itself, so it needs no lookup and has no fallback.
  return unlockManager::amIChooseedMyPicAsAvatar(view(avatar));
}

std::string AppUnlocksPort::getTitleText(const std::optional<std::string>& title) {
  auto* u = find<unlockManager>();
  return u ? std::string(u->getTitleText(view(title))) : NullUnlocksPort().getTitleText(title);
}

int AppUnlocksPort::getCoinsToSkip(int level) {
  auto* u = find<unlockManager>();
  return u ? u->getCoinsToSkip(level) : 0;
}

std::optional<bool> AppUnlocksPort::didIneedToFetchLevelDetails(int level) {
  auto* u = find<unlockManager>();
  // No value tells a missing manager apart from a plain false.
  if (!u) return std::nullopt;
  return u->didIneedToFetchLevelDetails(level);
}

}  // namespace client
