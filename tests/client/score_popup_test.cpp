// The in-game score popup and the report popup over it, headless.
#include "results_fixture.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/reportplayerClass.hpp"
#include "scripts/class/scoreboardClass.hpp"

namespace {

using client::reportplayerModule;
using client::scoreboardClass;
using client::scoreboardModule;
using nlohmann::json;
using results_test::ResultsTest;

// Builds a player record with default fields. Keys in extra replace the defaults or are added to
// them, so {"nametoview", "TwelveBytes!"} overrides "name G3".
json player(const std::string& uid, json extra = json::object()) {
  json p = {{"uid", uid}, {"nametoview", "name " + uid}, {"currentAvatar", "a4"}};
  p.update(extra);
  return p;
}

class ScorePopup : public ResultsTest {
 protected:
  // Opens through the public entry point and then asks the module for the live popup. The returned
  // pointer lets a test inspect a popup even after it has closed.
  std::shared_ptr<scoreboardClass> openPopup() {
    client::openScorePopup(game, nullptr);
    return scoreboardModule::get().getInstace();
  }
  // Throws when the uid has no row, so the test stops with a clear message instead of reading a
  // wrong row. The reference points into the popup's own rows, so the popup must outlive it.
  const scoreboardClass::Row& row(const scoreboardClass& p, const std::string& uid) {
    for (const auto& r : p.rows())
      if (r.uid == uid) return r;
    throw std::runtime_error("no row " + uid);
  }
  // A button that was never built and one that is hidden both give false, so tests need not know
  // which way a row leaves it out.
  static bool shows(const engine::display::Ref<engine::display::Group>& g) {
    auto o = g.lock();
    return o && o->isVisible();
  }
};

TEST_F(ScorePopup, RowsInGameOrderWithScoresWrittenIntoTheRecords) {
  *game.players = json{player("P2"), player("G3", {{"nametoview", "TwelveBytes!"}}), player("P1"),
                       player("G4")};
  // The score order differs from the player order on purpose, and G4 has no entry. Rows must
  // follow the players and look up scores by uid.
  game.score = json{{{"uid", "P1"}, {"score", 80}},
                    {{"uid", "P2"}, {"score", 20}},
                    {{"uid", "G3"}, {"score", 5}}};
  auto p = openPopup();
  ASSERT_EQ(p->rows().size(), 4u);
  EXPECT_EQ(p->rows()[2].uid, "P1");  // the leader stays third, numbered 3
  EXPECT_TRUE(driver.findText("3."));
  EXPECT_EQ(p->rows()[2].score.lock()->text(), "80 pts");
  // The popup adds the score to the game's own record, so whoever shares the player list sees it
  // too.
  EXPECT_EQ((*game.players)[2]["score"], 80);  // written into the shared record
  // The name is cut to its first nine characters: "TwelveBytes!" becomes "TwelveByt".
  EXPECT_EQ(p->rows()[1].name.lock()->text(), "TwelveByt");
  EXPECT_EQ(p->rows()[3].score.lock()->text(), "0 pts");  // no score yet
}

// The friend button needs two linked players who are not yet friends, by store or by record. The
// block button is missing only on the player's own row and for a record marked isBlocked. The two
// are independent: a blocked stranger can still be sent a friend request.
TEST_F(ScorePopup, ButtonVisibility) {
  struct Case {
    const char* what;
    std::string me;
    json record;
    bool friendButton;
    bool blockButton;
  };
  friendsStore = {{"friends", json::array({{{"uid", "P5"}}})}};
  const Case cases[] = {
      {"linked player, linked stranger", "P1", player("P2"), true, true},
      {"linked player, guest", "P1", player("G2"), false, true},
      {"linked player, friend by store", "P1", player("P5"), false, true},
      {"linked player, friend by record", "P1", player("P6", {{"isFriend", true}}), false, true},
      {"linked player, blocked", "P1", player("P2", {{"isBlocked", true}}), true, false},
      {"guest player, linked stranger", "G1", player("P2"), false, true},
      {"guest player, friend in the store", "G1", player("P5"), false, true},
      {"own row", "P1", player("P1"), false, false},
  };
  for (const auto& c : cases) {
    me = c.me;
    *game.players = json{c.record};
    game.score = json{{{"uid", c.record["uid"]}, {"score", 1}}};
    auto p = openPopup();
    const auto& r = p->rows().at(0);
    EXPECT_EQ(shows(r.friendRequest), c.friendButton) << c.what;
    EXPECT_EQ(shows(r.block), c.blockButton) << c.what;
    EXPECT_FALSE(r.friendrequestsent.lock()->isVisible()) << c.what;
    // Closed after each case, so the next one starts without a live popup.
    p->destroy();
  }
  // Only a linked player marks friends in the records.
  EXPECT_FALSE((*game.players)[0].contains("isFriend"));
}

TEST_F(ScorePopup, FriendRequestGoesOutOncePerOpening) {
  *game.players = json{player("P1"), player("P2")};
  auto p = openPopup();
  // Holds the button itself, so it can be tapped again after it has been hidden.
  auto fr = row(*p, "P2").friendRequest.lock();
  ASSERT_TRUE(driver.tap(*fr));
  EXPECT_FALSE(fr->isVisible());
  EXPECT_TRUE(row(*p, "P2").friendrequestsent.lock()->isVisible());
  // The driver refuses to tap a hidden object, so hiding the button is what keeps a second request
  // from going out.
  EXPECT_FALSE(driver.tap(*fr));
  auto relays = sentTo("connector.friendsHandler.msgDifferentiator");
  ASSERT_EQ(relays.size(), 1u);
  EXPECT_EQ(relays[0].body["friendUid"], "P2");
  EXPECT_EQ(relays[0].body["msgType"], "fr");
  EXPECT_EQ(eventCount("gameScene_scoreBoard_frndRqstBtn"), 1u);
}

// Only a reply that carries the player's record counts as a block. Every other reply brings the
// button back and leaves both stored lists as they were.
TEST_F(ScorePopup, BlockReplies) {
  struct Case {
    const char* what;
    json reply;
    bool blocked;
  };
  const Case cases[] = {
      {"the blocked player's record", {{"uid", "P2"}, {"nametoview", "Bo"}}, true},
      {"an empty record", json::object(), false},
      {"an error", {{"error", "nope"}}, false},
      {"no body", nullptr, false},
  };
  for (const auto& c : cases) {
    // P7 is there to show that only the blocked player leaves the friends list: on success friends
    // goes from 2 to 1 and blocked from 0 to 1.
    friendsStore = {{"friends", json::array({{{"uid", "P2"}}, {{"uid", "P7"}}})},
                    {"blocked", json::array()}};
    // Requests of earlier cases would otherwise be counted by the size check and answered in place
    // of the new one.
    sent.clear();
    *game.players = json{player("P1"), player("P2")};
    auto p = openPopup();
    auto block = row(*p, "P2").block.lock();
    ASSERT_TRUE(driver.tap(*block)) << c.what;
    // The button is hidden at the tap, before any reply, and the spinner covers the wait.
    EXPECT_FALSE(block->isVisible());
    EXPECT_EQ(spinners, 1);
    auto req = sentTo("connector.friendsHandler.blockFriend");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].body, json({{"f_UID", "P2"}}));
    req[0].reply(c.reply);
    EXPECT_EQ(spinners, 0) << c.what;
    EXPECT_EQ(block->isVisible(), !c.blocked) << c.what;
    EXPECT_EQ(row(*p, "P2").blocksent.lock()->isVisible(), c.blocked) << c.what;
    EXPECT_EQ(friendsStore["friends"].size(), c.blocked ? 1u : 2u) << c.what;
    EXPECT_EQ(friendsStore["blocked"].size(), c.blocked ? 1u : 0u) << c.what;
    // The game's record is untouched: opening again offers Block again.
    p = openPopup();
    // The block is kept in the friends store and not as isBlocked in the game's record, and the
    // record is what a new popup reads for this button.
    EXPECT_TRUE(shows(row(*p, "P2").block)) << c.what;
    p->destroy();
  }
}

