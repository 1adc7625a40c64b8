#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugins/providers/ScriptedAnswers.hpp"

namespace engine::providers {

// Stand-in of the Google Sign-In plug-in (iOS only). Scripted by
// settings["providers"]["googleSignIn"]; the operation it answers is "signIn".
//
// A sign-in result is a record: {"isError": bool, "errorMessage": text (failures),
// "isCancelled": true (the player backed out), ...the answer's data}; a successful one carries
// "accessToken": the data's "accessToken" when scripted, else "<account>:<nonce>" with the
// data's "account" (default "g-1001"). Tokens are secrets: calls() never holds one.
class GoogleSignIn : public ScriptedProvider {
 public:
  using Listener = std::function<void(const nlohmann::json& result)>;

  explicit GoogleSignIn(Runtime& runtime);

  // Whether the plug-in exists on this build: on iOS, unless scripted absent.
  bool present();
  // Throws std::runtime_error when the plug-in is absent or fails to load.
  void load();
  bool loaded() const { return loaded_; }

  void init();
  void signIn(const std::string& clientId, const std::optional<std::string>& serverClientId,
              const std::vector<std::string>& scopes, Listener listener);

 private:
  bool loaded_ = false;
  bool initialized_ = false;
  unsigned nonce_ = 0;
};

}  // namespace engine::providers
