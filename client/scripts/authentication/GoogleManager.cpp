/*
 * Wraps the Play Games plug-in for sign-in, server auth codes and the trophies leaderboard. A code
 * request is a small state machine: requestCode asks for the code when connected and otherwise
 * goes through signInAgain, which comes back to requestCode; onCode ends the request or sends it
 * through logout and another sign-in. Two counters bound these loops, one per request and one for
 * the whole run. Timers and plug-in answers are tied to life_, since their callbacks use this
 * object.
 */
#include "scripts/authentication/GoogleManager.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/PlayGames.hpp>

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(GoogleManager::kPath, [] { return newClass<GoogleManager>(); });

json failure(const char* message) {
  return {{"isError", true}, {"errorMessage", message}};
}

// The run's count lives with the runtime, so every run (every test) starts at 0.
struct ReconnectCount {
  explicit ReconnectCount(engine::Runtime&) {}
  int value = 0;
};

}  // namespace

// Shared by the callbacks of one request, so signIns survives each trip through requestCode and
// signInAgain.
struct GoogleManager::CodeRequest {
  std::string serverClientId;
  Listener onSuccess, onError;
  int signIns = 0;
};

GoogleManager::GoogleManager(const Params& params) : BASE_CLASS("GoogleManager", params) {
  call([this] {
    auto& plugin = engine::Runtime::current().service<engine::providers::PlayGames>();
    plugin.load();
    // Set last, so a load that does not complete leaves the pointer null and the methods that
    // check it do nothing.
    _gpgs = &plugin;
  });
  init();
}

int& GoogleManager::reconnectCount() {
  return engine::Runtime::current().service<ReconnectCount>().value;
}

std::string GoogleManager::leaderboardId() {
  return settingOr(kLeaderboardIdSetting, kDefaultLeaderboardId);
}

void GoogleManager::init() {
  if (!_gpgs) return;
  _gpgs->init(life_.bind([this](const Event& event) {
    // Any event not flagged as an error counts as initialised; after a flagged one _init keeps its
    // value, and while it is false login starts the initialisation again.
    if (!flaggedError(event)) _init = true;
  }));
}

void GoogleManager::login(bool userInitiated, Listener listener) {
  if (!_gpgs) return;
  if (!_init) {
    init();
    return;
  }
  _gpgs->login(userInitiated, awaitOnce(
                                  kSignInTimeoutMs, failure(kTimedOut),
                                  [listener](const Event& e) {
                                    if (listener) listener(e);
                                  },
                                  life_));
}

void GoogleManager::getAuthCode(const std::string& serverClientId, Listener onSuccess,
                                Listener onError) {
  requestCode(std::make_shared<CodeRequest>(
      CodeRequest{serverClientId, std::move(onSuccess), std::move(onError), 0}));
}

void GoogleManager::requestCode(const std::shared_ptr<CodeRequest>& request) {
  auto fail = [request](const Event& e) {
    if (request->onError) request->onError(e);
  };
  if (!_gpgs) {
    // Nothing could ever answer.
    engine::print("GoogleManager: no Play Games plug-in, so no server auth code");
    return fail(failure(kUnavailable));
  }
  // The connection is checked before the delay, not after it; a drop in between shows up as the
  // plug-in's answer or as the time-out.
  if (_gpgs->isConnected()) {
    afterDelay(
        kCodeDelayMs,
        [this, request] {
          _gpgs->getServerAuthCode(
              request->serverClientId,
              awaitOnce(
                  kCodeTimeoutMs, failure(kTimedOut),
                  [this, request](const Event& e) { onCode(request, e); }, life_));
        },
        life_);
    return;
  }
  // With a limit of 3, the checks that find signIns at 0, 1 and 2 each sign in; the next one finds
  // 3 and fails with kNotConnected.
  if (request->signIns >= kMaxSignInsPerRequest) {
    engine::print("GoogleManager: Play Games stays disconnected after " +
                  std::to_string(request->signIns) + " sign-ins; no server auth code");
    return fail(failure(kNotConnected));
  }
  ++request->signIns;
  signInAgain(request);
}

void GoogleManager::signInAgain(const std::shared_ptr<CodeRequest>& request) {
  _gpgs->login(true, awaitOnce(
                         kSignInTimeoutMs, failure(kTimedOut),
                         [this, request](const Event& e) {
                           if (flaggedError(e)) {
                             if (request->onError) request->onError(e);
                             return;
                           }
                           // An unflagged answer is not taken as proof of a connection:
                           // requestCode checks isConnected again and may sign in once more.
                           requestCode(request);
                         },
                         life_));
}

void GoogleManager::onCode(const std::shared_ptr<CodeRequest>& request, const Event& event) {
  if (flaggedError(event)) {
    const bool reconnect = event.is_object() && event.contains("errorMessage") &&
                           event["errorMessage"] == kReconnectRequired;
    // Only the reconnect message is retried, and only while the run's budget lasts. With
    // kMaxReconnects at 3, a fourth such answer goes to onError, even if other requests used up
    // the retries.
    if (reconnect && reconnectCount() < kMaxReconnects) {
      ++reconnectCount();
      _gpgs->logout();
      // This path leaves signIns alone, as reconnectCount already bounds it. A successful sign-in
      // leads back to requestCode and so to a new code request.
      afterDelay(
          kReconnectDelayMs, [this, request] { signInAgain(request); }, life_);
      return;
    }
    if (request->onError) request->onError(event);
    return;
  }
  if (request->onSuccess) request->onSuccess(event);
}

void GoogleManager::showLeaderBoard() {
  if (!_gpgs) return;
  _gpgs->showLeaderboard(leaderboardId());
}

void GoogleManager::setTrophies(const json& record) {
  if (!_gpgs) return;
  auto trophy = trophyOf(record);
  if (!trophy) {
    engine::print("GoogleManager: setTrophies without a whole trophy count; nothing submitted");
    return;
  }
  _gpgs->submitScore(leaderboardId(), *trophy);
}

}  // namespace client
