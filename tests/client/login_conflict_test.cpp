// The progress-conflict dialog of the account popup, over the real app with a scripted server
// under the real network facade: a guest at level 7 links an account that only reached level 3.
#include <engine/input/Input.hpp>
#include <engine/input/TextField.hpp>
#include <engine/plugins/Analytics.hpp>
#include <functional>

#include "scenes/scenes_fixture.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiParts.hpp"

namespace {

using client::loginClass;
using client::loginClassModule;
using nlohmann::json;
namespace ed = engine::display;
using scenes_test::kDetailsRoute;
using scenes_test::kUpdateUidRoute;

constexpr const char* kCopyRoute = "connector.dataBaseHandler.updateCurrentProgress";
constexpr const char* kGuest = "G100";
constexpr const char* kGuestKey = "guest-key-0001";
constexpr const char* kLinked = "P55";
constexpr const char* kLinkedKey = "linked-key-0002";

// previousLevel belongs to the linked account and currentLevel to the guest. The record also
// carries the uid and key that the device will take over if the switch succeeds.
const json kConflict = {
    {"uid", kLinked}, {"sK", kLinkedKey}, {"previousLevel", 3}, {"currentLevel", 7}};

// Visits an object before its children and the children in their group order, so results come out
// parent first.
void collect(const ed::DisplayObject& o, const std::function<void(const ed::DisplayObject&)>& fn) {
  fn(o);
  if (auto* g = dynamic_cast<const ed::Group*>(&o)) {
    for (const auto& c : g->children())
      collect(*c, fn);
  }
}

// The pointers are borrowed from the group and hold only as long as it keeps these objects.
std::vector<const ed::Text*> textsIn(const ed::Group& g) {
  std::vector<const ed::Text*> out;
  collect(g, [&](const ed::DisplayObject& o) {
    if (auto* t = dynamic_cast<const ed::Text*>(&o)) out.push_back(t);
  });
  return out;
}

// Returns the first match in visiting order, or null if there is none. The walk hands out const
// references, so the cast is needed to get an owning pointer that can be tapped.
std::shared_ptr<ed::DisplayObject> named(const ed::Group& g, const std::string& name) {
  std::shared_ptr<ed::DisplayObject> found;
  collect(g, [&](const ed::DisplayObject& o) {
    if (!found && o.name() == name) found = const_cast<ed::DisplayObject&>(o).shared_from_this();
  });
  return found;
}

bool sameColour(ed::Color a, ed::Color b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// red picks between the two colours the dialogs use: kRed when true, kBlack otherwise.
struct Fragment {
  std::string text;
  bool red;
};

// The fragments appear in `g` with these colours, each after the one before in reading order.
void expectSentence(const ed::Group& g, const std::vector<Fragment>& fragments) {
  const auto texts = textsIn(g);
  std::optional<ed::Bounds> before;
  for (const auto& p : fragments) {
    const ed::Text* t = nullptr;
    for (auto* x : texts) {
      // There is no break, so if two texts are equal the one visited last is used.
      if (x->text() == p.text) t = x;
    }
    // A fatal failure leaves just this helper, not the test that called it; the test goes on with
    // its next line.
    ASSERT_TRUE(t) << "missing fragment [" << p.text << "]";
    EXPECT_TRUE(
        sameColour(t->fillColor(), p.red ? client::popup_parts::kRed : client::popup_parts::kBlack))
        << p.text;
    EXPECT_EQ(t->fontSize(), 50) << p.text;
    EXPECT_TRUE(engine::test::Driver::onScreen(*t)) << p.text;
    const auto b = t->contentBounds();
    EXPECT_GE(b.xMin, 0) << p.text;
    EXPECT_LE(b.xMax, ed::contentWidth()) << p.text;
    if (before) {
      // One unit of slack absorbs rounding. If the fragment before has its top at 100 and its
      // right edge at 300, a top of 102 counts as a later line at any x. With a top of 100 the
      // fragment must start at 299 or further right, so 250 would fail.
      const bool laterLine = b.yMin > before->yMin + 1;
      const bool sameLineAfter = std::abs(b.yMin - before->yMin) < 1 && b.xMin >= before->xMax - 1;
      EXPECT_TRUE(laterLine || sameLineAfter)
          << "[" << p.text << "] is not after the fragment before";
    }
    before = b;
  }
}

class ConflictDialog : public scenes_test::AppTest {
 protected:
  // The module keeps its live popup beyond this test's runtime: tear it down while that lives.
  void TearDown() override {
    // removeAll goes through the module's instance, which may already be gone if the test closed
    // the popup. The fixture's own hold is dropped after that.
    if (auto p = loginClassModule::getInstance()) p->removeAll();
    popup.reset();
  }
  // A guest on the main menu whose link flow has just removed the panel and opened the dialog.
  loginClass& open(const json& conflict = kConflict) {
    client::runEntryModule(rt());
    driver.advance(2000);
    // The guest's id and key are set before the connection and the details request, so the session
    // runs as the guest from its first request.
    profile().setUserID(kGuest);
    profile().setsecretKey(kGuestKey);
    driver.step();
    driver.step();
    EXPECT_TRUE(waitForProbe());
    EXPECT_TRUE(pumpUntil([&] { return connects() >= 1; }, 4000));
    binding().join(json::object());
    EXPECT_TRUE(pumpUntil([&] { return !sent(kDetailsRoute).empty(); }));
    // Level 7 here has to agree with currentLevel in the conflict record.
    EXPECT_TRUE(answer(kDetailsRoute, {{"profile", {{"level", 7}, {"nametoview", "guest"}}}}));
    EXPECT_TRUE(pumpUntil([&] { return scene() == "MAINMENU_SCENE"; }));
    // The menu has the level map check the level; its spinner would cover the dialog.
    driver.advance(2500);
    const json level{{"level", profile().getLevel()}, {"ld", 0}, {"tc", 2}};
    // answer returns false once no such request is waiting, so the empty loop replies to however
    // many the menu has made.
    while (answer("connector.dataBaseHandler.getLevelDetails", level)) {
    }
    auto* module = dynamic_cast<loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
    // EXPECT is used throughout this method because the fatal ASSERT forms need a function that
    // returns void.
    EXPECT_TRUE(module);
    client::LoginCreateOptions o;
    o.callingFrom = "endGameCalss";
    module->create(o);
    // Held for the whole test, so a popup torn down meanwhile can still be asked.
    popup = loginClassModule::getInstance();
    EXPECT_TRUE(popup);
    // The panel goes first and the dialog is opened after it, in the order the link flow uses.
    popup->removeLogin();
    popup->loadPreviousLevel(conflict);
    // The reference stays valid through the popup member, even where the dialog has closed itself
    // during loadPreviousLevel.
    return *popup;
  }
  // Finds the button by name inside the given group, taps it and runs one frame so that the
  // effects of the tap can be checked straight away. The result is false if the group is gone, the
  // button is missing or the tap did not hit.
  bool press(const engine::display::Ref<ed::Group>& where, const std::string& name) {
    auto g = where.lock();
    auto b = g ? named(*g, name) : nullptr;
    if (!b) return false;
    const bool hit = driver.tap(*b);
    driver.step();
    return hit;
  }
  // The field must have focus before text is queued, and queued text arrives with the next frame,
  // hence a step after each. The last check makes sure that the word under test is really what the
  // field holds.
  void typeConfirmation(loginClass& p, const std::string& text) {
    ASSERT_TRUE(p.confirmField());
    ASSERT_TRUE(driver.tap(*p.confirmField()->view()));
    driver.step();
    ASSERT_TRUE(p.confirmField()->hasFocus());
    driver.input().queueText(text);
    driver.step();
    ASSERT_EQ(p.confirmField()->text(), text);
  }
  std::size_t events(const std::string& name) {
    return rt().service<engine::plugins::Analytics>().eventsNamed(name).size();
  }
  std::shared_ptr<loginClass> popup;

  // Gives an empty string when no message is shown, so that a comparison fails cleanly instead of
  // reading through a null pointer.
  std::string message(loginClass& p) {
    auto m = p.conflictMessage();
    return m ? m->text() : std::string();
  }
  // Nothing of the switch is stored: the device still plays as the guest.
  void expectStillGuest() {
    EXPECT_EQ(profile().getUserID(), kGuest);
    EXPECT_EQ(profile().getsecretKey(), kGuestKey);
  }
  // Both keys pass through requests and records in these flows, and neither may turn up on the
  // console.
  void expectNoKeyPrinted() {
    EXPECT_FALSE(printed(kGuestKey));
    EXPECT_FALSE(printed(kLinkedKey));
  }
};

TEST_F(ConflictDialog, NamesBothLevelsInRedAndTheConfirmationNamesThemTheOtherWayRound) {
  auto& p = open();
  ASSERT_TRUE(p.loadPreviousGrp.exists());
  EXPECT_FALSE(p._loginGroupForEndGame.exists());
  // The fragments are separate text objects, so their odd spaces and line breaks are part of the
  // match. The first dialog names level 3 and then 7; the confirmation further down names 7 and
  // then 3.
  expectSentence(
      *p.loadPreviousGrp.lock(),
      {{"You have progressed upto ", false},
       {" lvl 3 ", true},
       {" in your ", false},
       {"previous login. Do you want to replace\n   it with current progress[   ", false},
       {" lvl 7", true},
       {" ] ?", false}});
  auto warning = driver.findText(
      " Warning: \"Replace with current progress\" will \n                      delete your "
      "old progress");
  ASSERT_TRUE(warning);
  EXPECT_TRUE(sameColour(warning->fillColor(), client::popup_parts::kRed));
  EXPECT_GE(warning->contentBounds().xMin, 0);
  EXPECT_LE(warning->contentBounds().xMax, ed::contentWidth());
  EXPECT_FALSE(p.conflictMessage());

  ASSERT_TRUE(press(p.loadPreviousGrp, "loadoldup"));
  EXPECT_EQ(events("login_loadOldprogress"), 1u);
  ASSERT_TRUE(p._loginPopOneGrp.exists());
  EXPECT_TRUE(p.loadPreviousGrp.exists());  // beneath
  expectSentence(*p._loginPopOneGrp.lock(),
                 {{"Are you absolutely sure you want to delete \n your progress upto ", false},
                  {"lvl 7  ", true},
                  {"  and replace with", false},
                  {"  old progress [ ", false},
                  {" lvl 3 ", true},
                  {" ] ?", false}});
  EXPECT_TRUE(
      driver.findText("Please type Confirm and press ok button to \n                     "
                      "  complete action  "));
  EXPECT_EQ(p.confirmField()->text(), "");
  // Opening the confirmation sends nothing; the switch waits for the typed word and the ok button.
  EXPECT_TRUE(sent(kUpdateUidRoute).empty());
}

// Load new takes two requests in a fixed order: the copy is asked for first, and the account
// switch is sent only after the copy is answered. The new id and key are stored when the switch is
// answered with 200, and the popup closes once the profile has been fetched again.
TEST_F(ConflictDialog, CancelGoesBackThenLoadNewCopiesAndSwitchesToTheLinkedAccount) {
  auto& p = open();
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadoldup"));
  ASSERT_TRUE(press(p._loginPopOneGrp, "cancelup"));
  EXPECT_EQ(events("login_cancelBtn"), 1u);
  EXPECT_FALSE(p._loginPopOneGrp.exists());
  ASSERT_TRUE(p.loadPreviousGrp.exists());

  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  EXPECT_EQ(events("login_loadNewprogress"), 1u);
  EXPECT_TRUE(p._spinnerObj);
  auto copy = sent(kCopyRoute);
  ASSERT_EQ(copy.size(), 1u);
  // The key is still the guest's: the copy is the guest's to ask for.
  EXPECT_EQ(copy[0], (json{{"uid", kLinked}, {"guid", kGuest}, {"sK", kGuestKey}}));
  EXPECT_TRUE(sent(kUpdateUidRoute).empty());

  ASSERT_TRUE(answer(kCopyRoute, {{"updated", true}}));
  auto update = sent(kUpdateUidRoute);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0]["newUID"], kLinked);
  // The dialog is already gone while the switch is pending, but the spinner stays up and the
  // profile still holds the guest.
  EXPECT_FALSE(p.loadPreviousGrp.exists());
  EXPECT_TRUE(p._spinnerObj);
  expectStillGuest();

