// The user-name step of the account popup, opened by the loading scene for a linked player
// without a name, with a scripted server under the real network facade.
#include <engine/input/Input.hpp>
#include <engine/input/TextField.hpp>
#include <engine/plugins/Analytics.hpp>

#include "scenes/scenes_fixture.hpp"
#include "scripts/class/loginClass.hpp"

namespace {

using client::loginClass;
using client::loginClassModule;
using client::UserNameVerdict;
using nlohmann::json;
namespace rules = client::username_rules;

constexpr const char* kAuthRoute = "connector.gameHandler.usernameAuth";

TEST(UserNameRules, JudgesLengthsInCharactersAndAllowedCharacters) {
  using M = UserNameVerdict::Message;
  struct Row {
    const char* name;
    bool acceptable;
    M message;
  } rows[] = {
      {"", false, M::Length},
      {"abc", false, M::Length},
      {"ab$", false, M::Characters},
      {"abc$", false, M::Characters},
      {"ab.c", true, M::None},
      {"A_b-1.c", true, M::None},
      {"abcdefghijklmnop", true, M::None},    // 16
      {"abcdefghijklmnopq", false, M::None},  // 17: too long (cut before judging in the step)
      {"ab\xc3\xa9", false, M::Characters},   // three characters, four bytes
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false, M::Characters},
      {"ab cd", false, M::Characters},
  };
  for (const auto& r : rows) {
    const auto v = rules::judge(r.name);
    EXPECT_EQ(v.acceptable, r.acceptable) << r.name;
    EXPECT_EQ(v.message, r.message) << r.name;
  }
}

TEST(UserNameRules, CutsAtACharacterBoundary) {
  EXPECT_EQ(rules::characters("a\xc3\xa9z"), 3u);
  EXPECT_EQ(rules::cut("abcdefghijklmnopq", 16), "abcdefghijklmnop");
  // Fifteen letters then a two-byte letter and more: the two-byte letter stays whole.
  const std::string s = std::string(15, 'a') + "\xc3\xa9" + "bb";
  EXPECT_EQ(rules::cut(s, 16), std::string(15, 'a') + "\xc3\xa9");
  EXPECT_EQ(rules::cut("\xe2\x82\xac\xe2\x82\xac", 1), "\xe2\x82\xac");
  EXPECT_EQ(rules::cut("ab", 16), "ab");
}

class UserNameStep : public scenes_test::AppTest {
 protected:
  // A linked player without a name reaches the step from the loading scene.
  loginClass& open() {
    client::runEntryModule(rt());
    driver.advance(2000);
    profile().setUserID("P77");
    driver.step();
    driver.step();
    EXPECT_TRUE(waitForProbe());
    EXPECT_TRUE(pumpUntil([&] { return connects() >= 1; }, 4000));
    binding().join(json::object());
    auto popup = loginClassModule::getInstance();
    EXPECT_TRUE(popup);
    return *popup;
  }
  bool coverShown(loginClass& p) { return p.okCover() && p.okCover()->isVisible(); }
  std::string message(loginClass& p) {
    auto m = p.userNameMessage();
    return m && m->isVisible() ? m->text() : std::string();
  }
  bool pressOk(loginClass& p) {
    auto ok = p.okButton();
    if (!ok) return false;
    const bool hit = driver.tap(*ok);
    driver.step();
    return hit;
  }
  std::size_t events(const std::string& name) {
    return rt().service<engine::plugins::Analytics>().eventsNamed(name).size();
  }
};