TEST_F(ScorePopup, ABlockReplyAfterThePopupClosedStillStoresIt) {
  friendsStore = {{"friends", json::array({{{"uid", "P2"}}})}};
  *game.players = json{player("P1"), player("P2")};
  auto p = openPopup();
  ASSERT_TRUE(driver.tap(*row(*p, "P2").block.lock()));
  p->destroy();
  // Drops the test's own reference as well, so the reply has to update the store and stop the
  // spinner without help from an open popup.
  p.reset();
  sentTo("connector.friendsHandler.blockFriend")[0].reply({{"uid", "P2"}});
  EXPECT_EQ(spinners, 0);
  EXPECT_TRUE(friendsStore["friends"].empty());
  EXPECT_EQ(friendsStore["blocked"][0]["uid"], "P2");
}

TEST_F(ScorePopup, LeaveAsksFirstThenEndsTheGame) {
  *game.players = json{player("P1"), player("P2")};
  auto p = openPopup();
  ASSERT_TRUE(driver.tap(*driver.findByName("leaveup")));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].msg,
            "Do you want to leave the game? You may not get rewards if you leave now.");
  // Answering no leaves the popup open and sends nothing; it only records the event.
  dialogs[0].no();
  EXPECT_TRUE(p->open());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(eventCount("gameScene_scoreBoard_Leave_noBtn"), 1u);

  ASSERT_TRUE(driver.tap(*driver.findByName("leaveup")));
  // The second tap asked again and added a dialog, so the new one is at index 1.
  dialogs[1].yes();
  EXPECT_EQ(spinners, 1);
  auto req = sentTo("connector.gameHandler.forceQuitGame");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].body, json::object());
  // The game is not over when the request goes out. The popup closes and the scene changes only
  // once the reply is in.
  EXPECT_EQ(game.gameOvers, 0);
  // The content is arbitrary, since any reply ends the game.
  req[0].reply({{"anything", 1}});
  EXPECT_EQ(spinners, 0);
  EXPECT_FALSE(p->open());
  EXPECT_EQ(game.gameOvers, 1);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["key"], "MAINMENU_SCENE");
  EXPECT_EQ(scenes[0]["effect"], "");
  EXPECT_TRUE(scenes[0]["params"].is_null());
}

