// The game-over screen and its post-game chat, headless on the virtual clock.
#include "results_fixture.hpp"
#include "scripts/class/endGameClass.hpp"

namespace {

using client::endGameClass;
using client::endGameModule;
using nlohmann::json;
using results_test::ResultsTest;

// Plays a finished game of four through the screen. Ids that begin with G are guests and those
// with P are linked players; P4 is already a friend.
class EndGame : public ResultsTest {
 protected:
  EndGame() {
    // The list is out of order and holds a tie at 50, so both the sorting and the rule for ties
    // are put to work.
    game.score = json{entry("G2", 30, "Guesty"), entry("P1", 50, "Me"), entry("P3", 50, "Pat"),
                      entry("P4", 10, "Friend")};
    friendsStore = {{"friends", json::array({{{"uid", "P4"}}})}};
  }
  // The screen is built from game within createFor, so a test sets me, the score and the counters
  // before it calls this.
  std::shared_ptr<endGameClass> open() {
    auto screen = endGameModule::get().make(nullptr);
    screen->createFor(&game);
    return screen;
  }
  // The reference points into the screen's cards, so the screen must outlive it. An unknown uid
  // throws and fails the test.
  const endGameClass::Card& card(const endGameClass& s, const std::string& uid) {
    for (const auto& c : s.cards())
      if (c.uid == uid) return c;
    throw std::runtime_error("no card " + uid);
  }
  // Bodies are in the order sent: after open the first is the join line, and back() is the latest.
  std::vector<json> relays() {
    std::vector<json> out;
    for (const auto& s : sentTo("connector.friendsHandler.partyMessage"))
      out.push_back(s.body);
    return out;
  }
  // A chat message as the server pushes it. The key leftOrJoined is left out, not set to false,
  // for an ordinary message.
  json push(const std::string& uid, const std::string& msg, bool line = false) {
    json p = {{"msgType", "em"}, {"uid", uid}, {"msg", msg}, {"fromUserName", "name " + uid}};
    if (line) p["leftOrJoined"] = true;
    return p;
  }
};

TEST_F(EndGame, CardsSortedHighestFirstWithTheEarlierOfATieWinning) {
  auto s = open();
  ASSERT_EQ(s->cards().size(), 4u);
  std::vector<std::string> order;
  for (const auto& c : s->cards())
    order.push_back(c.uid);
  EXPECT_EQ(order, (std::vector<std::string>{"P1", "P3", "G2", "P4"}));
  EXPECT_EQ(s->winnerUid(), "P1");
  // The participants keep the order of the score list, not that of the cards.
  EXPECT_EQ(s->participants(), (std::vector<std::string>{"G2", "P1", "P3", "P4"}));
  EXPECT_TRUE(driver.findByName("winnerframe"));
  EXPECT_TRUE(driver.findText("50 pts"));

  // B, C and E tie at 9, and B comes first in the input. The order of the others is left open.
  json ties = endGameClass::sortScores(
      json{entry("A", 1), entry("B", 9), entry("C", 9), entry("D", 3), entry("E", 9)});
  std::vector<std::string> tied;
  for (const auto& e : ties)
    tied.push_back(e["uid"]);
  EXPECT_EQ(tied.front(), "B");
}

TEST_F(EndGame, FriendRequestOnlyOnOtherLinkedStrangersWhoeverLooks) {
  // P1 played and is linked, while G9 is a guest who was not in the game. The viewer's own card is
  // the one whose button depends on who looks.
  for (std::string viewer : {"P1", "G9"}) {
    me = viewer;
    auto s = open();
    EXPECT_EQ(card(*s, "P1").friendRequest.exists(), viewer != "P1") << viewer;
    EXPECT_FALSE(card(*s, "G2").friendRequest.exists()) << viewer;
    EXPECT_FALSE(card(*s, "P4").friendRequest.exists()) << viewer;  // a friend
    EXPECT_TRUE(card(*s, "P3").friendRequest.exists()) << viewer;
    s->destroy();
  }
}

TEST_F(EndGame, AGuestIsAskedToSignInALinkedPlayerSendsOnce) {
  me = "G9";
  auto s = open();
  auto fr = card(*s, "P3").friendRequest.lock();
  ASSERT_TRUE(driver.tap(*fr));
  // A guest's tap asks for sign-in and sends nothing, and the button stays for another try.
  EXPECT_EQ(prompts, (std::vector<std::string>{endGameClass::kFriendPrompt}));
  EXPECT_TRUE(fr->isVisible());
  EXPECT_TRUE(sentTo("connector.friendsHandler.msgDifferentiator").empty());
  s->destroy();

  me = "P1";
  s = open();
  fr = card(*s, "P3").friendRequest.lock();
  ASSERT_TRUE(driver.tap(*fr));
  // Once sent, the button gives way to the sent mark, so a second request cannot be tapped.
  EXPECT_FALSE(fr->isVisible());
  EXPECT_TRUE(card(*s, "P3").sent.lock()->isVisible());
  auto requests = sentTo("connector.friendsHandler.msgDifferentiator");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(
      requests[0].body,
      json({{"msgType", "fr"}, {"msg", "Request"}, {"fromUserName", "Me"}, {"friendUid", "P3"}}));
  // The guest's tap is counted too, although it sent no request.
  EXPECT_EQ(eventCount("gameScene_gameEndPopup_sendFriendRequest"), 2u);
}

TEST_F(EndGame, BuildingSendsTheJoinLineAndRefreshesWithTheOldCountsKept) {
  userName = "Alexandra";
  auto s = open();
  ASSERT_EQ(relays().size(), 1u);
  // The line cuts the name to its first seven letters, Alexandra to Alexand, while fromUserName
  // keeps it whole. The sender's own uid is among the receivers.
  EXPECT_EQ(relays()[0], json({{"msgType", "em"},
                               {"msg", "Alexand has joined the chat"},
                               {"friendsUid", {"G2", "P1", "P3", "P4"}},
                               {"fromUserName", "Alexandra"},
                               {"friendAvatar", "3"},
                               {"leftOrJoined", true}}));
  EXPECT_EQ(sentTo("fetchDetails").size(), 1u);
  trophies = 99;  // the refresh came back
  // The old counts are taken when the screen is built, so the menu can still be given 40 trophies
  // after the refresh has brought 99.
  EXPECT_EQ(s->endGameSceneParams(), json({{"oldTrophy", 40}, {"oldCoins", 300}}));
  EXPECT_EQ(eventCount("action_endGameScreen"), 1u);
  s->destroy();

  me = "G7";  // a guest's line
  sent.clear();
  // The screen is not kept: the line has already gone out during the build. For a guest it says
  // Guest, whatever the user name is.
  open();
  EXPECT_EQ(relays()[0]["msg"], "Guest has joined the chat");
}

TEST_F(EndGame, AnEmptyScoreListShowsNoWinner) {
  game.score = json::array();
  auto s = open();
  EXPECT_TRUE(s->cards().empty());
  EXPECT_EQ(s->winnerUid(), "");
  // The join line goes out even when there is nobody to receive it.
  EXPECT_EQ(relays()[0]["friendsUid"], json::array());
  // A score that is not an array is treated as an empty list.
  game.score = "not a list";
  auto t = open();
  EXPECT_TRUE(t->cards().empty());
}

TEST_F(EndGame, InterstitialCounterOverSuccessiveGames) {
  struct Case {
    const char* what;
    bool removeAds, simulator;
    double visibility;
    std::vector<double> counts;  // read at each game
    std::vector<bool> ads;
  };
  // An ad shows once the count has come down to 1, and at every game after that, as the count
  // stays at 0. It goes down even when remove-ads, the visibility or the simulator keeps the ad
  // away.
  const Case cases[] = {
      {"from five", false, false, 1, {5, 4, 3, 2, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 1}},
      {"remove-ads on", true, false, 1, {2, 1, 0}, {0, 0, 0}},
      {"ads switched off", false, false, 0, {1, 0}, {0, 0}},
      {"simulator", false, true, 1, {1, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    removeAds = c.removeAds;
    simulator = c.simulator;
    adVisibility = c.visibility;
    // Set once for each case. The screens count down by themselves, and the check inside the loop
    // follows them.
    adCount = c.counts.front();
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      ads.clear();
      scenes.clear();
      EXPECT_EQ(adCount, c.counts[i]) << c.what << " game " << i;
      auto s = open();
      ASSERT_TRUE(driver.tap(*driver.findByName("mainmenuup")));
      driver.advance(150);
      EXPECT_EQ(ads.size(), c.ads[i] ? 1u : 0u) << c.what << " game " << i;
      if (!c.ads[i]) {
        ASSERT_EQ(scenes.size(), 1u) << c.what;
        EXPECT_EQ(spinners, 0);
      } else {
        // With an ad the way on waits for the wrapper's report, so the test has to give one.
        ads[0].done();
        driver.advance(150);
      }
      s->destroy();
    }
  }
}

TEST_F(EndGame, TheWayOnAfterTheAdIsTakenOnceWhateverTheWrapperReports) {
  adCount = 1;
  auto s = open();
  ASSERT_TRUE(driver.tap(*driver.findByName("mainmenuup")));
  // The chat closes at the tap, before the ad is even asked for.
  EXPECT_FALSE(s->boolcanSendChat());
  EXPECT_EQ(spinners, 1);
  EXPECT_EQ(relays().back()["msg"], "Me has left the chat");
  EXPECT_EQ(eventCount("gameScene_gameEndPopup_gotomainMenu"), 1u);
  driver.advance(150);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(outside, (std::vector<bool>{true}));
  // The first report decides. The two after it must neither clear the outside mark again nor open
  // a second scene.
  ads[0].failed();
  ads[0].done();
  ads[0].failed();
  EXPECT_EQ(outside, (std::vector<bool>{true, false}));
  // The scene opens after a short delay, not within the report itself.
  EXPECT_TRUE(scenes.empty());
  driver.advance(150);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0], json({{"key", "MAINMENU_SCENE"},
                             {"effect", "fade"},
                             {"time", 100},
                             {"params", {{"oldTrophy", 40}, {"oldCoins", 300}}}}));
  EXPECT_EQ(spinners, 0);
  // A long wait, to catch a second scene change that a late report might have set off.
  driver.advance(2000);
  EXPECT_EQ(scenes.size(), 1u);
}

