/*
 * Answers Game Center calls from a script, passing JSON events to the listener of each call.
 * load() has to succeed first; until then init and the other operations report NOT_LOADED through
 * the same delivery path. Init shapes its own events, while the leaderboard and score calls share
 * answer().
 */
#include "engine/plugins/providers/GameCenter.hpp"

#include <stdexcept>

#include "engine/core/Runtime.hpp"
#include "plugins/providers/SignInEvents.hpp"

namespace engine::providers {

using nlohmann::json;

GameCenter::GameCenter(Runtime& runtime) : ScriptedProvider(runtime, "gameCenter") {}

bool GameCenter::present() {
  return runtime().options().platform == "ios" && !script().absent;
}

// Failure is reported by exception, and loaded_ is set only after both checks pass.
void GameCenter::load() {
  record("load");
  if (!present()) throw std::runtime_error("Game Center is not on this build");
  if (script().loadFails) throw std::runtime_error("Game Center failed to load");
  loaded_ = true;
}

void GameCenter::init(Listener listener) {
  record("init");
  Answer next = script().next("init");
  if (!loaded_) {
    next = Answer{};
    next.outcome = "error";
    next.errorMessage = "NOT_LOADED";
  }
  deliver(next, [listener](const Answer& a) {
    if (!listener) return;
    const json& data = a.data;
    // Only a boolean true asks for the sign-in event; the string "true" or the number 1 falls
    // through to a normal init.
    if (a.ok() && data.is_object() && data.contains("showSignIn") && data["showSignIn"] == true) {
      listener(json{{"type", "showSignIn"}});
      return;
    }
    if (a.ok()) {
      // Scripted data replaces the default player as a whole; fields it leaves out are not filled
      // in.
      json player = data.is_object() && !data.empty()
                        ? data
                        : json{{"playerID", "G:1001"}, {"alias", "Player 1001"}};
      listener(json{{"type", "init"}, {"data", player}});
      return;
    }
    json event = detail::eventOf(a, {});
    // Set after the conversion, so a failed init carries the same type as a successful one.
    event["type"] = "init";
    listener(event);
  });
}

// Shared path of the operations after init. The operation name selects the scripted answer, which
// is replaced by the NOT_LOADED error when load() has not succeeded.
void GameCenter::answer(const char* operation, Listener listener) {
  Answer next = script().next(operation);
  if (!loaded_) {
    next = Answer{};
    next.outcome = "error";
    next.errorMessage = "NOT_LOADED";
  }
  deliver(next, [listener](const Answer& a) {
    if (listener) listener(detail::eventOf(a, {}));
  });
}

void GameCenter::showLeaderboards(const std::string& category, Listener listener) {
  record("showLeaderboards:" + category);
  answer("showLeaderboards", std::move(listener));
}

void GameCenter::setHighScore(const std::string& category, long long value, Listener listener) {
  // Category and value are joined into one entry: "best" with 1200 gives "setHighScore:best:1200".
  record("setHighScore:" + category + ":" + std::to_string(value));
  answer("setHighScore", std::move(listener));
}

}  // namespace engine::providers
