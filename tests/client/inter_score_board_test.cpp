// The between-turn and final score board and its appreciations, headless on the virtual clock.
#include <algorithm>

#include "results_fixture.hpp"
#include "scripts/class/inter_scoreBoard.hpp"
#include "scripts/class/reportplayerClass.hpp"
#include "scripts/class/scoreboardClass.hpp"

namespace {

using client::inter_scoreBoard;
using client::inter_scoreBoardModule;
using nlohmann::json;
using results_test::ResultsTest;

// Fixture that opens real boards through inter_scoreBoardModule and reads them back row by row.
// The tests move the virtual clock themselves through driver, so every expected time is counted
// from the open call.
class Board : public ResultsTest {
 protected:
  // new_ hands back the board that is already open, so a test must call removeSelf before it opens
  // a second one with other scores. final turns on the reward board, and drawerName is the name
  // shown in the line about choosing a word.
  std::shared_ptr<inter_scoreBoard> open(json previous, json now, bool final = false,
                                         std::optional<std::string> drawerName = std::nullopt,
                                         bool swapWord = false) {
    client::BoardParams p;
    p.previousScore = std::move(previous);
    p.newScore = std::move(now);
    p.showReward = final;
    p.ShowSwapWord = swapWord;
    auto b = inter_scoreBoardModule::get().new_(p);
    b->create(drawerName);
    return b;
  }
  const inter_scoreBoard::Row& row(const inter_scoreBoard& b, const std::string& uid) {
    for (const auto& r : b.rows())
      if (r.uid == uid) return r;
    // Throwing with the uid makes a missing row fail by name instead of through a bad reference.
    throw std::runtime_error("no row " + uid);
  }
  std::string scoreOf(const inter_scoreBoard& b, const std::string& uid) {
    return row(b, uid).score.lock()->text();
  }
  // The distinct texts a row's score shows from now until `ms` later, frame by frame.
  std::vector<std::string> scoreTexts(const inter_scoreBoard& b, const std::string& uid,
                                      double ms) {
    std::vector<std::string> seen;
    // One step per frame at 30 frames a second, so a window of 1950 ms takes 59 steps, about 1967
    // ms in all.
    for (double t = 0; t < ms; t += 1000.0 / 30) {
      driver.step();
      // A step can close the board, and its rows must not be read after that.
      if (!b.open()) break;
      auto text = scoreOf(b, uid);
      // Only repeats in a row are dropped, so a score that went back to an earlier text would show
      // up twice in the list.
      if (seen.empty() || seen.back() != text) seen.push_back(text);
    }
    return seen;
  }
};

// P1 moves to the front only when its score equals the first entry's. With 50, 50, 50 it goes from
// third to first, but with 50, 40, 40 it stays behind B, because a tie with anyone else moves
// nothing. The list is never sorted: 5 before 30 stays as it came.
TEST_F(Board, TieWithTheLeaderIsTheOnlyMove) {
  struct Case {
    const char* what;
    json list;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"own third, tied with the leader",
       json{entry("A", 50), entry("B", 50), entry("P1", 50)},
       {"P1", "A", "B"}},
      {"own third, behind",
       json{entry("A", 50), entry("B", 40), entry("P1", 40)},
       {"A", "B", "P1"}},
      {"own first", json{entry("P1", 50), entry("A", 50)}, {"P1", "A"}},
      {"no own entry", json{entry("A", 10), entry("B", 10)}, {"A", "B"}},
      {"unsorted server order stays", json{entry("A", 5), entry("B", 30)}, {"A", "B"}},
  };
  for (const auto& c : cases) {
    json ranked = inter_scoreBoard::rankedList(c.list, "P1");
    std::vector<std::string> order;
    for (const auto& e : ranked)
      order.push_back(e["uid"]);
    EXPECT_EQ(order, c.order) << c.what;
  }
}