TEST_F(EndGame, DotsRunWhileTheAdPlays) {
  adCount = 0;
  auto s = open();
  ASSERT_TRUE(driver.tap(*driver.findByName("mainmenuup")));
  const std::string base = endGameClass::kWaitText;
  std::vector<std::string> seen{s->waitText()->text()};
  for (int i = 0; i < 5; ++i) {
    driver.advance(500);
    seen.push_back(s->waitText()->text());
  }
  // The text starts with one dot and gains one every 500 ms. After four it starts over, so at 2000
  // ms there is one dot again and at 2500 ms two.
  EXPECT_EQ(seen, (std::vector<std::string>{base + ".", base + "..", base + "...", base + "....",
                                            base + ".", base + ".."}));
  ASSERT_EQ(ads.size(), 1u);
  // Torn down while the ad shows: the ad's end clears the mark and opens nothing.
  std::weak_ptr<endGameClass> weak = s;
  s->destroy();
  s.reset();
  // The ad's callbacks are still held in ads, so this proves that neither they nor the timer of
  // the dots keep the screen alive.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(spinners, 0);
  driver.advance(2000);
  ads[0].done();
  driver.advance(500);
  // The mark must be cleared even without a screen, or the app would go on counting the player as
  // outside.
  EXPECT_EQ(outside.back(), false);
  EXPECT_TRUE(scenes.empty());
  EXPECT_EQ(endGameModule::get().live(), nullptr);
}

