#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/plugins/providers/ScriptedAnswers.hpp"

namespace engine::providers {

// Stand-in of the Google Play Games services plug-in (Android only). Scripted by
// settings["providers"]["playGames"]; the operations it answers are "init", "login",
// "getServerAuthCode", "showLeaderboard" and "submitScore".
//
// Events handed to listeners are records: {"isError": bool, "errorMessage": text (failures),
// "isCancelled": true (the player backed out), ...the answer's data}. A successful sign-in
// connects unless its data says "connected": false; a failed one disconnects. A server auth code
// event carries "code": the data's "code" when scripted, else "<account>:<nonce>" with the data's
// "account" (default "g-1001"). Codes are secrets: calls() never holds one.
class PlayGames : public ScriptedProvider {
 public:
  using Listener = std::function<void(const nlohmann::json& event)>;

  explicit PlayGames(Runtime& runtime);

  // Whether the plug-in exists on this build: on Android, unless scripted absent.
  bool present();
  // Throws std::runtime_error when the plug-in is absent or fails to load.
  void load();
  bool loaded() const { return loaded_; }

  void init(Listener listener);
  void login(bool userInitiated, Listener listener);
  bool isConnected();
  void logout();
  void getServerAuthCode(const std::string& serverClientId, Listener listener);
  void showLeaderboard(const std::string& leaderboardId, Listener listener = {});
  void submitScore(const std::string& leaderboardId, long long score, Listener listener = {});

 private:
  // Answers an operation asked before the plug-in could take it.
  void refuse(const char* message, Listener listener);

  bool loaded_ = false;
  bool initialized_ = false;
  bool connected_ = false;
  unsigned nonce_ = 0;
};

}  // namespace engine::providers
