#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/ProviderWait.hpp"

namespace engine::providers {
class GoogleSignIn;
}

namespace client {

// Google Sign-In on iOS: signs the player in with the "email" scope and hands back the SDK's
// result, whose access token the account-linking flow sends on.
//
// Runtime setting (text): "googleIosClientId", the app's iOS OAuth client id at Google
// (default kDefaultClientId).
class GoogleManagerIOS : public ObjectBase, public GoogleSignInIos {
 public:
  static constexpr const char* kPath = "scripts/authentication/GoogleManageriOS";
  static constexpr client::ServiceKey kKey{"GOOGLE_MANAGER_IOS"};
  static constexpr const char* kClientIdSetting = "googleIosClientId";
  static constexpr const char* kDefaultClientId = "pictorio2-ios.apps.googleusercontent.com";
  // The player may spend a while on Google's screens; past this the sign-in counts as failed.
  static constexpr double kSignInTimeoutMs = 120000;

  explicit GoogleManagerIOS(const Params& params);

  // Loads and initialises the plug-in, then signIn. Exactly one of cb (the result) and eb runs.
  void init(SignInSuccess cb, std::function<void()> eb) override;
  void signIn(SignInSuccess cb, std::function<void()> eb);
  // Offered, not used by any screen.
  void silentSignIn() {}
  void signOut() {}

  static std::string clientId();

  engine::providers::GoogleSignIn* _googleSignIn = nullptr;

 private:
  engine::Liveness life_;
};

}  // namespace client
