#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/display/DisplayObject.hpp>

#include "scripts/class/chatBubbles.hpp"
#include "scripts/class/popupuiClass.hpp"

// Everything the friends screen, the private chat panel and the party screens reach outside
// themselves. The app fills it from the run's registries (defaultSocialHost); tests replace parts
// of it. A member left empty skips that step.
namespace client {

struct SocialHost {
  using Reply = std::function<void(const nlohmann::json&)>;

  chat_bubbles::ChatArt art;
  std::function<void(const std::string& event)> buttonPress;

  // Server: the facade's request, and the data-handler client's checked routes.
  std::function<void(const std::string& route, const nlohmann::json& msg, Reply reply)> request;
  std::function<void(const nlohmann::json& relay, Reply reply)> msgDifferentiator;
  std::function<void(const nlohmann::json& relay)> partyMessage;
  std::function<void(const nlohmann::json& msg, Reply reply)> searchFriends;
  std::function<void(const nlohmann::json& msg, Reply reply)> suggestedFriends;

  // Profile store.
  std::function<nlohmann::json()> getfriends;
  std::function<void(const nlohmann::json&)> setfriends;
  std::function<nlohmann::json()> getRecentFriendList;
  std::function<nlohmann::json()> getChatCount;
  std::function<void(const nlohmann::json&)> setChatCount;
  std::function<nlohmann::json()> getMsgTable;
  std::function<std::string()> getUserID;
  std::function<std::optional<std::string>()> getUserName;
  std::function<nlohmann::json()> getprofiledata;
  std::function<int()> getLevel;
  std::function<bool()> getRemoveAdd;
  std::function<std::optional<std::string>()> getProfileURL;
  std::function<std::optional<std::string>()> getcurrentavatar;

  // Unlock catalogues.
  std::function<std::string(const std::optional<std::string>& avatar)> getAvatarFrame;
  std::function<bool(const std::optional<std::string>& avatar)> amIChooseedMyPicAsAvatar;
  std::function<std::string(const std::optional<std::string>& title)> getTitleText;
  std::function<bool(int level)> didIneedToFetchLevelDetails;

  // Other screens; each does nothing when that screen is not up.
  std::function<void()> tofrontForFriend;
  std::function<void()> friendsCount;
  std::function<void()> inviteFriends;
  std::function<double()> adspaceBottom;  // where a panel's header starts
  std::function<bool()> levelMapUp;
  std::function<void(std::function<void()> done)> updateLevel;
  std::function<bool()> partyUp;
  std::function<void(const nlohmann::json& params)> sendPartyInvite;
  std::function<void(const std::string& kind, const popUpOptions& options)> createPopUp;
  // A dialog of the factory is on screen.
  std::function<bool()> dialogUp;
  std::function<void(const nlohmann::json& record)> blockFriendPopUp;
  std::function<void(const nlohmann::json& record)> unFriendPopUp;
  // The sign-in popup with its message, opened on top of everything.
  std::function<void(const std::string& msg, const std::string& callingFrom)> openLogin;

  // A busy indicator at (x, y) in `group` (on top of everything without one); answers its
  // remover, which may be called more than once.
  std::function<std::function<void()>(
      double x, double y, const std::shared_ptr<engine::display::Group>& group, bool nomask)>
      newSpinner;
};

SocialHost defaultSocialHost();
// The host the social screens use in this process; tests install their own.
SocialHost& socialHost();
void setSocialHost(SocialHost host);
void resetSocialHost();

// The avatar of a record as the chats draw it: the picture link for the own-picture avatar,
// else the avatar's frame name.
chat_bubbles::ChatAvatar avatarOf(const SocialHost& host, const nlohmann::json& record,
                                  const std::string& owner);

}  // namespace client
