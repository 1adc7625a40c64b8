// What the menu's action controls do: Play, invite, the leaderboard and the free treasure.
#include <engine/plugins/ads/UnityAds.hpp>
#include <engine/plugins/providers/PlayGames.hpp>
#include <engine/plugins/providers/ShareSheet.hpp>

#include "main_menu_fixture.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"

namespace menu_test {
namespace {

// These tests press a menu control and then compare what followed: requests sent, analytics
// events, dialogs, the spinner and the journal of party calls. They begin with reachMenu, and the
// table tests put the party or the menu back to a known state for each row. Requests and events
// pile up through a whole test, so a count is compared either with one taken just before the press
// or with a total for all presses so far. Waits are fixed numbers of milliseconds given to
// driver.advance.
class MenuActions : public MainMenuTest {
 protected:
  // The dialog is recognised by its countdown, looked up by name; an object that was found but no
  // longer exists counts as down.
  bool outOfLivesUp() {
    auto t = driver.findByName("livesCountdown");
    return t && t->exists();
  }
  bool startPartyUp() {
    auto t = driver.findText("Do you want to start a game with the players in your current party?");
    return t && t->exists();
  }
  // The wait runs even when there is no popup to destroy, so a row that opened no dialog also gets
  // its controls back before the next press.
  void closeDialog() {
    if (auto* f = client::popupuiClass::getInstace()) f->destroy();
    driver.advance(400);  // past the lock
  }
  // False when nothing of that name exists, otherwise whether the tap landed. The step afterwards
  // lets callers check the effect at once.
  bool tapNamed(const std::string& name) {
    auto o = driver.findByName(name);
    if (!o || !o->exists()) return false;
    const bool hit = driver.tap(*o);
    driver.step();
    return hit;
  }
  std::string cooldown() { return menu->freeTreasure()->text()->text(); }
  bool treasureShown() { return menu->control("rewardBtn")->visible(); }
  bool claimedShown() { return menu->freeTreasure()->claimed()->isVisible(); }
};

TEST_F(MenuActions, PlayDecisionTable) {
  struct Row {
    const char* what;
    bool partyState;
    bool inParty;
    int others;
    int lives;
    bool joins, outOfLives, startParty, leaves;
  };
  // Company in the party outweighs lives: with two others and 0 lives the start question opens,
  // not the out-of-lives dialog. A player alone in a party leaves it, and the press then ends as
  // it would without one: 1 life joins, 0 lives does not.
  const Row rows[] = {
      {"no party state, a life", false, false, 0, 1, true, false, false, false},
      {"no party state, no life", false, false, 0, 0, false, true, false, false},
      {"not in a party", true, false, 0, 3, true, false, false, false},
      {"alone in a party", true, true, 0, 1, true, false, false, true},
      {"alone in a party, no life", true, true, 0, 0, false, true, false, true},
      {"in a party with others", true, true, 2, 0, false, false, true, false},
  };
  reachMenu();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new recorder for each row keeps the inParty that leaveParty cleared from leaking into the
    // next row. Resetting live makes getInstance return null, which is the case without party
    // state.
    if (r.partyState) {
      party->new_();
      party->live->inParty = r.inParty;
      party->live->others = r.others;
    } else {
      party->live.reset();
    }
    profile().setLifeCount(r.lives);
    // Without this, the leaveParty logged by the fourth row would be counted again in the fifth.
    j.calls.clear();
    const auto joins = sent(kJoinRoute).size();
    ASSERT_TRUE(press("play"));
    EXPECT_EQ(sent(kJoinRoute).size(), joins + (r.joins ? 1 : 0));
    EXPECT_EQ(outOfLivesUp(), r.outOfLives);
    EXPECT_EQ(startPartyUp(), r.startParty);
    EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "party.leaveParty"), r.leaves ? 1 : 0);
    EXPECT_EQ(spinnerUp(), r.startParty);  // the party's dialog keeps it until answered
    EXPECT_FALSE(menu->control("play")->enabled());
    closeDialog();
    // The last row leaves its spinner up, and spinnerUp must start from none in whatever row
    // follows.
    client::spinnerModule::get().removeAllInstance();
  }
  // The event is logged for each press whatever its outcome, so six rows give six events.
  EXPECT_EQ(events("mainmenu_PlayButton").size(), std::size(rows));
  // The join request names the player.
  EXPECT_EQ(sent(kJoinRoute).back()["options"].value("VCode", 0), 1023);
}

