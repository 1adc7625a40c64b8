#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugins/providers/ScriptedAnswers.hpp"

namespace engine::providers {

// One event of the Facebook plug-in, as its listeners receive it.
struct FacebookEvent {
  enum class Kind { None, Init, Login, Request, Dialog };
  enum class Phase { None, LoggedIn, LoginCancelled, LoginFailed, LoggedOut };

  Kind kind = Kind::None;
  Phase phase = Phase::None;  // login events only
  bool isError = false;
  bool didComplete = true;  // false: the operation did not complete
  // A request's response text (JSON on success); the error message of a failed operation.
  std::string response;
  // The plug-in call this event answers (what login, request and showDialog returned); 0 when
  // it answers none.
  std::uint64_t call = 0;
};

// The stand-in of the Facebook login plug-in. Scripted under the name "facebook" with the
// operations "init", "login", "request" and "dialog":
//   login: success (data.accessToken may give the token), cancel, error, never, late, duplicate;
//   request: success (data as a JSON object, or a string sent as the response text verbatim;
//            an empty object gives the default "me" answer), error, never, late, duplicate;
//            without a logged-in session every request answers with an error;
//   dialog: success, error, cancel (not completed), never, late, duplicate;
//   init: success (the plug-in becomes active), error, never, late.
// calls() records "load", "init", "login:<permissions>", "request:<path> <method> <params>" and
// "dialog:<action>"; the access token never appears there or in a console line.
class Facebook : public ScriptedProvider {
 public:
  using Listener = std::function<void(const FacebookEvent&)>;
  using CallId = std::uint64_t;

  explicit Facebook(Runtime& runtime);

  // Loads the plug-in: false when this build has none or it fails to load. Loading again keeps
  // the session.
  bool load();
  bool loaded() const { return loaded_; }

  // Initialises the plug-in; the listener gets the initialisation event.
  void init(Listener listener);
  // The login's events go to `listener`, or to the connect listener when it is empty.
  CallId login(const std::vector<std::string>& permissions, Listener listener);
  // A Graph request; its events go to the connect listener installed when they arrive.
  CallId request(const std::string& path, const std::string& method, const nlohmann::json& params);
  CallId showDialog(const std::string& action, const nlohmann::json& options);
  void setFBConnectListener(Listener listener) { connect_ = std::move(listener); }

  // Whether the plug-in is loaded and has been initialised.
  bool isActive() const { return loaded_ && active_; }
  // The token string of the current access token; none before a successful login.
  std::optional<std::string> getCurrentAccessToken() const { return token_; }

  // Test driver: hands an event to the connect listener, as the plug-in would.
  void emit(const FacebookEvent& event);

  // The "me" answer of a request scripted without data.
  static nlohmann::json defaultMe();

 private:
  void toConnectListener(const FacebookEvent& event);

  Listener connect_;
  bool loaded_ = false;
  bool active_ = false;
  std::optional<std::string> token_;
  CallId lastCall_ = 0;
};

}  // namespace engine::providers
