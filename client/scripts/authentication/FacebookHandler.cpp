/*
 * Runs the Facebook sign-in: one Graph request goes to the manager, and its answer, the user id
 * and the access token are folded into one result record. The callback and the errorback share one
 * attempt object, so whichever settles first decides the outcome and the rest is ignored. Each gap
 * on the way (no manager, error event, unreadable answer, no id, no token) ends in the same
 * null-json failure.
 */
#include "scripts/authentication/FacebookHandler.hpp"

#include <engine/core/Console.hpp>

#include <engine/core/JsonText.hpp>
#include "CustomConfig.hpp"
#include "libs/others/Note.hpp"
#include "libs/others/Secrets.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/facebookManager.hpp"

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(FacebookHandler::kPath,
                             [] { return std::make_shared<FacebookHandler>(); });

const Note note{"FacebookHandler"};

}  // namespace

FacebookHandler::FacebookHandler() : manager_(findShared<facebookManager>()) {}

void FacebookHandler::login(SignInSuccess cb, SignInFailure eb) {
  // One outcome per attempt, whatever the wrapper delivers.
  struct Attempt {
    SignInSuccess cb;
    SignInFailure eb;
    bool done = false;
    // The flag is set before the callback runs, so a callback that leads back here finds the
    // attempt closed.
    void fail() {
      if (done) return;
      done = true;
      if (eb) eb(json());
    }
    void succeed(const json& result) {
      if (done) return;
      done = true;
      if (cb) cb(result);
    }
  };
  auto attempt = std::make_shared<Attempt>(Attempt{std::move(cb), std::move(eb)});
  if (!manager_) {
    note("no Facebook wrapper");
    attempt->fail();
    return;
  }
  // Held weakly because the callback travels inside the call given to this same manager; a strong
  // pointer there could keep the manager alive through its own request.
  std::weak_ptr<facebookManager> weakManager = manager_;

  facebookCall call;
  call.args = json::array({"me", "GET", {{"fields", kFields}}});
  call.callback = [attempt, weakManager](const std::optional<FacebookEvent>& event) {
    if (!event || event->isError) {
      attempt->fail();
      return;
    }
    const json me = engine::parseJson(event->response, "the Graph answer")
                        .value_or(json(json::value_t::discarded));
    if (me.is_discarded() || !me.is_object()) {
      note("the Graph answer is not a JSON object");
      attempt->fail();
      return;
    }
    json sid;
    // A text id is taken as it is and an integer is turned into text, so "42" and 42 both give
    // "42". An empty text, a fraction or another type leaves sid null, which fails below.
    if (auto it = me.find("id");
        it != me.end() && it->is_string() && !it->get<std::string>().empty())
      sid = *it;
    else if (it != me.end() && it->is_number_integer())
      sid = it->dump();
    if (sid.is_null()) {
      note("the Graph answer has no user id");
      attempt->fail();
      return;
    }
    // The token is read only once the answer is in; a manager that is gone by then counts as
    // having no token.
    auto manager = weakManager.lock();
    auto token = manager ? manager->getAccessToken() : std::nullopt;
    if (!token) {
      note("no Facebook access token after the answer");
      attempt->fail();
      return;
    }
    secrets::remember(*token);
    json result = {{"sid", sid}, {"fbToken", *token}, {"loginType", "f"}};
    // kFields asks for first_name, so name is only a fallback. With neither, the sign-in still
    // succeeds, without a username.
    if (auto it = me.find("first_name"); it != me.end() && it->is_string())
      result["username"] = *it;
    else if (auto n = me.find("name"); n != me.end() && n->is_string())
      result["username"] = *n;
    attempt->succeed(result);
  };
  // An event without the error flag does not settle the attempt here, so the callback can still do
  // so.
  call.errorback = [attempt](const std::optional<FacebookEvent>& event) {
    if (!event || event->isError) attempt->fail();
  };
  manager_->request(std::move(call));
}

void FacebookHandler::getAndAddFacebookFriendsList(
    std::function<void(const std::vector<std::string>& ids)> done) {
  if (manager_) {
    manager_->getAndAddFacebookFriendsList(std::move(done));
  } else if (done) {
    done({});
  }
}

}  // namespace client