TEST_F(MenuActions, StartPartyDialogAnswers) {
  struct Row {
    const char* what;
    bool tick;
    bool yes;
    const char* call;   // what the party state is asked; empty for none
    int answer;         // 1 started, 0 refused, -1 no answer
    bool spinnerAfter;  // right after the answer
    bool spinnerLater;  // after the time-out
  };
  // The tick picks the call: migrateToNormal with it, startPartyGame without. A refusal or a No
  // takes the spinner down at once; after a start, or with no answer, it stays until the time-out.
  const Row rows[] = {
      {"ticked Yes, started", true, true, "party.migrateToNormal", 1, true, false},
      {"Yes, started", false, true, "party.startPartyGame", 1, true, false},
      {"Yes, refused", false, true, "party.startPartyGame", 0, false, false},
      {"Yes, never answered", false, true, "party.startPartyGame", -1, true, false},
      {"No", false, false, "", -1, false, false},
  };
  reachMenu();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    party->new_();
    party->live->inParty = true;
    party->live->others = 1;
    j.calls.clear();
    ASSERT_TRUE(press("play"));
    ASSERT_TRUE(startPartyUp());
    if (r.tick) {
      ASSERT_TRUE(tapNamed("randomcheckbox"));
    }
    ASSERT_TRUE(tapNamed(r.yes ? "yesredup" : "nogreenup"));
    EXPECT_FALSE(startPartyUp());
    // An empty call means No was pressed. The recorder is new in each row, so an empty
    // pendingStart proves that neither start method ran.
    if (*r.call) {
      EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), r.call), 1);
    } else {
      EXPECT_FALSE(party->live->pendingStart);
    }
    // The recorder only stores the callback, so the test gives the party's reply itself. A row
    // with answer 0 or 1 must also name a call, because invoking an empty std::function throws.
    if (r.answer >= 0) party->live->pendingStart(r.answer == 1);
    driver.step();
    EXPECT_EQ(spinnerUp(), r.spinnerAfter);
    driver.advance(client::mainMenuUiClass::kStartPartyTimeoutMs);
    EXPECT_EQ(spinnerUp(), r.spinnerLater);
    client::spinnerModule::get().removeAllInstance();
  }
  // Starting through the party never sends the menu's own join request, in any of the five rows.
  EXPECT_EQ(sent(kJoinRoute).size(), 0u);
}

TEST_F(MenuActions, InviteAsksAGuestToLinkAndSharesForALinkedPlayer) {
  reachMenu();
  auto& sheet = rt().service<engine::providers::ShareSheet>();
  ASSERT_TRUE(press("inviteBtn"));
  EXPECT_TRUE(driver.findText(client::mainMenuUiClass::kGuestInviteText));
  EXPECT_TRUE(sheet.calls().empty());
  EXPECT_TRUE(menu->control("play")->enabled());  // no lock
  // The press is logged although the guest shared nothing.
  EXPECT_EQ(events("mainmenu_inviteBtn").size(), 1u);

  client::loginClassModule::getInstance()->removeAll();
  engine::providers::Answer closesLater;
  // The delay holds the popup open long enough to see the flag raised; the 600 ms advance below
  // then passes the 500 ms.
  closesLater.delayMs = 500;
  sheet.script().answers["socialPopup"] = closesLater;
  // The guest id from reachMenu led to the link prompt; under this id the same button shares.
  profile().setUserID("P77");
  ASSERT_TRUE(press("inviteBtn"));
  ASSERT_EQ(sheet.calls().size(), 1u);
  EXPECT_EQ(sheet.calls()[0], std::string("socialPopup:facebook:") +
                                  client::mainMenuUiClass::kInviteMessage + ":" +
                                  client::mainMenuUiClass::kDefaultInviteLink);
  EXPECT_TRUE(profile().getFaceNGmailIsLive());  // until the popup reports back
  driver.advance(600);
  EXPECT_FALSE(profile().getFaceNGmailIsLive());

  rt().mutableOptions().platform = "ios";
  // Called directly rather than through the button, so only the platform option decides between
  // the social popup and the activity sheet.
  client::mainMenuUiClass::shareInvite();
  ASSERT_EQ(sheet.calls().size(), 2u);
  EXPECT_EQ(sheet.calls()[1], std::string("activity:string=") +
                                  client::mainMenuUiClass::kInviteMessage +
                                  ":url=" + client::mainMenuUiClass::kDefaultInviteLink);
  EXPECT_FALSE(profile().getFaceNGmailIsLive());
}

TEST_F(MenuActions, LeaderboardHoldsTheControlsForTenSeconds) {
  reachMenu();
  // A failed sign-in must hold and release the controls just as a successful one does.
  for (const char* outcome : {"success", "error"}) {
    SCOPED_TRACE(outcome);
    auto& games = rt().service<engine::providers::PlayGames>();
    engine::providers::Answer a;
    a.outcome = outcome;
    a.delayMs = 200;
    games.script().answers["login"] = a;
    ASSERT_TRUE(press("globalLeaderBoard"));
    EXPECT_TRUE(spinnerUp());
    EXPECT_TRUE(profile().getFaceNGmailIsLive());
    driver.advance(4000);  // the sign-in asks for its code 2000 ms after signing in
    EXPECT_FALSE(spinnerUp());
    EXPECT_FALSE(menu->control("shopBtn2")->enabled());
    EXPECT_FALSE(menu->control("globalLeaderBoard")->enabled());
    // 4000 + 6100 = 10100 ms, just past the ten seconds. The controls must be back before the
    // second outcome can press again.
    driver.advance(6100);
    EXPECT_TRUE(menu->control("shopBtn2")->enabled());
    EXPECT_FALSE(profile().getFaceNGmailIsLive());
  }
  EXPECT_EQ(events("mainmenu_leaderBoardBtn").size(), 2u);
}