// Follows one row through its whole timeline: hidden at first, visible by 1000 ms, re-rank from
// 1400 ms, final score 2000 ms after that. The count goes up one point at a time and must not run
// past a small gain, while a large gain is cut short by the final step.
TEST_F(Board, CountUpStopsAtTheNewScoreAndSettlesAtTwoSeconds) {
  struct Case {
    double gain;
    std::vector<std::string> upToSettle;  // what the count shows before the 2000 ms step
    std::string gainText;
  };
  // A gain of 30 is too large to count out in the window: the texts run from 100 to 114, and the
  // 2000 ms step then jumps to 130.
  std::vector<std::string> thirty;
  for (int i = 0; i < 15; ++i)
    thirty.push_back(std::to_string(100 + i) + " pts");
  const Case cases[] = {
      {0, {"100 pts"}, "+ 0pts"},
      {5, {"100 pts", "101 pts", "102 pts", "103 pts", "104 pts", "105 pts"}, "+ 5pts"},
      {30, thirty, "+ 30pts"},
  };
  for (const auto& c : cases) {
    auto b = open(json{entry("P1", 100)}, json{entry("P1", 100 + c.gain)});
    EXPECT_EQ(scoreOf(*b, "P1"), "100 pts");
    // The old score is already in the text while the row's score is still hidden.
    EXPECT_FALSE(row(*b, "P1").score.lock()->isVisible());
    driver.advance(1000);
    EXPECT_TRUE(row(*b, "P1").score.lock()->isVisible());
    driver.advance(400);  // the pulse ends: the re-rank starts
    // 1950 ms ends just before the 2000 ms step, so the list holds the count alone and not the
    // settled score.
    auto seen = scoreTexts(*b, "P1", 1950);
    EXPECT_EQ(seen, c.upToSettle) << "gain " << c.gain;
    EXPECT_EQ(row(*b, "P1").incrementalScoreVal.lock()->text(), c.gainText);
    // About 1967 ms have passed since the re-rank began, so 200 more carry the clock over the 2000
    // ms step.
    driver.advance(200);
    // Without the cast std::to_string would print the double with six decimals, as in 130.000000.
    EXPECT_EQ(scoreOf(*b, "P1"), std::to_string(100 + static_cast<int>(c.gain)) + " pts");
    // The next case needs a fresh board, and new_ would return this one while it is open.
    b->removeSelf();
  }
}

// There is no counting down: the only texts are 20 and 12, and the change to 12 comes inside the
// window, before the 2000 ms step could have made it.
TEST_F(Board, ALowerScoreGoesStraightToTheNewScore) {
  auto b = open(json{entry("P1", 20)}, json{entry("P1", 12)});
  driver.advance(1400);
  auto seen = scoreTexts(*b, "P1", 1950);
  EXPECT_EQ(seen, (std::vector<std::string>{"20 pts", "12 pts"}));
}

TEST_F(Board, RowsSlideToTheirNewPlacesAndOthersGetTheAppreciationButton) {
  auto b = open(json{entry("A", 10), entry("P1", 5), entry("C", 0)},
                json{entry("P1", 30), entry("A", 10), entry("C", 0)});
  // Both heights are read before the re-rank, because afterwards each of the two rows must stand
  // exactly where the other one was.
  const double aY = row(*b, "A").group.lock()->y();
  const double meY = row(*b, "P1").group.lock()->y();
  // Pulse, count-up and settling step, then 400 ms more for the rows to come to rest.
  driver.advance(1400 + 2000 + 400);
  EXPECT_DOUBLE_EQ(row(*b, "P1").group.lock()->y(), aY);
  EXPECT_DOUBLE_EQ(row(*b, "A").group.lock()->y(), meY);
  EXPECT_EQ(row(*b, "P1").index.lock()->text(), "1");
  EXPECT_EQ(row(*b, "A").index.lock()->text(), "2");
  EXPECT_EQ(row(*b, "C").rank, 3);
  // The player's own row never offers the button, only the rows of the others do.
  EXPECT_FALSE(row(*b, "P1").appreciaion.lock()->isVisible());
  EXPECT_TRUE(row(*b, "A").appreciaion.lock()->isVisible());
  EXPECT_TRUE(row(*b, "C").appreciaion.lock()->isVisible());

  // One appreciation per player and board.
  ASSERT_TRUE(driver.tap(*row(*b, "A").appreciaion.lock()));
  EXPECT_FALSE(row(*b, "A").appreciaion.lock()->isVisible());
  ASSERT_EQ(sentTo("connector.dataBaseHandler.appreciationsCount").size(), 1u);
  EXPECT_EQ(sentTo("connector.dataBaseHandler.appreciationsCount")[0].body["uid"], "A");
  EXPECT_EQ(eventCount("gameScene_scoreBoard_appreciate"), 1u);
  // The button hid itself on the first tap, so a second tap finds nothing to press.
  EXPECT_FALSE(driver.tap(*row(*b, "A").appreciaion.lock()));
}