class PostGameChat : public EndGame {
 protected:
  void type(const std::shared_ptr<endGameClass>& s, const std::string& text) {
    s->messageField()->type(text);
  }
};

TEST_F(PostGameChat, SendingTrimsAndOwnPushesEmptyTheField) {
  auto s = open();
  // Drops the join line, so that relays() counts from the first chat message.
  sent.clear();
  ASSERT_TRUE(driver.tap(*driver.findByName("messagebox")));
  EXPECT_TRUE(s->messageField()->view()->isVisible());
  type(s, "  hello  ");
  ASSERT_TRUE(driver.tap(*driver.findByName("sendmessageup")));
  ASSERT_EQ(relays().size(), 1u);
  EXPECT_EQ(relays()[0]["msg"], "hello");
  EXPECT_FALSE(relays()[0].contains("leftOrJoined"));
  EXPECT_EQ(s->messageField()->text(), "");
  // After a send the held text is a single blank, whereas the player's own push further down
  // leaves it empty.
  EXPECT_EQ(s->messageToSend().held(), " ");
  EXPECT_EQ(eventCount("gameScene_gameEndPopup_sendMessage"), 1u);
  EXPECT_EQ(soundCount("CHAT_SEND"), 1u);

  // Only blanks: nothing goes out, the field is emptied.
  s->messageField()->setText("");
  type(s, "    ");
  s->messageField()->submit();
  EXPECT_EQ(relays().size(), 1u);
  EXPECT_EQ(s->messageField()->text(), "");
  // The sound plays for the blank message too, although nothing is sent.
  EXPECT_EQ(soundCount("CHAT_SEND"), 2u);

  // The server's copy of the player's own message empties field and held text.
  type(s, "draft");
  // Any push with the player's own uid empties the field, even when the draft differs from the
  // text that came back.
  s->createMessage(push("P1", "hello"));
  EXPECT_EQ(s->messageField()->text(), "");
  EXPECT_EQ(s->messageToSend().held(), "");
  EXPECT_TRUE(driver.findText("hello"));
  EXPECT_EQ(soundCount("CHAT_RECEIVE"), 0u);
}

