#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

// A provider sign-in hands its result record to the success callback; a failure hands over what
// the provider reported (null json: "called without an argument").
using SignInSuccess = std::function<void(const nlohmann::json& result)>;
using SignInFailure = std::function<void(const nlohmann::json& failure)>;

// A provider handler behind the sign-in front (FacebookHandler, GoogleHandler).
class SignInHandler {
 public:
  virtual ~SignInHandler() = default;
  virtual void login(SignInSuccess cb, SignInFailure eb) = 0;
};

// What the front uses of the Game Center adapter.
class GameCenterSignIn {
 public:
  virtual ~GameCenterSignIn() = default;
  virtual void init(std::function<void()> cb, std::function<void()> eb) = 0;
};

// What the front uses of the iOS Google Sign-In manager.
class GoogleSignInIos {
 public:
  virtual ~GoogleSignInIos() = default;
  // cb gets the sign-in result; eb gets nothing.
  virtual void init(SignInSuccess cb, std::function<void()> eb) = 0;
};

// The sign-in front: Facebook, Google (Play Games on Android, Google Sign-In on iOS) and Game
// Center. It never talks to the game server; the caller sends the result on.
class AuthHandler : public Module {
 public:
  static constexpr const char* kPath = "scripts/authentication/AuthHandler";
  static constexpr client::ServiceKey kKey{"AUTH_HANDLER"};
  static constexpr int kGoogle = 1;
  static constexpr int kFacebook = 2;

  // Binds FACEBOOK_HANDLER, GOOGLE_HANDLER, GAME_CENTER and GOOGLE_MANAGER_IOS of the service
  // registry as they stand now (they load before the front).
  AuthHandler();

  void facebook(SignInSuccess cb, SignInFailure eb);
  void google(SignInSuccess cb, SignInFailure eb);
  void googleIos(SignInSuccess cb, SignInFailure eb);
  void gameCenter(std::function<void()> cb, std::function<void()> eb);
  SignInHandler* getHandler(int kind) const;
  // One guarded attempt: after its first failure nothing more of it reaches the caller.
  void check(SignInHandler* handler, SignInSuccess cb, SignInFailure eb);

  // Continue a sign-in with the result in `_event`: continueLogin sets its `replace` to the
  // value; continueSignup sets `username` and `p` ("1" on Android, "2" elsewhere). The network
  // facade offers no account call to hand the record to, so the callback gets
  // {"error": "no account call", "event": the record} and `_event` is cleared, as after a reply.
  void continueLogin(const nlohmann::json& value, SignInSuccess callback);
  void continueSignup(const std::string& username, SignInSuccess callback);

  // The last result a successful sign-in handed over.
  nlohmann::json _event;

 private:
  std::shared_ptr<Module> facebookHandler_, googleHandler_, gameCenter_, googleIos_;
};

}  // namespace client