TEST_F(ScorePopup, CloseAndReopen) {
  *game.players = json{player("P1"), player("P2")};
  // Kept so that the first popup can still be asked whether it is open after the second has
  // replaced it.
  auto first = openPopup();
  auto second = openPopup();  // a second opening closes the first
  EXPECT_FALSE(first->open());
  EXPECT_TRUE(second->open());
  ASSERT_TRUE(driver.tap(*driver.findByName("scorecloseup")));
  EXPECT_FALSE(second->open());
  EXPECT_EQ(scoreboardModule::get().getInstace(), nullptr);
  // The last keyboard call carries true once the popup has closed.
  EXPECT_EQ(game.keyboard.back(), true);
  EXPECT_EQ(eventCount("gameScene_scoreBoard_closeBtn"), 1u);
  second->destroy();  // twice does nothing
  // One sound in all, although the first popup was closed by the second opening and destroy() ran
  // again after the tap.
  EXPECT_EQ(soundCount("CLOSE_BTN"), 1u);
}

// Builds on the score popup's fixture because the report popup is opened from a button on that
// popup.
class Report : public ScorePopup {
 protected:
  // Replaces the player list and opens a fresh score popup on each call. P1 is the local player,
  // so the tiles are P2, G3 and P4, in that order.
  std::shared_ptr<client::reportplayerClass> openReport() {
    *game.players = json{player("P1"), player("P2"), player("G3"), player("P4")};
    openPopup();
    EXPECT_TRUE(driver.tap(*driver.findByName("reportplayerup")));
    return reportplayerModule::get().getInstance();
  }
  // Reason 1 is the drawing and any other value is the message. Each tap toggles, so a second tap
  // on the same reason unticks it.
  void tapReason(int r) {
    driver.tap(*driver.findByName(r == 1 ? "abusivedrawingup" : "abusivemsgup"));
  }
};

TEST_F(Report, OtherPlayersGetTilesAndReportedOnesCannotBePicked) {
  // Must be set before the popup opens, as the tiles take their reported state from this list.
  game.reported->push_back("G3");
  auto r = openReport();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->tiles().size(), 3u);
  EXPECT_EQ(r->tiles()[0].uid, "P2");
  EXPECT_TRUE(r->tiles()[1].reported);
  // The details skip the local player just as the tiles do, so index 1 is G3 in both.
  EXPECT_EQ(r->playersDetails()[1]["isReported"], true);
  std::size_t empty = 0;
  for (const auto& obj : driver.findAll(engine::display::Kind::Image))
    empty += obj->name() == "reportplayerempty";
  // Three tiles and two placeholders fill a row of five.
  EXPECT_EQ(empty, 2u);
  EXPECT_TRUE(driver.findByName("alreadyreported"));
  driver.tap(*r->tiles()[1].group.lock());
  // The tap on a reported player is ignored and leaves the selection empty, while the next tap
  // selects P4.
  EXPECT_FALSE(r->selectedUid());
  driver.tap(*r->tiles()[2].group.lock());
  EXPECT_EQ(r->selectedUid(), "P4");
}

TEST_F(Report, SubmitNeedsAPlayerAndAReasonInEitherOrder) {
  auto r = openReport();
  EXPECT_FALSE(r->submitUsable());
  tapReason(1);
  EXPECT_FALSE(r->submitUsable());  // a reason but no player
  driver.tap(*r->tiles()[0].group.lock());
  EXPECT_TRUE(r->submitUsable());
  tapReason(1);
  EXPECT_FALSE(r->submitUsable());  // the only reason unticked
  tapReason(2);
  EXPECT_TRUE(r->submitUsable());
  // A tap on the greyed copy does nothing.
  tapReason(2);
  // The line before unticked the last reason, so the cover lies over the submit button again.
  // Tapping it must send nothing.
  driver.tap(*driver.findByName("submitCover"));
  EXPECT_TRUE(sent.empty());
}