  // Opening the dialog has already fetched details, so the count is taken here and just one more
  // request is expected.
  const auto details = sent(kDetailsRoute).size();
  ASSERT_TRUE(answer(kUpdateUidRoute, {{"code", 200}}));
  EXPECT_EQ(profile().getUserID(), kLinked);
  EXPECT_EQ(profile().getsecretKey(), kLinkedKey);
  auto fetched = sent(kDetailsRoute);
  ASSERT_EQ(fetched.size(), details + 1);
  // The new fetch has to carry the linked id and key, which shows that they were stored before it
  // was sent.
  EXPECT_EQ(fetched.back()["uid"], kLinked);
  EXPECT_EQ(fetched.back()["sK"], kLinkedKey);
  ASSERT_TRUE(answer(kDetailsRoute, {{"profile", {{"level", 7}}}}));
  EXPECT_TRUE(pumpUntil([] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(scene(), "MAINMENU_SCENE");
  expectNoKeyPrinted();
}

// The failures run one after another on the same dialog, so each also shows that the one before
// left it usable. Request counts add up along the way.
TEST_F(ConflictDialog, AFailedOrUnansweredCopyOrSwitchBringsTheDialogBackAndStoresNothing) {
  auto& p = open();
  // Refused copies: the dialog stays with the message, the spinner goes, no switch.
  for (const json& refusal :
       {json{{"error", "no such account"}}, json{{"code", 500}}, json{{"updated", false}}}) {
    // Three answers count as a refusal: an error text, a code other than 200, and updated set to
    // false.
    ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup")) << refusal;
    ASSERT_TRUE(answer(kCopyRoute, refusal)) << refusal;
    EXPECT_TRUE(p.loadPreviousGrp.exists()) << refusal;
    EXPECT_EQ(message(p), loginClass::kCopyFailed) << refusal;
    EXPECT_FALSE(p._spinnerObj) << refusal;
  }
  EXPECT_TRUE(sent(kUpdateUidRoute).empty());

  // No answer: the same after the time-out; the late answer switches nothing.
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  EXPECT_FALSE(p.conflictMessage());  // a new try clears the old message
  // Stops 500 ms short of the time-out, where the spinner must still turn; the next 600 ms end 100
  // ms past it.
  driver.advance(loginClass::kProgressCopyTimeoutMs - 500);
  EXPECT_TRUE(p._spinnerObj);
  driver.advance(600);
  EXPECT_FALSE(p._spinnerObj);
  EXPECT_EQ(message(p), loginClass::kCopyFailed);
  // The answer is still delivered, but the attempt was given up at the time-out, so it must not
  // start a switch.
  ASSERT_TRUE(answer(kCopyRoute, {{"updated", true}}));
  EXPECT_TRUE(sent(kUpdateUidRoute).empty());

  // The copy done but the switch never answered: the dialog comes back.
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(answer(kCopyRoute, {{"updated", true}}));
  ASSERT_EQ(sent(kUpdateUidRoute).size(), 1u);
  EXPECT_FALSE(p.loadPreviousGrp.exists());
  driver.advance(loginClass::kAccountSwitchTimeoutMs + 100);
  // The dialog was removed when the switch began, so it has to be opened again here, now with the
  // message for a failed switch.
  ASSERT_TRUE(p.loadPreviousGrp.exists());
  EXPECT_EQ(message(p), loginClass::kSwitchFailed);
  EXPECT_FALSE(p._spinnerObj);
  // Even a late 200 must not store the linked account, because the player has already been told
  // that the switch failed.
  ASSERT_TRUE(answer(kUpdateUidRoute, {{"code", 200}}));
  expectStillGuest();

  // Load old whose switch is not answered: the confirmation is gone, the dialog says so.
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadoldup"));
  typeConfirmation(p, "confirm");
  ASSERT_TRUE(press(p._loginPopOneGrp, "okayup"));
  EXPECT_FALSE(p._loginPopOneGrp.exists());
  // The first of the two requests comes from the load new attempt above.
  ASSERT_EQ(sent(kUpdateUidRoute).size(), 2u);
  driver.advance(loginClass::kAccountSwitchTimeoutMs + 100);
  EXPECT_EQ(message(p), loginClass::kSwitchFailed);
  expectStillGuest();

  // And the player may still go through.
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(answer(kCopyRoute, {{"updated", true}}));
  ASSERT_TRUE(answer(kUpdateUidRoute, {{"code", 200}}));
  EXPECT_EQ(profile().getUserID(), kLinked);
  EXPECT_EQ(profile().getsecretKey(), kLinkedKey);
  expectNoKeyPrinted();
}

TEST_F(ConflictDialog, ACopyAnsweredWithAnyRecordButARefusalSwitches) {
  // A real server need not say `updated`: an empty record or code 200 is a done copy.
  auto& p = open();
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  // An empty record carries none of the refusal marks, so it passes for a finished copy.
  ASSERT_TRUE(answer(kCopyRoute, json::object()));
  ASSERT_EQ(sent(kUpdateUidRoute).size(), 1u);
  EXPECT_FALSE(p.loadPreviousGrp.exists());
  ASSERT_TRUE(answer(kUpdateUidRoute, {{"code", 200}}));
  EXPECT_EQ(profile().getUserID(), kLinked);
}

TEST_F(ConflictDialog, ACopyAnsweredWithCode200Switches) {
  auto& p = open();
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(answer(kCopyRoute, {{"code", 200}}));
  ASSERT_EQ(sent(kUpdateUidRoute).size(), 1u);
  EXPECT_FALSE(p.loadPreviousGrp.exists());
}

// A mismatch clears the stored user id, so there is no guest left to try again as. The popup
// closes instead of showing the copy message.
TEST_F(ConflictDialog, AKeyMismatchOnTheCopyClosesThePopupInsteadOfOfferingItAgain) {
  auto& p = open();
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(answer(kCopyRoute, {{"sKMissMatch", true}}));
  EXPECT_FALSE(profile().getUserID());
  // Goes past the copy time-out to prove that it no longer fires and brings the message back after
  // the popup has closed.
  driver.advance(loginClass::kProgressCopyTimeoutMs + 100);
  EXPECT_FALSE(p.conflictMessage());
  EXPECT_FALSE(loginClassModule::getInstance());
  EXPECT_TRUE(sent(kUpdateUidRoute).empty());
}

TEST_F(ConflictDialog, ARecordWithoutTheLinkedAccountClosesThePopup) {
  // The uid is there but sK is left out: without the key the device could not act as the linked
  // account, so the dialog is refused.
  open(json{{"uid", kLinked}, {"previousLevel", 3}, {"currentLevel", 7}});
  EXPECT_FALSE(loginClassModule::getInstance());
  EXPECT_TRUE(printed("no linked account or key"));
}

// Only the word itself passes, in any case.
struct Typed {
  const char* text;
  bool passes;
};
// GoogleTest finds this overload by the argument's type and uses it to name a failing case. The
// quotes make leading and trailing spaces visible.
void PrintTo(const Typed& t, std::ostream* os) {
  *os << '"' << t.text << '"';
}

class ConfirmationWord : public ConflictDialog, public ::testing::WithParamInterface<Typed> {};

TEST_P(ConfirmationWord, DecidesWhetherLoadOldSwitches) {
  auto& p = open();
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadoldup"));
  // For the empty word nothing is typed, so ok is pressed on an untouched field.
  if (*GetParam().text) typeConfirmation(p, GetParam().text);
  ASSERT_TRUE(press(p._loginPopOneGrp, "okayup"));
  if (!GetParam().passes) {
    // A wrong word leaves the confirmation open for another try, with no request sent and no
    // spinner.
    EXPECT_TRUE(p._loginPopOneGrp.exists());
    EXPECT_TRUE(sent(kUpdateUidRoute).empty());
    EXPECT_FALSE(p._spinnerObj);
    return;
  }
  EXPECT_FALSE(p._loginPopOneGrp.exists());
  EXPECT_TRUE(p.loadPreviousGrp.exists());
  // The field goes away together with the confirmation, while the first dialog stays beneath it.
  EXPECT_FALSE(p.confirmField());
  auto update = sent(kUpdateUidRoute);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0]["newUID"], kLinked);
  // Load old keeps the linked account's progress as it is, so no copy is asked for and the switch
  // is the first request.
  EXPECT_TRUE(sent(kCopyRoute).empty());
  expectStillGuest();
  ASSERT_TRUE(answer(kUpdateUidRoute, {{"code", 200}}));
  EXPECT_EQ(profile().getUserID(), kLinked);
  EXPECT_EQ(profile().getsecretKey(), kLinkedKey);
  EXPECT_EQ(sent(kDetailsRoute).back()["uid"], kLinked);
}

// Letter case is ignored but nothing is trimmed, so a space on either side fails, and so does a
// longer word that merely starts with the right one.
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmationWord,
                         ::testing::Values(Typed{"Confirm", true}, Typed{"CONFIRM", true},
                                           Typed{"confirm", true}, Typed{" confirm", false},
                                           Typed{"confirm ", false}, Typed{"", false},
                                           Typed{"confirmed", false}));

}  // namespace
