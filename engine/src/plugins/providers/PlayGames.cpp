/*
 * Plays the part of the Android Play Games plug-in from a script, recording each call before
 * anything is checked. load() opens the way for the rest, init() for login(), and a successful
 * login() sets the connected state that getServerAuthCode() needs. A call made too early is
 * answered through refuse(); the others take the next scripted answer and turn it into an event.
 */
#include "engine/plugins/providers/PlayGames.hpp"

#include <stdexcept>

#include "engine/core/Runtime.hpp"
#include "plugins/providers/SignInEvents.hpp"

namespace engine::providers {

using nlohmann::json;

PlayGames::PlayGames(Runtime& runtime) : ScriptedProvider(runtime, "playGames") {}

bool PlayGames::present() {
  return runtime().options().platform == "android" && !script().absent;
}

void PlayGames::load() {
  record("load");
  if (!present()) throw std::runtime_error("the Play Games plug-in is not on this build");
  if (script().loadFails) throw std::runtime_error("the Play Games plug-in failed to load");
  loaded_ = true;
}

// Answers a call that came too early. The error goes through deliver() like a scripted one, so the
// listener is still called from a timer and not from inside the call, and no scripted answer is
// used up.
void PlayGames::refuse(const char* message, Listener listener) {
  Answer a;
  a.outcome = "error";
  a.errorMessage = message;
  deliver(a, [listener](const Answer& answer) {
    if (listener) listener(detail::eventOf(answer, {}));
  });
}

void PlayGames::init(Listener listener) {
  record("init");
  if (!loaded_) return refuse("PLUGIN_NOT_LOADED", std::move(listener));
  deliver(script().next("init"), [this, listener](const Answer& answer) {
    if (answer.ok()) initialized_ = true;
    if (listener) listener(detail::eventOf(answer, {}));
  });
}

void PlayGames::login(bool userInitiated, Listener listener) {
  record(userInitiated ? "login:userInitiated" : "login:silent");
  if (!loaded_) return refuse("PLUGIN_NOT_LOADED", std::move(listener));
  if (!initialized_) return refuse("NOT_INITIALIZED", std::move(listener));
  deliver(script().next("login"), [this, listener](const Answer& answer) {
    // A successful answer connects unless its data says "connected": false. A failed one drops an
    // earlier connection, while a login refused above leaves the state as it was.
    connected_ = answer.ok() && !(answer.data.is_object() && answer.data.contains("connected") &&
                                  answer.data["connected"] == false);
    // "connected" and "account" steer the script, so they are taken out of the event the listener
    // sees.
    if (listener) listener(detail::eventOf(answer, {"connected", "account"}));
  });
}

bool PlayGames::isConnected() {
  record("isConnected");
  return loaded_ && connected_;
}

void PlayGames::logout() {
  record("logout");
  connected_ = false;
}

void PlayGames::getServerAuthCode(const std::string& serverClientId, Listener listener) {
  record("getServerAuthCode:" + serverClientId);
  if (!loaded_) return refuse("PLUGIN_NOT_LOADED", std::move(listener));
  // Needs a login, not just init(): after logout() this refuses again until another login
  // succeeds.
  if (!connected_) return refuse("SIGN_IN_REQUIRED", std::move(listener));
  deliver(script().next("getServerAuthCode"), [this, listener](const Answer& answer) {
    json event = detail::eventOf(answer, {"account", "code"});
    // Uses the scripted code if there is one; otherwise account g-7 with the counter moving to 3
    // gives "g-7:3".
    if (answer.ok()) event["code"] = detail::secretOf(answer, "code", nonce_);
    if (listener) listener(event);
  });
}

void PlayGames::showLeaderboard(const std::string& leaderboardId, Listener listener) {
  record("showLeaderboard:" + leaderboardId);
  if (!loaded_) return refuse("PLUGIN_NOT_LOADED", std::move(listener));
  deliver(script().next("showLeaderboard"), [listener](const Answer& answer) {
    if (listener) listener(detail::eventOf(answer, {}));
  });
}

void PlayGames::submitScore(const std::string& leaderboardId, long long score, Listener listener) {
  record("submitScore:" + leaderboardId + ":" + std::to_string(score));
  if (!loaded_) return refuse("PLUGIN_NOT_LOADED", std::move(listener));
  deliver(script().next("submitScore"), [listener](const Answer& answer) {
    if (listener) listener(detail::eventOf(answer, {}));
  });
}

}  // namespace engine::providers