// P1 is not among the seven entries, so even after 4000 ms, well past the usual re-rank, no gain
// text and no appreciation button has appeared.
TEST_F(Board, SixRowsAtMostAndNoReRankWithoutTheOwnRow) {
  json seven = json::array();
  for (int i = 1; i <= 7; ++i)
    seven.push_back(entry("G" + std::to_string(i), i));
  auto b = open(seven, seven);
  EXPECT_EQ(b->rows().size(), 6u);
  driver.advance(4000);
  for (const auto& r : b->rows()) {
    EXPECT_FALSE(r.incrementalScoreVal.lock()->isVisible());
    EXPECT_FALSE(r.appreciaion.lock()->isVisible());
  }
}

// B is in the previous list but not in the new one, so it gets no row and P1 closes up from third
// to rank 2. The scores still settle on the final board; only the appreciation buttons are left
// out.
TEST_F(Board, APlayerWhoLeftHasNoRowAndTheFinalBoardOffersNoAppreciation) {
  auto b = open(json{entry("A", 10), entry("B", 8), entry("P1", 5)},
                json{entry("A", 20), entry("P1", 6)}, true);
  ASSERT_EQ(b->rows().size(), 2u);
  EXPECT_EQ(b->rows()[1].uid, "P1");
  EXPECT_EQ(b->rows()[1].rank, 2);
  driver.advance(4000);
  EXPECT_EQ(scoreOf(*b, "A"), "20 pts");
  EXPECT_FALSE(row(*b, "A").appreciaion.lock()->isVisible());
}

// For the own row and for P3, who is already a friend, no button is made at all. G4's row has one
// that stays hidden, and only P2's can be tapped, after which the sent mark takes its place.
TEST_F(Board, FriendRequestButtonsFollowBothAccounts) {
  friendsStore = {{"friends", json::array({{{"uid", "P3"}}})}};
  auto b = open(json{entry("P1", 0), entry("P2", 0), entry("P3", 0), entry("G4", 0)},
                json{entry("P1", 0), entry("P2", 0), entry("P3", 0), entry("G4", 0)});
  EXPECT_FALSE(row(*b, "P1").friendRequest.exists());
  EXPECT_FALSE(row(*b, "P3").friendRequest.exists());
  EXPECT_FALSE(row(*b, "G4").friendRequest.lock()->isVisible());
  auto fr = row(*b, "P2").friendRequest.lock();
  ASSERT_TRUE(fr->isVisible());
  driver.advance(500);
  ASSERT_TRUE(driver.tap(*fr));
  EXPECT_FALSE(fr->isVisible());
  EXPECT_TRUE(row(*b, "P2").friendRequestSent.lock()->isVisible());
  auto relays = sentTo("connector.friendsHandler.msgDifferentiator");
  ASSERT_EQ(relays.size(), 1u);
  EXPECT_EQ(
      relays[0].body,
      json({{"msgType", "fr"}, {"msg", "Request"}, {"fromUserName", "Me"}, {"friendUid", "P2"}}));
  // Removed first, since the guest's board would otherwise be this same one.
  b->removeSelf();

  me = "G9";  // a guest sees no friend request at all
  auto guest = open(json{entry("P2", 0)}, json{entry("P2", 0)});
  EXPECT_FALSE(row(*guest, "P2").friendRequest.lock()->isVisible());
}