TEST_F(PostGameChat, AGuestIsAskedToSignIn) {
  me = "G5";
  auto s = open();
  sent.clear();
  ASSERT_TRUE(driver.tap(*driver.findByName("messagebox")));
  EXPECT_FALSE(s->messageField()->view()->isVisible());
  ASSERT_TRUE(driver.tap(*driver.findByName("sendmessageup")));
  // One prompt for the message box and one for the send button.
  EXPECT_EQ(prompts,
            (std::vector<std::string>{endGameClass::kChatPrompt, endGameClass::kChatPrompt}));
  EXPECT_TRUE(relays().empty());
}

TEST_F(PostGameChat, NewestOnTopNoticesWithoutBubblesOthersSound) {
  auto s = open();
  s->createMessage(push("P3", "Pat has joined the chat", true));
  s->createMessage(push("P3", "first"));
  s->createMessage(push("G2", "second"));
  s->createMessage(push("Gstranger", "third"));  // no card: the default avatar
  driver.step();
  auto notice = driver.findText("Pat has joined the chat");
  auto a = driver.findText("first"), b = driver.findText("second"), c = driver.findText("third");
  ASSERT_TRUE(notice && a && b && c);
  // A smaller yMin is higher on the screen, so the newest message comes first and the notice last.
  EXPECT_LT(c->contentBounds().yMin, b->contentBounds().yMin);
  EXPECT_LT(b->contentBounds().yMin, a->contentBounds().yMin);
  EXPECT_LT(a->contentBounds().yMin, notice->contentBounds().yMin);
  // Three messages from others sound; the notice that came before them does not.
  EXPECT_EQ(soundCount("CHAT_RECEIVE"), 3u);
  EXPECT_TRUE(driver.findText("name G2"));  // the sender's name over the bubble
}

}  // namespace
