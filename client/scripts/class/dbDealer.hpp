#pragma once

#include <engine/core/Liveness.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "scripts/AnalyticsPort.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/class/dbDealerPorts.hpp"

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

  // What the data-handler client reaches outside the profile and the link; none is ever null.
  struct Ports {
    std::shared_ptr<client::DealerScenes> scenes = std::make_shared<client::NullDealerScenes>();
    std::shared_ptr<client::DealerScreens> screens = std::make_shared<client::NullDealerScreens>();
    std::shared_ptr<client::AnalyticsPort> analytics =
        std::make_shared<client::NullAnalyticsPort>();
    std::shared_ptr<client::PlatformPort> platform = std::make_shared<client::NullPlatformPort>();
  };
  using LogSink = std::function<void(const std::string& line)>;

  static constexpr double kRetryDelayMs = 1000;
  static constexpr double kPartyInviteDelayMs = 5000;
  static constexpr int kFriendBatch = 4;
  static constexpr std::size_t kMaxMessagesPerFriend = 100;

  dbDealer(ProfileManager& profile, client::ServerPort* net, engine::Timers& timers);
  ~dbDealer();
  dbDealer(const dbDealer&) = delete;
  dbDealer& operator=(const dbDealer&) = delete;

  void setPorts(Ports ports) { ports_ = std::move(ports); }
  // Where log lines go (the console when none is set).
  void setLogSink(LogSink sink) { log_ = std::move(sink); }
  void setNetRequester(client::ServerPort* net) { net_ = net; }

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
  client::ServerPort* net_;
  engine::Timers& timers_;
  Ports ports_;
  LogSink log_;
  engine::Liveness life_;  // ends late replies and timers with the dealer
};
