/*
 * Fronts the sign-in adapters, each looked up by key in the service registry and cast to the
 * interface it carries. facebook() and google() share check(), which starts the login and keeps a
 * successful result in _event. continueLogin() or continueSignup() then adds its fields to that
 * result, and handOver() empties _event and answers the callback with an error record.
 */
#include "scripts/authentication/AuthHandler.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>

#include "CustomConfig.hpp"

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(AuthHandler::kPath, [] { return std::make_shared<AuthHandler>(); });

std::shared_ptr<Module> bound(const char* key) {
  return config ? config->class_.get(key) : nullptr;
}

// The adapters are modules that also carry the front's interfaces.
template <class T>
T* as(const std::shared_ptr<Module>& module) {
  return dynamic_cast<T*>(module.get());
}

}  // namespace

// Adapters are fetched here, so they must be registered before this object is made; a missing one
// is held as null.
AuthHandler::AuthHandler()
    : facebookHandler_(bound("FACEBOOK_HANDLER")),
      googleHandler_(bound("GOOGLE_HANDLER")),
      gameCenter_(bound("GAME_CENTER")),
      googleIos_(bound("GOOGLE_MANAGER_IOS")) {}

SignInHandler* AuthHandler::getHandler(int kind) const {
  if (kind == kGoogle) return as<SignInHandler>(googleHandler_);
  if (kind == kFacebook) return as<SignInHandler>(facebookHandler_);
  return nullptr;
}

void AuthHandler::facebook(SignInSuccess cb, SignInFailure eb) {
  check(getHandler(kFacebook), std::move(cb), std::move(eb));
}

void AuthHandler::google(SignInSuccess cb, SignInFailure eb) {
  check(getHandler(kGoogle), std::move(cb), std::move(eb));
}

void AuthHandler::check(SignInHandler* handler, SignInSuccess cb, SignInFailure eb) {
  // Without a handler neither callback runs; the console line is the only sign.
  if (!handler) {
    engine::print("AuthHandler: no handler for this sign-in");
    return;
  }
  // The attempt's own pair: the first failure drops both, so nothing later gets through.
  struct Attempt {
    SignInSuccess cb;
    SignInFailure eb;
  };
  auto attempt = std::make_shared<Attempt>(Attempt{std::move(cb), std::move(eb)});
  handler->login(
      [this, attempt](const json& result) {
        // Stored before the callback runs, so the callback can go straight on to continueLogin()
        // or continueSignup().
        _event = result;
        if (attempt->cb) attempt->cb(result);
      },
      [attempt](const json& failure) {
        if (!attempt->eb) return;
        // Moved to a local and the pair cleared first, so a repeated failure raised from inside
        // the callback finds nothing to call.
        auto failed = std::move(attempt->eb);
        attempt->eb = nullptr;
        attempt->cb = nullptr;
        failed(failure);
      });
}

void AuthHandler::googleIos(SignInSuccess cb, SignInFailure eb) {
  auto* manager = as<GoogleSignInIos>(googleIos_);
  // With no adapter neither callback runs, unlike gameCenter(), which calls eb.
  if (!manager) return;
  manager->init(
      [cb](const json& result) {
        if (cb && !result.is_null()) cb(result);
      },
      [eb] {
        if (eb) eb(json());
      });
}

void AuthHandler::gameCenter(std::function<void()> cb, std::function<void()> eb) {
  auto* center = as<GameCenterSignIn>(gameCenter_);
  if (!center) {
    // No adapter at all: the same as a platform without the service.
    if (eb) eb();
    return;
  }
  center->init(std::move(cb), std::move(eb));
}

namespace {

void handOver(nlohmann::json& event, const SignInSuccess& callback) {
  engine::print("AuthHandler: the network facade has no account call; the sign-in goes no further");
  nlohmann::json answer{{"error", "no account call"}, {"event", std::move(event)}};
  // Back to null, so the next sign-in step does not inherit this one's fields.
  event = nlohmann::json();
  if (callback) callback(answer);
}

}  // namespace

void AuthHandler::continueLogin(const nlohmann::json& value, SignInSuccess callback) {
  // Anything but an object, such as the null left by handOver(), becomes an empty one so that
  // fields can be set by name.
  if (!_event.is_object()) _event = nlohmann::json::object();
  _event["replace"] = value;
  handOver(_event, callback);
}

void AuthHandler::continueSignup(const std::string& username, SignInSuccess callback) {
  if (!_event.is_object()) _event = nlohmann::json::object();
  _event["username"] = username;
  _event["p"] = engine::platform() == engine::Platform::Android ? "1" : "2";
  handOver(_event, callback);
}

}  // namespace client