// Both flags are always written out, as true or false. Without details the text ends in "HisMsg: "
// with a space; with details they follow the colon directly, as in "HisMsg:rude words".
TEST_F(Report, TheReportTextForEveryFlagCombination) {
  struct Case {
    bool drawing, msg;
    std::optional<std::string> details;
    std::string text;
  };
  const Case cases[] = {
      {true, false, std::nullopt,
       "reporting about draw  true  reporting about chat  false  HisMsg: "},
      {false, true, std::nullopt,
       "reporting about draw  false  reporting about chat  true  HisMsg: "},
      {true, true, std::nullopt,
       "reporting about draw  true  reporting about chat  true  HisMsg: "},
      {true, true, "rude words",
       "reporting about draw  true  reporting about chat  true  HisMsg:rude words"},
  };
  for (const auto& c : cases) {
    sent.clear();
    auto r = openReport();
    driver.tap(*r->tiles()[0].group.lock());
    if (c.drawing) tapReason(1);
    if (c.msg) tapReason(2);
    // The box is left untouched when there are no details, which is the case where the request
    // must have no "message" key at all.
    if (c.details) {
      r->detailsBox()->focus();
      r->detailsBox()->type(*c.details);
    }
    ASSERT_TRUE(r->submitUsable());
    driver.tap(*driver.findByName("submitup"));
    auto req = sentTo("connector.dataBaseHandler.userReport");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].body["reporter_id"], "P1");
    EXPECT_EQ(req[0].body["reported_id"], "P2");
    EXPECT_EQ(req[0].body.contains("message"), c.details.has_value());
    // The text is made from the body that was really sent, so this checks the request's flags
    // along with the wording.
    EXPECT_EQ(dbDealer::reportText(req[0].body), c.text);
    r->destroy();
  }
}

TEST_F(Report, AReplyClosesBothPopupsAndMarksThePlayer) {
  auto r = openReport();
  driver.tap(*r->tiles()[0].group.lock());
  tapReason(2);
  driver.tap(*driver.findByName("submitup"));
  EXPECT_EQ(spinners, 1);
  // Both buttons leave the screen while the request is pending, so it can be neither sent twice
  // nor cancelled.
  EXPECT_FALSE(engine::test::Driver::onScreen(*driver.findByName("submitup")));
  EXPECT_FALSE(engine::test::Driver::onScreen(*driver.findByName("cancelup")));
  // An error reply is used on purpose: any reply closes both popups and marks the player as
  // reported.
  sentTo("connector.dataBaseHandler.userReport")[0].reply({{"error", "whatever"}});
  EXPECT_EQ(spinners, 0);
  EXPECT_FALSE(r->open());
  EXPECT_EQ(scoreboardModule::get().getInstace(), nullptr);
  EXPECT_EQ(*game.reported, json({"P2"}));
  // Opened again in the same game: already reported.
  auto again = openReport();
  // The mark is kept in the game's list, so it outlives the popup that made the report.
  EXPECT_TRUE(again->tiles()[0].reported);
}

TEST_F(Report, CancelClosesOnlyTheReportAndALateReplyStillCounts) {
  auto r = openReport();
  ASSERT_TRUE(driver.tap(*driver.findByName("cancelup")));
  EXPECT_FALSE(r->open());
  EXPECT_TRUE(scoreboardModule::get().getInstace()->open());
  EXPECT_EQ(eventCount("gamescene_playerReport_cancel"), 1u);

  r = openReport();
  driver.tap(*r->tiles()[0].group.lock());
  tapReason(1);
  driver.tap(*driver.findByName("submitup"));
  // Closes the popups while the report is still unanswered, and the reply then arrives with a
  // newer score popup open.
  scoreboardModule::get().destroyLive();  // a board opened: both popups closed
  EXPECT_FALSE(r->open());
  auto popup = openPopup();
  sentTo("connector.dataBaseHandler.userReport")[0].reply(nullptr);
  // P2 is the only entry, so the report cancelled earlier added nothing, while the late empty
  // reply still counted.
  EXPECT_EQ(*game.reported, json({"P2"}));
  EXPECT_EQ(spinners, 0);
  EXPECT_TRUE(popup->open());  // the newer popup stays
}

}  // namespace