TEST_F(MenuActions, CooldownDisplay) {
  struct Row {
    int m, s;
    std::vector<std::string> shown;  // at once, then one second apart
  };
  // The display starts one second below the server's time: 1:00 shows 00:59 and 2:01 shows 02:00.
  // At 0:01 it shows 00:00 and stays there instead of going negative.
  const Row rows[] = {
      {1, 0, {"00:59", "00:58", "00:57"}},
      {5, 0, {"04:59", "04:58"}},
      {2, 1, {"02:00", "01:59", "01:58"}},
      {0, 1, {"00:00", "00:00"}},
  };
  reachMenu();
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.m) + ":" + std::to_string(r.s));
    // A new menu starts its own countdown and sends a poll for the next line to answer.
    freshMenu();
    ASSERT_TRUE(answer(kAdPollRoute, {{"showAdd", false}, {"m", r.m}, {"s", r.s}}));
    EXPECT_FALSE(treasureShown());
    EXPECT_TRUE(claimedShown());
    for (const auto& text : r.shown) {
      EXPECT_EQ(cooldown(), text);
      driver.advance(1000);
    }
    EXPECT_TRUE(menu->freeTreasure()->polling());
  }
  // The server says the ad may play again: the button comes back and polling stops.
  driver.advance(client::MenuFreeTreasure::kPollMs);
  ASSERT_TRUE(answer(kAdPollRoute, {{"showAdd", true}}));
  EXPECT_TRUE(treasureShown());
  EXPECT_FALSE(claimedShown());
  EXPECT_FALSE(menu->freeTreasure()->polling());
  const auto polls = sent(kAdPollRoute).size();
  // Three more intervals without a new request show that polling has really stopped, not just that
  // the flag is off.
  driver.advance(3 * client::MenuFreeTreasure::kPollMs);
  EXPECT_EQ(sent(kAdPollRoute).size(), polls);
}

TEST_F(MenuActions, FreeTreasureRecordsThePlayShowsTheVideoThenTheChest) {
  reachMenu();
  ASSERT_TRUE(answer(kAdPollRoute, {{"showAdd", true}}));
  ASSERT_TRUE(treasureShown());
  j.calls.clear();
  ASSERT_TRUE(press("rewardBtn"));
  // The play is recorded on the press, before the video has an outcome.
  EXPECT_EQ(sent(kAdPlayRoute).size(), 1u);
  EXPECT_EQ(events("mainmenu_getFreeTresure").size(), 1u);
  EXPECT_FALSE(menu->control("play")->enabled());
  EXPECT_TRUE(profile().getFaceNGmailIsLive());
  // The server confirms: polling starts again at once.
  const auto polls = sent(kAdPollRoute).size();
  ASSERT_TRUE(answer(kAdPlayRoute, json::object()));
  EXPECT_EQ(sent(kAdPollRoute).size(), polls + 1);
  EXPECT_TRUE(menu->freeTreasure()->polling());
  // The video completes: a reward chest, which asks the server for its prize.
  EXPECT_TRUE(sent(kChestRoute).empty());
  driver.advance(6000);  // the video, 250 ms, the chest's opening
  EXPECT_FALSE(profile().getFaceNGmailIsLive());
  EXPECT_EQ(sent(kChestRoute).size(), 1u);

  // A video that fails opens no chest; the cooldown still runs.
  driver.advance(client::treasureAnimClass::kReplyTimeoutMs);  // the unanswered chest ends
  closeDialog();
  engine::ads::AdScript failing;
  failing.outcome = "failed";
  failing.delayMs = 100;
  // From here on videos fail after 100 ms, so the press below takes the path without a chest.
  rt().service<engine::ads::UnityAds>().setDefaultScript(failing);
  ASSERT_TRUE(answer(kAdPollRoute, {{"showAdd", true}}));
  ASSERT_TRUE(press("rewardBtn"));
  driver.advance(5000);
  // Still the one request from the first, completed video.
  EXPECT_EQ(sent(kChestRoute).size(), 1u);
  EXPECT_FALSE(profile().getFaceNGmailIsLive());
  // The failed video was recorded too, since the request goes out on the press.
  EXPECT_EQ(sent(kAdPlayRoute).size(), 2u);
}

}  // namespace
}  // namespace menu_test
