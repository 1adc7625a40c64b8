/*
 * Answers Facebook calls from a script instead of the network. Each call is recorded, takes the
 * next scripted answer for its operation and turns it into an event when that answer is delivered.
 * load() must succeed first: without it init stays silent and the other calls return 0. A login
 * stores the token that later requests need. Init reports to its own listener, requests and
 * dialogs to the connect listener, and login to its own listener if it has one.
 */
#include "engine/plugins/providers/Facebook.hpp"

#include <random>

#include "engine/core/Runtime.hpp"

namespace engine::providers {

using nlohmann::json;
using Kind = FacebookEvent::Kind;
using Phase = FacebookEvent::Phase;

namespace {

// A fresh token per login, so that no fixed value can leak into a test expectation.
std::string newToken() {
  static const char* hex = "0123456789abcdef";
  std::random_device rd;
  std::mt19937_64 gen(rd());
  std::string token = "EAA";
  // Forty hex digits after the three-letter prefix give a token of 43 characters.
  for (int i = 0; i < 40; ++i)
    token += hex[gen() % 16];
  return token;
}

}  // namespace

Facebook::Facebook(Runtime& runtime) : ScriptedProvider(runtime, "facebook") {}

json Facebook::defaultMe() {
  return json{{"id", "1000001"}, {"first_name", "Player"}, {"name", "Player One"}};
}

bool Facebook::load() {
  record("load");
  if (script().absent || script().loadFails) return false;
  loaded_ = true;
  return true;
}

void Facebook::init(Listener listener) {
  record("init");
  if (!loaded_) return;
  deliver(script().next("init"), [this, listener](const Answer& a) {
    FacebookEvent e;
    e.kind = Kind::Init;
    e.isError = !a.ok();
    e.response = a.errorMessage;
    // Only success changes active_; a failed init leaves it as it was.
    if (a.ok()) active_ = true;
    if (listener) listener(e);
  });
}

Facebook::CallId Facebook::login(const std::vector<std::string>& permissions, Listener listener) {
  std::string asked;
  // Permissions "email" and "user_friends" are recorded as "login:email,user_friends".
  for (const auto& p : permissions)
    asked += (asked.empty() ? "" : ",") + p;
  record("login:" + asked);
  // The attempt is already on record, but 0 tells the caller that no event will follow.
  if (!loaded_) return 0;
  const CallId id = ++lastCall_;
  deliver(script().next("login"), [this, id, listener](const Answer& a) {
    FacebookEvent e;
    e.kind = Kind::Login;
    e.call = id;
    if (a.ok()) {
      e.phase = Phase::LoggedIn;
      auto it = a.data.is_object() ? a.data.find("accessToken") : a.data.end();
      // A scripted accessToken counts only if it is a non-empty string. When the data is not an
      // object, the iterator is already at the end and a new token is made.
      token_ = (it != a.data.end() && it->is_string() && !it->get<std::string>().empty())
                   ? it->get<std::string>()
                   : newToken();
    } else if (a.outcome == "cancel") {
      // Cancelling is a phase of its own and does not set isError.
      e.phase = Phase::LoginCancelled;
    } else {
      e.phase = Phase::LoginFailed;
      e.isError = true;
      e.response = a.errorMessage;
    }
    // The listener given to this call takes the event in place of the connect listener, so it is
    // not reported twice.
    if (listener)
      listener(e);
    else
      toConnectListener(e);
  });
  return id;
}

Facebook::CallId Facebook::request(const std::string& path, const std::string& method,
                                   const json& params) {
  record("request:" + path + " " + method + " " + params.dump());
  if (!loaded_) return 0;
  const CallId id = ++lastCall_;
  deliver(script().next("request"), [this, id](const Answer& a) {
    FacebookEvent e;
    e.kind = Kind::Request;
    e.call = id;
    // The token is checked when the answer is delivered, not when the request is made, so a login
    // that completes in between is enough. Without a token even a scripted success becomes an
    // error.
    if (!token_) {
      // The Graph API answers nothing useful without a session.
      e.isError = true;
      e.response = "no active session";
    } else if (a.ok()) {
      // A string goes out as it is, without JSON quotes; an empty object stands for the default
      // profile; other data is dumped as JSON.
      if (a.data.is_string())
        e.response = a.data.get<std::string>();
      else if (a.data.is_object() && a.data.empty())
        e.response = defaultMe().dump();
      else
        e.response = a.data.dump();
    } else {
      e.isError = true;
      e.response = a.errorMessage.empty() ? "request failed" : a.errorMessage;
    }
    toConnectListener(e);
  });
  return id;
}

Facebook::CallId Facebook::showDialog(const std::string& action, const json& /*options*/) {
  record("dialog:" + action);
  if (!loaded_) return 0;
  const CallId id = ++lastCall_;
  deliver(script().next("dialog"), [this, id](const Answer& a) {
    FacebookEvent e;
    e.kind = Kind::Dialog;
    e.call = id;
    // Cancel is tested before the general failure branch, so it only clears didComplete and is not
    // reported as an error.
    if (a.outcome == "cancel") {
      e.didComplete = false;
    } else if (!a.ok()) {
      e.isError = true;
      e.response = a.errorMessage;
    } else if (!a.data.empty()) {
      e.response = a.data.dump();
    }
    toConnectListener(e);
  });
  return id;
}

void Facebook::emit(const FacebookEvent& event) {
  toConnectListener(event);
}

void Facebook::toConnectListener(const FacebookEvent& event) {
  // A copy: the listener may install another one while it runs.
  Listener listener = connect_;
  if (listener) listener(event);
}

}  // namespace engine::providers
