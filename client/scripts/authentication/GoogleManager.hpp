#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/authentication/LeaderBoard.hpp"
#include "scripts/authentication/ProviderWait.hpp"

namespace engine::providers {
class PlayGames;
}

namespace client {

// Google Play Games on Android: sign-in, the server auth code for the game server, and the
// trophies leaderboard. Inert where the plug-in is missing.
//
// Runtime setting (text): "playGamesLeaderboardId", the trophies leaderboard
// (default kDefaultLeaderboardId).
class GoogleManager : public ObjectBase, public LeaderBoard {
 public:
  static constexpr const char* kPath = "scripts/authentication/GoogleManager";
  static constexpr client::ServiceKey kKey{"GOOGLE_MANAGER"};
  static constexpr const char* kLeaderboardIdSetting = "playGamesLeaderboardId";
  static constexpr const char* kDefaultLeaderboardId = "CgkIpictorio2EAIQAQ";
  static constexpr const char* kReconnectRequired = "STATUS_CLIENT_RECONNECT_REQUIRED";

  // The wait before each code request, and before signing in again after a reconnect request.
  static constexpr double kCodeDelayMs = 2000;
  static constexpr double kReconnectDelayMs = 3000;
  // Reconnect retries in one run, over all code requests.
  static constexpr int kMaxReconnects = 3;
  // Sign-ins one code request makes while the plug-in stays disconnected, before it gives up.
  static constexpr int kMaxSignInsPerRequest = 3;
  // How long a sign-in (the player may be choosing an account) and a code request may stay
  // unanswered before they count as failed.
  static constexpr double kSignInTimeoutMs = 120000;
  static constexpr double kCodeTimeoutMs = 30000;
  // Messages of the failure events this manager makes itself.
  static constexpr const char* kTimedOut = "TIMED_OUT";
  static constexpr const char* kUnavailable = "PLAY_GAMES_UNAVAILABLE";
  static constexpr const char* kNotConnected = "NOT_CONNECTED";

  using Event = nlohmann::json;
  using Listener = std::function<void(const Event&)>;

  explicit GoogleManager(const Params& params);

  void init();
  // A Play Games sign-in; the listener gets its event, whatever the outcome. While the plug-in
  // is not initialised this only starts the initialisation again.
  void login(bool userInitiated, Listener listener);
  // A server auth code for the game server's OAuth client: onSuccess gets the code event,
  // onError a failing event. Exactly one of them runs.
  void getAuthCode(const std::string& serverClientId, Listener onSuccess, Listener onError);
  void showLeaderBoard() override;
  // {trophy: whole number}: submitted as the player's score; the result is not read.
  void setTrophies(const nlohmann::json& record) override;

  static std::string leaderboardId();
  // Reconnect retries used so far in this run (shared by every code request).
  static int& reconnectCount();

  engine::providers::PlayGames* _gpgs = nullptr;
  bool _init = false;

 private:
  struct CodeRequest;
  void requestCode(const std::shared_ptr<CodeRequest>& request);
  void onCode(const std::shared_ptr<CodeRequest>& request, const Event& event);
  void signInAgain(const std::shared_ptr<CodeRequest>& request);

  engine::Liveness life_;
};

}  // namespace client
