#include "scripts/authentication/GoogleHandler.hpp"

#include <engine/core/Console.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/GoogleManager.hpp"

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(GoogleHandler::kPath,
                             [] { return std::make_shared<GoogleHandler>(); });

}  // namespace

GoogleHandler::GoogleHandler() : manager_(findShared<GoogleManager>()) {}

std::string GoogleHandler::serverClientId() {
  return settingOr(kServerClientIdSetting, kDefaultServerClientId);
}

void GoogleHandler::login(SignInSuccess cb, SignInFailure eb) {
  // One outcome per attempt, whichever of the steps or the time-out ends it.
  struct Attempt {
    SignInSuccess cb;
    SignInFailure eb;
    bool done = false;
    void succeed(const json& result) {
      if (done) return;
      done = true;
      if (cb) cb(result);
    }
    void fail(const json& event) {
      if (done) return;
      done = true;
      if (eb) eb(event);
    }
  };
  auto attempt = std::make_shared<Attempt>(Attempt{std::move(cb), std::move(eb)});
  if (!manager_ || !manager_->_gpgs) {
    engine::print("GoogleHandler: no Play Games plug-in");
    attempt->fail(json{{"isError", true}, {"errorMessage", GoogleManager::kUnavailable}});
    return;
  }
  auto manager = manager_;
  // The first sign-in's outcome does not matter: the code request signs in again if needed.
  // Only a sign-in that never answered ends the attempt, as a second one would wait as long.
  auto signedIn = [manager, attempt](const json& event) {
    if (attempt->done) return;
    if (flaggedError(event) && event.value("errorMessage", json()) == GoogleManager::kTimedOut) {
      engine::print("GoogleHandler: the Play Games sign-in did not answer");
      attempt->fail(event);
      return;
    }
    manager->getAuthCode(
        serverClientId(),
        [attempt](const json& answer) {
          auto it = answer.is_object() ? answer.find("code") : answer.end();
          if (!answer.is_object() || it == answer.end() || !it->is_string() ||
              it->get<std::string>().empty()) {
            engine::print("GoogleHandler: the auth-code answer carries no code");
            attempt->fail(json{{"isError", true}, {"errorMessage", "NO_CODE"}});
            return;
          }
          attempt->succeed(json{{"code", *it}});
        },
        [attempt](const json& failed) { attempt->fail(failed); });
  };
  if (!manager->_init) {
    // The manager only restarts the initialisation and will not answer this sign-in.
    afterDelay(
        kNotReadyTimeoutMs,
        [attempt] {
          if (attempt->done) return;
          engine::print("GoogleHandler: Play Games is not initialised; sign-in given up");
          attempt->fail(json{{"isError", true}, {"errorMessage", kNotReady}});
        },
        life_);
  }
  manager->login(true, signedIn);
}

}  // namespace client
