#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include "scripts/RegistryKey.hpp"

class NetRequester;
class ProfileManager;

namespace engine {
class Timers;
}

// The client of the game server's data handler: one method per route. Every reply is first
// tested for sKMissMatch, which resets the account and returns to the loading scene.
class dbDealer {
 public:
  static constexpr client::ServiceKey kKey{"DATABASE_HANDLER"};
  using Callback = std::function<void(const nlohmann::json& reply)>;

  // What the data-handler client reaches outside the profile and the link. Each may be left
  // empty: the step it stands for is then skipped.
  struct Hooks {
    std::function<bool()> isLoadingSceneCurrent;
    // Removes the current scene and goes to the loading scene.
    std::function<void()> openLoadingScene;
    // The loading scene is current: builds it anew so its start-up flow runs again.
    std::function<void()> restartLoadingScene;
    // The main menu, when open, recomputes its Friends badge (friendsCount).
    std::function<void()> mainMenuFriendsCount;
    // The friends screen, when open, redraws its unread counts (chatCountFunc with no list).
    std::function<void()> friendsChatCountFunc;
    // The party service, when it exists, offers the invitation ({rid, fromUserName}).
    std::function<void(const nlohmann::json& invite)> showPartyPopUp;
    std::function<void(const std::string& name, const std::string& value)> setUserProperty;
    std::function<bool()> isSimulator;
    std::function<std::string()> platformName;
    std::function<void(const std::string& line)> log;
  };

  static constexpr double kRetryDelayMs = 1000;
  static constexpr double kPartyInviteDelayMs = 5000;
  static constexpr int kFriendBatch = 4;
  static constexpr std::size_t kMaxMessagesPerFriend = 100;

  dbDealer(ProfileManager& profile, NetRequester* net, engine::Timers& timers);
  ~dbDealer();
  dbDealer(const dbDealer&) = delete;
  dbDealer& operator=(const dbDealer&) = delete;

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void setNetRequester(NetRequester* net) { net_ = net; }

  // Start-up load of the player's details and friends.
  void fetchDetails(Callback callback = nullptr);
  void goToLoadingScreen();

  void getLevelDetails(const nlohmann::json& msg, Callback callback);
  void createNewGuestUser(nlohmann::json msg, Callback callback);
  void facebookLogin(const nlohmann::json& msg, Callback callback);
  void googleLogin(const nlohmann::json& msg, Callback callback);
  void updateCurrentProgress(nlohmann::json msg, Callback callback);
  void fetchCoinsToSkipLevel(nlohmann::json msg, Callback callback);
  void appreciationsCount(const nlohmann::json& msg);
  void userReport(const nlohmann::json& msg, Callback callback);
  void msgDifferentiator(const nlohmann::json& relayMessage, Callback callback);
  void partyMessage(const nlohmann::json& relayMessage, Callback callback = nullptr);
  void searchFriends(nlohmann::json msg, Callback callback);
  void suggestedFriends(nlohmann::json msg, Callback callback);
  // onAnyReply runs first on every reply that passes the key check, confirmed or not.
  void changeCurrentavatar(nlohmann::json msg, Callback callback, Callback onAnyReply = nullptr);
  void changeCurrentTitle(nlohmann::json msg, Callback callback);
  void setTimeWhenPlayAd(nlohmann::json msg, Callback callback);
  void getTimeLastHePlayedAd(nlohmann::json msg, Callback callback);
  void fetchProfileData(Callback callback);
  void fetchStats(Callback callback);
  void fetchFriends(Callback callback);
  void setNotificationIsOnorOF(nlohmann::json msg, Callback callback);
  void testFun(Callback callback);

  // The report text of userReport.
  static std::string reportText(const nlohmann::json& msg);

 private:
  struct Load;
  struct Alive;
  void send(const std::string& route, const nlohmann::json& msg,
            std::function<void(dbDealer&, const nlohmann::json&)> onReply);
  // Sends with the key-mismatch test first; onReply runs only without a mismatch.
  void sendChecked(const std::string& route, const nlohmann::json& msg,
                   std::function<void(dbDealer&, const nlohmann::json&)> onReply);
  bool keyMismatch(const nlohmann::json& reply);
  void keyMismatchReset();
  void withKey(nlohmann::json& msg) const;
  void withUid(nlohmann::json& msg) const;
  void later(double ms, std::function<void(dbDealer&)> fn);
  void logLine(const std::string& line) const;

  void onDetails(const nlohmann::json& reply, const Callback& callback,
                 const nlohmann::json& ownUid);
  void mergeChatBacklog(const nlohmann::json& chat, const nlohmann::json& ownUid);
  void startFriendBatches(const std::shared_ptr<Load>& load);
  void sendFriendBatch(const std::shared_ptr<Load>& load, std::size_t kind, std::size_t offset);

  ProfileManager& profile_;
  NetRequester* net_;
  engine::Timers& timers_;
  Hooks hooks_;
  std::shared_ptr<Alive> alive_;
};
