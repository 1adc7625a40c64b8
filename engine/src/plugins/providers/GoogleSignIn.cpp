/*
 * Plays the part of the iOS Google Sign-In plug-in from a script: each call is recorded, and a
 * sign-in passes its scripted answer to the listener through deliver(). The calls build on each
 * other: init() has no effect until load() has succeeded, and signIn() before a working init()
 * ends in an error event.
 */
#include "engine/plugins/providers/GoogleSignIn.hpp"

#include <stdexcept>

#include "engine/core/Runtime.hpp"
#include "plugins/providers/SignInEvents.hpp"

namespace engine::providers {

using nlohmann::json;

GoogleSignIn::GoogleSignIn(Runtime& runtime) : ScriptedProvider(runtime, "googleSignIn") {}

bool GoogleSignIn::present() {
  return runtime().options().platform == "ios" && !script().absent;
}

void GoogleSignIn::load() {
  record("load");
  if (!present()) throw std::runtime_error("the Google Sign-In plug-in is not on this build");
  if (script().loadFails) throw std::runtime_error("the Google Sign-In plug-in failed to load");
  loaded_ = true;
}

void GoogleSignIn::init() {
  record("init");
  if (loaded_) initialized_ = true;
}

void GoogleSignIn::signIn(const std::string& clientId,
                          const std::optional<std::string>& serverClientId,
                          const std::vector<std::string>& scopes, Listener listener) {
  std::string scopeList;
  for (const auto& s : scopes)
    scopeList += (scopeList.empty() ? "" : ",") + s;
  // Client c1 with no server id and the scopes email and profile is recorded as
  // "signIn:c1:-:email,profile".
  record("signIn:" + clientId + ":" + serverClientId.value_or("-") + ":" + scopeList);
  Answer answer = script().next("signIn");
  // The scripted answer has been taken by now, so a call before init() still uses up one queued
  // entry; only its content is replaced.
  if (!initialized_) {
    answer = Answer{};
    answer.outcome = "error";
    answer.errorMessage = "NOT_INITIALIZED";
  }
  deliver(answer, [this, listener](const Answer& a) {
    json result = detail::eventOf(a, {"account", "accessToken"});
    if (a.ok()) result["accessToken"] = detail::secretOf(a, "accessToken", nonce_);
    if (listener) listener(result);
  });
}

}  // namespace engine::providers
