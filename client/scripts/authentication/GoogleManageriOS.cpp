/*
 * Signs the player in through the Google Sign-In plug-in on iOS. init loads and starts the plug-in
 * and then calls signIn, which turns the plug-in's single answer, or the time-out, into exactly
 * one of the two callbacks.
 */
#include "scripts/authentication/GoogleManageriOS.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/GoogleSignIn.hpp>

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(GoogleManagerIOS::kPath, [] { return newClass<GoogleManagerIOS>(); });

}  // namespace

GoogleManagerIOS::GoogleManagerIOS(const Params& params) : BASE_CLASS("GoogleManagerIOS", params) {}

std::string GoogleManagerIOS::clientId() {
  return settingOr(kClientIdSetting, kDefaultClientId);
}

void GoogleManagerIOS::init(SignInSuccess cb, std::function<void()> eb) {
  // Reset so that a repeated init whose load or start does not complete fails in signIn instead of
  // using the earlier pointer.
  _googleSignIn = nullptr;
  call([this] {
    auto& plugin = engine::Runtime::current().service<engine::providers::GoogleSignIn>();
    plugin.load();
    plugin.init();
    _googleSignIn = &plugin;
  });
  signIn(std::move(cb), std::move(eb));
}

void GoogleManagerIOS::signIn(SignInSuccess cb, std::function<void()> eb) {
  if (!_googleSignIn || !engine::isIOS()) {
    // Nothing would ever answer: fail now rather than leave the caller waiting.
    engine::print("GoogleManagerIOS: no Google Sign-In plug-in");
    if (eb) eb();
    return;
  }
  // The time-out is delivered as null json. That is not an object, so it takes the same branch as
  // a flagged error and reaches eb, which gets no reason.
  _googleSignIn->signIn(clientId(), std::nullopt, {"email"},
                        awaitOnce(
                            kSignInTimeoutMs, json(),
                            [cb, eb](const json& result) {
                              if (result.is_object() && !flaggedError(result)) {
                                if (cb) cb(result);
                              } else if (eb) {
                                eb();
                              }
                            },
                            life_));
}

}  // namespace client