// Each case sends a single tick to a fresh board. A tick at or below ten plays the sound, on the
// final board as well. With a drawer in the tick, reaching dispTime also brings up the chooser
// line, or closes the next drawer's own board and shows the word choice.
TEST_F(Board, CountdownTicksAndTheHandOverToTheWordChoice) {
  struct Case {
    const char* what;
    bool final;
    bool named;
    bool swap;
    json timer, dispTime, drawer;
    std::string countdown;
    bool chooserShown;
    // A text that must exist somewhere on the board, visible or not. With the timer at 12 the
    // countdown reads 12s, so the 10s found there is the chooser's count, still at its starting
    // text.
    std::string chooserCount;
    bool sound;
    bool removed;
  };
  const Case cases[] = {
      {"above the threshold", false, true, false, 12, 10, "P2", "12s", false, "10s", false, false},
      {"at the threshold", false, true, false, 10, 10, "P2", "10s", true, "(10)", true, false},
      {"the chooser sees no count", false, true, false, 8, 10, "P1", "10s", true, "10s", true,
       false},
      {"no chooser line", false, false, false, 9, 10, "P2", "10s", false, "", true, false},
      {"no drawer in the tick", false, true, false, 9, 10, nullptr, "9s", false, "10s", true,
       false},
      {"final board, no threshold", true, false, false, 7, nullptr, nullptr, "7s", false, "", true,
       false},
      {"final board above ten", true, false, false, 11, nullptr, nullptr, "11s", false, "", false,
       false},
      {"next drawer's board", false, false, true, 10, 10, "P1", "10s", false, "", true, true},
      {"next drawer's board, early", false, false, true, 14, 10, "P1", "14s", false, "", false,
       false},
  };
  for (const auto& c : cases) {
    // The sounds and the word-choice counter add up across boards, so each case starts them from
    // zero.
    sounds.clear();
    swapWordShown = 0;
    auto b = open(json{entry("P1", 0), entry("P2", 0)}, json{entry("P1", 0), entry("P2", 0)},
                  c.final, c.named ? std::optional<std::string>("Bob") : std::nullopt, c.swap);
    b->setCountDownText(c.timer, c.dispTime, c.drawer);
    EXPECT_EQ(soundCount("ALL_TIMER"), c.sound ? 1u : 0u) << c.what;
    EXPECT_EQ(!b->open(), c.removed) << c.what;
    EXPECT_EQ(swapWordShown, c.removed ? 1 : 0) << c.what;
    if (c.removed) {
      EXPECT_EQ(inter_scoreBoardModule::get().live(), nullptr);
      // The board is gone, so there are no texts left to check and nothing to remove.
      continue;
    }
    EXPECT_EQ(b->countdownText()->text(), c.countdown) << c.what;
    if (c.named) {
      auto chooser = driver.findText(" is choosing a word");
      ASSERT_TRUE(chooser) << c.what;
      // findText also finds hidden texts, so whether the line shows needs a check of its own.
      EXPECT_EQ(engine::test::Driver::onScreen(*chooser), c.chooserShown) << c.what;
      EXPECT_TRUE(driver.findText(c.chooserCount)) << c.what;
    }
    b->removeSelf();
  }
  EXPECT_EQ(volumes.back(), 0.5);
}

// The second new_ returns the open board and ignores the empty parameters, yet the event is still
// counted for it.
TEST_F(Board, OneBoardAtATimeAndItClosesThePopups) {
  auto popup = client::scoreboardModule::get().create({nullptr, game.players, game.reported, {}});
  auto first = open(json{entry("P1", 0)}, json{entry("P1", 0)});
  EXPECT_FALSE(popup->open());
  auto second = inter_scoreBoardModule::get().new_({});
  EXPECT_EQ(first, second);
  EXPECT_EQ(eventCount("action_interScoreBoard"), 2u);
}

class Appreciations : public Board {
 protected:
  // P1 ties with A at 30 and moves to the front. 3500 ms lies just past the 1400 ms pulse and the
  // 2000 ms settling, so bubbles meet rows at rest.
  std::shared_ptr<inter_scoreBoard> settled(bool final = false) {
    auto b = open(json{entry("P1", 10), entry("A", 20, "Alexandrina"), entry("B", 5)},
                  json{entry("A", 30, "Alexandrina"), entry("P1", 30), entry("B", 5)}, final);
    driver.advance(3500);
    return b;
  }
  // The phrase and name texts belong to the row even when no bubble shows, so a hidden or fully
  // faded phrase counts as empty.
  std::string bubbleOf(const inter_scoreBoard& b, const std::string& uid) {
    const auto& r = row(b, uid);
    auto phrase = r.appreciationindex.lock();
    if (!phrase->isVisible() || phrase->alpha() == 0) return "";
    return phrase->text() + r.appreciationname.lock()->text();
  }
};

// expVal selects the set and pick the phrase in it. On the final board a receiver level with the
// top score gets a set of its own: A and P1 at 30 do, B at 5 does not. Names are cut to ten bytes,
// and an unknown receiver leaves the name empty.
TEST_F(Appreciations, PhraseSets) {
  struct Case {
    bool final;
    json exp;
    std::string receiver;
    int pick;
    std::string bubble;
  };
  const Case cases[] = {
      {false, nullptr, "A", 0, "Good try mate, Alexandrin!"},
      {false, 2, "A", 3, "Nice to meet you, Alexandrin!"},
      {false, 5, "B", 5, "Good game, well played, name B!"},
      {false, 9, "A", 1, "That was close, Alexandrin!"},
      {false, "3", "A", 1, "That's Incredible, Alexandrin!"},  // numeric text reads as a number
      {false, 4, "nobody", 2, "Marvellous, !"},
      {true, 2, "A", 0, "Yo! Thats awesome, Alexandrin!"},  // tied with the leader
      {true, 2, "P1", 0, "Yo! Thats awesome, name P1!"},    // equal to entry 1's score
      {true, 2, "B", 0, "Greetings, name B!"},
  };
  for (const auto& c : cases) {
    pick = c.pick;
    auto b = settled(c.final);
    json event = {{"uidS", "B"}, {"uidR", c.receiver}};
    // A null case leaves the key out, so it covers a message without expVal.
    if (!c.exp.is_null()) event["expVal"] = c.exp;
    b->appreciationPopUP(event);
    EXPECT_EQ(bubbleOf(*b, "B"), c.bubble) << event.dump();
    b->removeSelf();
  }
}

