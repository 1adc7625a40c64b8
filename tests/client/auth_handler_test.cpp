// The sign-in front: one guarded attempt per call, handler kinds, and the adapters it binds when
// it loads.
#include <engine/plugins/providers/ScriptedAnswers.hpp>

#include "frame_fixture.hpp"
#include "scripts/authentication/AuthHandler.hpp"

namespace {

using client::AuthHandler;
using client::SignInFailure;
using client::SignInSuccess;
using nlohmann::json;

// A handler whose answers the test gives by hand, as often as it likes.
class HandHandler : public client::Module, public client::SignInHandler {
 public:
  // Keeps the callbacks instead of answering, so a test chooses when to answer and can do so more
  // than once. A further login replaces the stored pair.
  void login(SignInSuccess cb, SignInFailure eb) override {
    ++logins;
    success = std::move(cb);
    failure = std::move(eb);
  }
  int logins = 0;
  SignInSuccess success;
  SignInFailure failure;
};

class SignInFront : public frame_test::FrameTest {
 protected:
  // The handlers go into the configuration before the front is built, so it can find them there
  // from the start.
  void SetUp() override {
    auto& cfg = state().makeConfig();
    cfg.class_.put("FACEBOOK_HANDLER", facebook);
    cfg.class_.put("GOOGLE_HANDLER", google);
    front = std::make_shared<AuthHandler>();
  }
  // Built with the fixture object, so both handlers exist by the time SetUp registers them.
  std::shared_ptr<HandHandler> facebook = std::make_shared<HandHandler>();
  std::shared_ptr<HandHandler> google = std::make_shared<HandHandler>();
  std::shared_ptr<AuthHandler> front;
  std::vector<json> successes, failures;
  SignInSuccess cb() {
    return [this](const json& r) { successes.push_back(r); };
  }
  SignInFailure eb() {
    return [this](const json& f) { failures.push_back(f); };
  }
};

// The guard closes on failure, not on success: two successes both pass, then one failure passes,
// and the second failure and the late success are held back.
TEST_F(SignInFront, SuccessesPassThroughButNothingAfterTheFirstFailure) {
  front->facebook(cb(), eb());
  ASSERT_EQ(facebook->logins, 1);
  facebook->success(json{{"sid", "1"}});
  facebook->success(json{{"sid", "2"}});
  EXPECT_EQ(successes.size(), 2u);
  EXPECT_EQ(front->_event, (json{{"sid", "2"}}));

  facebook->failure(json{{"isError", true}});
  facebook->failure(json{{"isError", true}});
  facebook->success(json{{"sid", "late"}});
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(successes.size(), 2u);
  EXPECT_EQ(front->_event, (json{{"sid", "late"}}));  // kept, though the caller never sees it
}

TEST_F(SignInFront, EachCallIsAnAttemptOfItsOwn) {
  front->google(cb(), eb());
  // Copied because the second login overwrites the handler's stored callbacks. The first attempt
  // then fails through this copy, while the second can still succeed.
  auto firstFailure = google->failure;
  front->google(cb(), eb());
  firstFailure(json("first"));
  google->success(json{{"code", "c"}});
  EXPECT_EQ(failures, std::vector<json>{json("first")});
  EXPECT_EQ(successes, std::vector<json>{(json{{"code", "c"}})});
}

TEST_F(SignInFront, HandlerKindsAndAbsentHandlers) {
  EXPECT_EQ(front->getHandler(AuthHandler::kGoogle), google.get());
  EXPECT_EQ(front->getHandler(AuthHandler::kFacebook), facebook.get());
  // Only the two known kinds have a handler; another number gives null.
  EXPECT_EQ(front->getHandler(3), nullptr);
  // Without a handler the attempt ends quietly, and neither callback is called.
  front->check(nullptr, cb(), eb());
  EXPECT_TRUE(successes.empty());
  EXPECT_TRUE(failures.empty());
  // Absent callbacks are skipped.
  front->facebook(nullptr, nullptr);
  facebook->success(json::object());
  facebook->failure(json());
}

TEST_F(SignInFront, GameCenterAndIosGoogleWithoutAdaptersAreSafe) {
  int failed = 0;
  // With no adapter the failure callback runs before the call returns, even when the success
  // callback is null.
  front->gameCenter(nullptr, [&] { ++failed; });
  EXPECT_EQ(failed, 1);
  front->googleIos(cb(), eb());  // no iOS manager registered: nothing happens
  EXPECT_TRUE(failures.empty());
  // Without a success callback (as the loading scene calls it).
  front->gameCenter([] {}, [&] { ++failed; });
  EXPECT_EQ(failed, 2);
}

TEST_F(SignInFront, ContinueLoginAndSignupEndWithoutAnAccountCall) {
  std::vector<json> answers;
  auto record = [&](const json& a) { answers.push_back(a); };
  // Stands for the answer of an earlier sign-in. continueLogin adds "replace" to it, hands it over
  // and leaves _event null.
  front->_event = {{"uid", "P1"}};
  front->continueLogin(true, record);
  EXPECT_TRUE(front->_event.is_null());
  // _event is null by now, so the answer's event is built from the name alone, plus the fixed "p"
  // entry.
  front->continueSignup("ann", record);
  // An ASSERT, because the lines below index into answers.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0],
            (json{{"error", "no account call"}, {"event", {{"uid", "P1"}, {"replace", true}}}}));
  EXPECT_EQ(answers[1]["event"], (json{{"username", "ann"}, {"p", "1"}}));
  EXPECT_TRUE(front->_event.is_null());
  EXPECT_TRUE(rt.console().contains("no account call"));
}

}  // namespace
