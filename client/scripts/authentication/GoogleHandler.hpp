#pragma once

#include <memory>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/ProviderWait.hpp"

namespace client {

class GoogleManager;

// The Play Games sign-in behind the front: a sign-in, then the server auth code for the game
// server. Each login delivers exactly one outcome.
//
// Runtime setting (text): "googleServerClientId", the game server's OAuth client id
// (default kDefaultServerClientId).
class GoogleHandler : public Module, public SignInHandler {
 public:
  static constexpr const char* kPath = "scripts/authentication/GoogleHandler";
  static constexpr client::ServiceKey kKey{"GOOGLE_HANDLER"};
  static constexpr const char* kServerClientIdSetting = "googleServerClientId";
  static constexpr const char* kDefaultServerClientId =
      "pictorio2-server.apps.googleusercontent.com";
  // A sign-in asked while Play Games is still initialising gets no answer; the attempt fails
  // after this long.
  static constexpr double kNotReadyTimeoutMs = 5000;
  static constexpr const char* kNotReady = "PLAY_GAMES_NOT_INITIALIZED";

  // Binds GOOGLE_MANAGER as it stands now.
  GoogleHandler();

  // cb gets {code}; eb the failing event.
  void login(SignInSuccess cb, SignInFailure eb) override;

  static std::string serverClientId();

 private:
  std::shared_ptr<GoogleManager> manager_;
  engine::Liveness life_;
};

}  // namespace client