TEST_F(Appreciations, NamesAreCutAtACharacterBoundary) {
  // 9 bytes of "Zoë" repeated: the tenth byte falls inside the fourth "ë".
  auto b = open(json{entry("P1", 0), entry("A", 0, "ZoëZoëZoëZoë"), entry("B", 0)},
                json{entry("P1", 0), entry("A", 0, "ZoëZoëZoëZoë"), entry("B", 0)});
  b->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}, {"expVal", 1}});
  // In UTF-8 each Zoë takes four bytes, so the kept part is 4 + 4 + 2 = 10 bytes, as long as
  // Alexandrin.
  EXPECT_EQ(row(*b, "B").appreciationname.lock()->text(), "ZoëZoëZo!");
}

TEST_F(Appreciations, SameSenderWaitsForTheFirstBubbleOthersShowAtOnce) {
  auto b = settled();
  b->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}, {"expVal", 2}});
  b->appreciationPopUP({{"uidS", "A"}, {"uidR", "B"}, {"expVal", 2}});
  EXPECT_NE(bubbleOf(*b, "B"), "");
  EXPECT_NE(bubbleOf(*b, "A"), "");
  const double raised = row(*b, "B").bubble.lock()->y();
  // y grows downwards, so a smaller value means the bubble stands above its row.
  EXPECT_LT(raised, row(*b, "B").group.lock()->y());

  driver.advance(1000);
  pick = 4;
  // Sent 1000 ms into B's first bubble, so it has to wait. The checks fall at 3200 ms, inside the
  // fade, and at 3800 ms, when the retry has shown it.
  b->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}, {"expVal", 1}});
  // Still the first bubble through its 3000 ms hold and into its 300 ms fade.
  driver.advance(2200);
  EXPECT_EQ(bubbleOf(*b, "B"), "Greetings, Alexandrin!");
  EXPECT_TRUE(b->bubbleOnShow("B"));
  driver.advance(600);
  EXPECT_EQ(bubbleOf(*b, "B"), "Hard luck, Alexandrin!");
}

// The bubble hangs on the sender's row, so a known receiver does not help, and X must not be noted
// as having a bubble on show.
TEST_F(Appreciations, ASenderWithoutARowShowsNothing) {
  auto b = settled();
  b->appreciationPopUP({{"uidS", "X"}, {"uidR", "A"}});
  EXPECT_FALSE(b->bubbleOnShow("X"));
}

// Each moment of the board's life: the reveal, the pulse, the count-up, before the 2000 ms step,
// a bubble on show and a retry pending. Nothing may act on the removed board afterwards.
TEST_F(Appreciations, TeardownAtAnyMomentLeavesNothingRunning) {
  for (double at : {10.0, 120.0, 1100.0, 1500.0, 2600.0, 3600.0, 5000.0}) {
    auto b = open(json{entry("P1", 10), entry("A", 20), entry("B", 5)},
                  json{entry("A", 30), entry("P1", 30), entry("B", 5)});
    driver.advance(at);
    // From 3600 ms on the rows have settled. The first message shows a bubble and the second, from
    // the same sender, leaves a retry pending.
    if (at >= 3600) {
      b->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}});
      b->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}});
    }
    std::weak_ptr<inter_scoreBoard> weak = b;
    b->removeSelf();
    b.reset();
    // The test's own pointer is reset, so the board expires only if no timer, tween or callback
    // still holds it.
    EXPECT_TRUE(weak.expired()) << at;
    EXPECT_EQ(inter_scoreBoardModule::get().live(), nullptr);
    EXPECT_FALSE(driver.findByName("inter_scoreBoard")) << at;
    // Gives any timer left behind the time to fire on the removed board.
    driver.advance(5000);
  }
  // A retry that fires while a new board is open goes to that board.
  auto first = settled();
  first->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}});
  first->appreciationPopUP({{"uidS", "B"}, {"uidR", "A"}});
  first->removeSelf();
  auto next = open(json{entry("P1", 0), entry("B", 0)}, json{entry("P1", 0), entry("B", 0)});
  driver.advance(300);
  // The new board was sent no message itself, so only the retry left from the first one can have
  // put a bubble on B's row.
  EXPECT_TRUE(next->bubbleOnShow("B"));
}

}  // namespace
