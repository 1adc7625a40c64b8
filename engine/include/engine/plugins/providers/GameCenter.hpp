#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/plugins/providers/ScriptedAnswers.hpp"

namespace engine::providers {

// Stand-in of the Game Center service (iOS only). Scripted by settings["providers"]["gameCenter"];
// the operations it answers are "init", "showLeaderboards" and "setHighScore".
//
// Events of `init` go to its listener:
//   {"type": "showSignIn"}                             the answer's data has "showSignIn": true
//   {"type": "init", "data": {"playerID", "alias"}}     success: the data, or a default player
//   {"type": "init", "isError": true, "errorMessage"}  error or cancel: no player data
class GameCenter : public ScriptedProvider {
 public:
  using Listener = std::function<void(const nlohmann::json& event)>;

  explicit GameCenter(Runtime& runtime);

  // Whether the service exists on this build: on iOS, unless scripted absent.
  bool present();
  // Throws std::runtime_error when the service is absent or fails to load.
  void load();
  bool loaded() const { return loaded_; }

  void init(Listener listener);
  void showLeaderboards(const std::string& category, Listener listener = {});
  void setHighScore(const std::string& category, long long value, Listener listener = {});

 private:
  void answer(const char* operation, Listener listener);

  bool loaded_ = false;
};

}  // namespace engine::providers