TEST_F(UserNameStep, TypingShowsTheRulesAndOkSendsAnAcceptableName) {
  auto& p = open();
  ASSERT_TRUE(p.userNameField());
  EXPECT_EQ(p.callingFrom, "loadingScn");
  EXPECT_TRUE(coverShown(p));
  EXPECT_EQ(message(p), "");
  // A tap on the field takes the focus; the keyboard's text goes there.
  ASSERT_TRUE(driver.tap(*p.userNameField()->view()));
  driver.step();
  EXPECT_TRUE(p.userNameField()->hasFocus());
  EXPECT_LT(p.userNamePanel()->y(), 0);  // moved up for the keyboard
  driver.input().queueText("ab");
  driver.step();
  EXPECT_EQ(message(p), loginClass::kLength);
  driver.input().queueText("$");
  driver.step();
  EXPECT_EQ(message(p), loginClass::kCharacters);
  driver.pressKey("backspace");
  driver.step();
  driver.input().queueText(".c");
  driver.step();
  EXPECT_EQ(p.userNameField()->text(), "ab.c");
  EXPECT_FALSE(coverShown(p));
  EXPECT_EQ(message(p), "");
  driver.pressKey("return");
  driver.step();
  EXPECT_FALSE(p.userNameField()->hasFocus());
  EXPECT_EQ(p.userNamePanel()->y(), 0);

  ASSERT_TRUE(pressOk(p));
  EXPECT_EQ(events("login_okBtn"), 1u);
  auto sentAuth = sent(kAuthRoute);
  ASSERT_EQ(sentAuth.size(), 1u);
  EXPECT_EQ(sentAuth[0], (json{{"username", "ab.c"}, {"uid", "P77"}, {"platform", "android"}}));
  // Taken: the message says so and OK can be pressed again.
  ASSERT_TRUE(answer(kAuthRoute, {{"valid", false}}));
  EXPECT_EQ(message(p), loginClass::kTaken);
  EXPECT_FALSE(coverShown(p));
  ASSERT_TRUE(pressOk(p));
  ASSERT_EQ(sent(kAuthRoute).size(), 2u);
  ASSERT_TRUE(answer(kAuthRoute, {{"valid", true}}));
  EXPECT_EQ(profile().getUserName(), "ab.c");
  ASSERT_EQ(sent(scenes_test::kDetailsRoute).size(), 1u);
  EXPECT_EQ(scene(), "LOADING_SCENE");  // only once the details are in
  ASSERT_TRUE(answer(scenes_test::kDetailsRoute, {{"profile", {{"nametoview", "ab.c"}}}}));
  EXPECT_TRUE(pumpUntil([&] { return scene() == "MAINMENU_SCENE"; }, 3000));
  EXPECT_FALSE(loginClassModule::getInstance());
  EXPECT_EQ(events("registered"), 0u);
}

TEST_F(UserNameStep, LongTextIsCutAtACharacterAndJudgedAgain) {
  auto& p = open();
  auto field = p.userNameField();
  field->focus();
  field->paste(std::string(16, 'a'));
  EXPECT_FALSE(coverShown(p));
  // A 17th character: the field keeps 16 and stays usable.
  field->type("b");
  EXPECT_EQ(field->text(), std::string(16, 'a'));
  EXPECT_FALSE(coverShown(p));
  // A paste cut in the middle of a two-byte letter keeps the letter whole and is judged.
  field->paste(std::string(15, 'a') + "\xc3\xa9zz");
  EXPECT_EQ(field->text(), std::string(15, 'a') + "\xc3\xa9");
  EXPECT_EQ(p.userName(), field->text());
  EXPECT_TRUE(coverShown(p));
  EXPECT_EQ(message(p), loginClass::kCharacters);
  EXPECT_FALSE(pressOk(p) && !sent(kAuthRoute).empty());
  EXPECT_TRUE(sent(kAuthRoute).empty());
  // Deleting everything: the length text.
  field->paste("");
  EXPECT_TRUE(coverShown(p));
  EXPECT_EQ(message(p), loginClass::kLength);
}

TEST_F(UserNameStep, AnUnansweredCheckGivesOkBackAndItsLateAnswerDoesNothing) {
  auto& p = open();
  p.userNameField()->paste("player1");
  ASSERT_TRUE(pressOk(p));
  ASSERT_EQ(sent(kAuthRoute).size(), 1u);
  ASSERT_TRUE(p._spinnerObj);
  driver.advance(loginClass::kUsernameReplyTimeoutMs + 100);
  EXPECT_FALSE(p._spinnerObj);
  ASSERT_TRUE(answer(kAuthRoute, {{"valid", true}}));
  EXPECT_FALSE(profile().getUserName());
  // A reply without a verdict leaves the step open.
  ASSERT_TRUE(pressOk(p));
  ASSERT_TRUE(answer(kAuthRoute, {{"code", 500}}));
  EXPECT_FALSE(profile().getUserName());
  EXPECT_TRUE(loginClassModule::getInstance());
  EXPECT_FALSE(p._spinnerObj);
}

TEST_F(UserNameStep, ANewPopupTearsTheEarlierOneDown) {
  auto& p = open();
  auto first = loginClassModule::getInstance();
  auto group = first->group();
  client::LoginCreateOptions o;
  o.callingFrom = "endGameCalss";
  auto* module = dynamic_cast<loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
  ASSERT_TRUE(module);
  module->create(o);
  EXPECT_FALSE(group->exists());
  EXPECT_NE(loginClassModule::getInstance(), first);
  (void)p;
}

}  // namespace
