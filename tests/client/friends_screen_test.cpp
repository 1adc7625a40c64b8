// The friends screen: list order and search, the debounced rebuild, accept and decline, the
// search box, the suggestion strip, unread badges and invites.
#include "social_fixture.hpp"

namespace {

using client::friendsClass;
using social_test::json;
using social_test::rec;
using social_test::SocialTest;

// Reduces built entries to their user ids, in order, and marks a request with a star, so one list
// of strings checks both the order and the kind of each row. An entry must carry both keys,
// because the const operator[] of nlohmann does not add a missing one.
std::vector<std::string> uids(const json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    out.push_back(e["uid"].get<std::string>() + (e["friend_req"] == true ? "*" : ""));
  return out;
}

// Requests lead the list, then come the friends named in the recent list, then the other friends
// in stored order. A search drops the outer blanks and looks for the rest anywhere in the name,
// ignoring case: "  ab" finds Abby and Crab but not "A b", where a blank parts the letters. The
// bracket and the percent sign are matched as plain characters, not as a pattern.
TEST(FriendsEntries, OrderAndSearchTable) {
  auto r = social_test::rec;
  const json store = {
      {"pending", {r("A", "Al"), r("B", "Bo")}},
      {"friends",
       {r("C", "Abby"), r("D", "Crab"), r("E", "A b"), r("F", "(x%"), json{{"uid", "G"}}}}};
  // E comes before C here, which lifts both above D in the expected rows and reverses their stored
  // order. X is no stored friend and must leave no row.
  const json recent = {"E", "X", "C"};
  struct Row {
    // No search and a search of blanks differ: the first gives requests and recent order, the
    // second gives the friends in stored order.
    std::optional<std::string> search;
    std::vector<std::string> rows;
  } rows[] = {
      {std::nullopt, {"A*", "B*", "E", "C", "D", "F", "G"}},
      {"  ab", {"C", "D"}},
      {"zz", {"A*", "B*", "E", "C", "D", "F", "G"}},  // no match: the full list
      {"   ", {"C", "D", "E", "F", "G"}},             // blanks only: every friend, no request
      {"(", {"F"}},
      {"%", {"F"}},
      {"G", {"A*", "B*", "E", "C", "D", "F", "G"}},  // a nameless friend never matches text
  };
  for (const auto& row : rows)
    EXPECT_EQ(uids(friendsClass::buildEntries(store, recent, row.search)), row.rows)
        << row.search.value_or("(none)");
}

TEST(FriendsEntries, StripLeavesOutFriendsAndEntriesWithoutUid) {
  const json store = {{"friends", {{{"uid", "F"}}}}, {"pending", {{{"uid", "P"}}}}};
  // F goes because it is a stored friend, and the third entry goes because it has no uid. P stays
  // although its request is pending, and the order of the input is kept.
  const json got = friendsClass::stripEntries(
      json{{{"uid", "F"}}, {{"uid", "P"}}, {{"name", "x"}}, {{"uid", "Q"}}}, store);
  EXPECT_EQ(got, json({{{"uid", "P"}}, {{"uid", "Q"}}}));
}

// The first call asks for a search and the second, 10 ms later, for none. A single rebuild must
// follow, with the second call's arguments, so Dan and Eve are listed although neither matches
// "abb".
TEST_F(SocialTest, DebouncedRebuildUsesTheLastCallAndReadsTheStoreLate) {
  store["friends"] = {rec("C", "Abby"), rec("D", "Dan")};
  auto f = open();
  const int before = f->rebuilds();
  f->friends_list(json{{"searchText", "abb"}});
  driver.advance(10);
  f->friends_list();
  store["friends"].push_back(rec("E", "Eve"));  // stored after the call, shown by the rebuild
  // At 50 ms after the first call and 40 ms after the second, both waits of 30 ms would have run
  // out. A call that did not cancel the earlier one would therefore show up as a second rebuild.
  driver.advance(40);
  EXPECT_EQ(f->rebuilds(), before + 1);
  EXPECT_EQ(f->rowOrder(), (std::vector<std::string>{"C", "D", "E"}));
  EXPECT_EQ(f->row("C")->name.lock()->text(), "Abby");
  // A friend without a name shows the user id; one in a party shows no invite button.
  store["friends"] = {json{{"uid", "G1"}}, json{{"uid", "H"}, {"isInParty", true}}};
  f->friends_list();
  driver.advance(40);
  EXPECT_EQ(f->row("G1")->name.lock()->text(), "G1");
  EXPECT_FALSE(f->row("H")->invite.lock()->isVisible());
  EXPECT_TRUE(f->row("G1")->invite.lock()->isVisible());
}

// Each row taps accept, answers the request by hand and then lets the rebuild run. The three
// replies show that a record is stored if it has a uid and no error: the last one names A and is
// still refused.
TEST_F(SocialTest, AcceptRepliesTable) {
  struct Row {
    const char* name;
    json reply;
    bool stored;
  } rows[] = {
      {"the new friend's record", rec("A", "Al"), true},
      {"no uid", json::object(), false},
      {"an error", json{{"uid", "A"}, {"error", "x"}}, false},
  };
  for (const auto& row : rows) {
    store = {{"friends", json::array()}, {"pending", {rec("A", "Al")}}};
    sent.clear();
    // The first pass opens the screen and later passes reuse the live instance. Its rows still
    // show the previous store at that point, so the list has to be rebuilt before A's buttons are
    // looked up.
    auto f = friendsClass::getInstace() ? friendsClass::getInstace() : open();
    f->friends_list();
    driver.advance(40);
    ASSERT_TRUE(tapButton(f->row("A")->accept.lock())) << row.name;
    EXPECT_EQ(spinners, 1) << row.name;
    // The loop clears the sent requests but not the record of presses, so this asks for more than
    // zero and not for an exact number.
    EXPECT_EQ(pressed("mainmenuScene_friends_acceptFriendBtn") > 0, true);
    auto req = sentTo("connector.friendsHandler.checkFriendListAndAccept");
    ASSERT_EQ(req.size(), 1u) << row.name;
    EXPECT_EQ(req[0].body, json({{"f_UID", "A"}}));
    // Nothing is answered until the test does it, which is what allows the spinner to be checked
    // while the request is still open.
    req[0].reply(row.reply);
    driver.advance(40);
    EXPECT_EQ(spinners, 0) << row.name;
    // The "af" relay goes out only for an accepted request.
    auto af = sentTo("msgDifferentiator");
    EXPECT_EQ(af.size(), row.stored ? 1u : 0u) << row.name;
    if (row.stored) {
      EXPECT_EQ(af[0].body, json({{"msgType", "af"},
                                  {"msg", "AcceptRequest"},
                                  {"fromUserName", "meName"},
                                  {"friendUid", "A"}}));
      // The record has moved from one list to the other: leaving it in pending would show A twice
      // after the rebuild.
      EXPECT_EQ(store["friends"].size(), 1u);
      EXPECT_TRUE(store["pending"].empty());
      EXPECT_EQ(f->rowOrder(), std::vector<std::string>{"A"});
      // The row was built anew as a friend's row, which has no accept button, so the handle is
      // empty rather than pointing to a hidden button.
      EXPECT_FALSE(f->row("A")->accept.exists());
    } else {
      EXPECT_TRUE(store["friends"].empty()) << row.name;
      ASSERT_TRUE(f->row("A")) << row.name;
      EXPECT_TRUE(f->row("A")->accept.lock()->isVisible()) << row.name;  // the row is back
    }
  }
}

TEST_F(SocialTest, AcceptingAStoredFriendSendsNothingAndGivesTheButtonBack) {
  // The same user is in both lists, as when the friendship was stored but the request was left
  // behind.
  store = {{"friends", {rec("A", "Al")}}, {"pending", {rec("A", "Al")}}};
  auto f = open();
  // The button is held from before the tap, so the later check is about this very button and not
  // one from a rebuilt row.
  auto accept = f->row("A")->accept.lock();
  ASSERT_TRUE(tapButton(accept));
  EXPECT_TRUE(sentTo("connector.friendsHandler.checkFriendListAndAccept").empty());
  EXPECT_EQ(spinners, 0);
  EXPECT_TRUE(accept->isVisible());
  EXPECT_EQ(store["pending"].size(), 1u);  // the stale request can still be declined
}

// The level counts the attempt and not the stored friend. The empty reply is the one that stores
// nothing in the replies table, yet it moves the counter by one.
TEST_F(SocialTest, AcceptCountsTowardsAFriendsLevel) {
  store = {{"friends", json::array()}, {"pending", {rec("A", "Al")}}};
  level = 17;
  levelMap = true;
  auto f = open();
  tapButton(f->row("A")->accept.lock());
  sentTo("connector.friendsHandler.checkFriendListAndAccept")[0].reply(json::object());
  EXPECT_EQ(levelUpdates, 1);  // even when the reply stored nothing
}

// A reply that names the user in f_UID removes the request, so B is left. An empty reply removes
// nothing, and the rebuild shows A and B again.
TEST_F(SocialTest, DeclineRepliesTable) {
  for (const json& reply : {json{{"f_UID", "A"}}, json::object()}) {
    store = {{"friends", json::array()}, {"pending", {rec("A", "Al"), rec("B", "Bo")}}};
    sent.clear();
    auto f = friendsClass::getInstace() ? friendsClass::getInstace() : open();
    f->friends_list();
    driver.advance(40);
    ASSERT_TRUE(tapButton(f->row("A")->decline.lock()));
    // The button is hidden by the tap itself, before any reply, so the same request cannot be
    // tapped twice.
    EXPECT_FALSE(f->row("A")->decline.lock()->isVisible());
    auto req = sentTo("connector.friendsHandler.removeFriendReq");
    ASSERT_EQ(req.size(), 1u);
    req[0].reply(reply);
    driver.advance(40);
    EXPECT_EQ(spinners, 0);
    // Declining is silent: the relay that tells the other player about an accepted request has no
    // counterpart here.
    EXPECT_TRUE(sentTo("msgDifferentiator").empty());
    EXPECT_EQ(f->rowOrder(), reply.contains("f_UID") ? std::vector<std::string>{"B"}
                                                     : std::vector<std::string>({"A", "B"}));
  }
}

// The accept request is still open when the screen closes. Its reply must reach the store, so that
// the friend is there next time, without relying on a live screen.
TEST_F(SocialTest, RepliesAfterTheScreenClosedStoreButDrawNothing) {
  store = {{"friends", json::array()}, {"pending", {rec("A", "Al")}}};
  auto f = open();
  tapButton(f->row("A")->accept.lock());
  f->destroy();
  // Closing slides the screen out first, and 400 ms is enough for the instance to be gone before
  // the reply arrives.
  driver.advance(400);
  EXPECT_EQ(friendsClass::getInstace(), nullptr);
  sentTo("connector.friendsHandler.checkFriendListAndAccept")[0].reply(rec("A", "Al"));
  // This is longer than the 30 ms rebuild wait, so a rebuild started by the late reply would run
  // inside the test.
  driver.advance(40);
  EXPECT_EQ(store["friends"].size(), 1u);
  EXPECT_FALSE(client::toMainmenu);
}

// With the parent group gone there is nothing to slide, so the instance has to end within the call
// to destroy, with no time advanced. If it waited for the slide, the menu could not open the
// screen again.
TEST_F(SocialTest, DestroyEndsTheInstanceEvenWhenTheMenuGroupWentFirst) {
  auto f = open();
  EXPECT_TRUE(client::toMainmenu);
  root->removeSelf();
  driver.step();
  f->destroy();
  EXPECT_EQ(friendsClass::getInstace(), nullptr);
  EXPECT_FALSE(client::toMainmenu);
  // The old root was removed, so a new group is needed as the parent.
  root = engine::display::newGroup();
  EXPECT_TRUE(friendsClass::create(root));  // the menu can open it again
}

TEST_F(SocialTest, SecondDestroyDuringTheSlideDoesNothing) {
  auto f = open();
  f->destroy();
  f->destroy();
  // The two checks lie on either side of the end of the slide: at 200 ms the instance is still
  // live, at 400 ms it is gone and its group is empty.
  driver.advance(200);
  EXPECT_EQ(friendsClass::getInstace(), f);  // still live while it slides out
  driver.advance(200);
  EXPECT_EQ(friendsClass::getInstace(), nullptr);
  EXPECT_FALSE(f->group());
}

// Two separate paths start from the same edits: a request to the server, sent at once with the
// fourth letter, and a filter of the local list, which waits for a pause in typing.
TEST_F(SocialTest, SearchTypingSequence) {
  store["friends"] = {rec("C", "Abcd"), rec("D", "Dan")};
  auto f = open();
  auto field = f->searchField();
  ASSERT_TRUE(field);  // made when the slide ended
  ASSERT_TRUE(f->placeholder()->isVisible());
  field->focus();
  EXPECT_FALSE(f->placeholder()->isVisible());
  // The count is taken here so that the rebuilds made while opening do not matter.
  const int before = f->rebuilds();
  for (const char* letter : {"a", "b", "c", "d"}) {
    field->type(letter);
    // The edits fall at 0, 100, 200 and 300 ms, each within the 500 ms wait of the one before.
    // Every edit must restart that wait, or more than one rebuild would follow.
    driver.advance(100);
  }
  auto searches = sentTo("searchFriends");
  ASSERT_EQ(searches.size(), 1u);  // only the fourth edit goes to the server
  EXPECT_EQ(searches[0].body, json({{"searchText", "abcd"}}));
  EXPECT_EQ(spinners, 1);
  EXPECT_EQ(f->rebuilds(), before);
  driver.advance(500);  // 500 ms after the last edit, plus the rebuild's 30 ms
  EXPECT_EQ(f->rebuilds(), before + 1);
  EXPECT_EQ(f->rowOrder(), std::vector<std::string>{"C"});
  // The server's results carry the name in nametoview, unlike the suggestions, which use name. The
  // nine letters are cut to six for the card.
  searches[0].reply(json{{{"uid", "Z"}, {"nametoview", "Abcdefghi"}, {"currentAvatar", "a3"}}});
  EXPECT_EQ(spinners, 0);
  ASSERT_EQ(f->cards().size(), 1u);
  EXPECT_EQ(f->cards()[0].name.lock()->text(), "Abcdef");

  // 17 bytes and more change nothing.
  sent.clear();
  field->paste("abcdefghijklmnopq");
  // The time covers the 500 ms wait and the 30 ms rebuild, so a filter started by the long text
  // would have changed the rows by now.
  driver.advance(600);
  EXPECT_TRUE(sentTo("searchFriends").empty());
  EXPECT_EQ(f->rowOrder(), std::vector<std::string>{"C"});
  // Emptying the field shows the placeholder; the clear button rebuilds and asks again.
  field->paste("");
  EXPECT_TRUE(f->placeholder()->isVisible());
  ASSERT_TRUE(tapButton(f->clearSearchButton()));
  EXPECT_EQ(pressed("mainmenuScene_friends_closesearch"), 1u);
  EXPECT_EQ(sentTo("suggestedFriends").size(), 1u);
  driver.advance(40);
  EXPECT_EQ(f->rowOrder(), (std::vector<std::string>{"C", "D"}));
}

TEST_F(SocialTest, EndOfEditingFiltersAtOnce) {
  store["friends"] = {rec("C", "Abcd"), rec("D", "Dan")};
  auto f = open();
  f->searchField()->paste("da");
  // Submitting replaces the typing wait, so the 40 ms that follow need to cover just the rebuild.
  // The text "da" finds Dan in spite of the capital.
  f->searchField()->submit();
  driver.advance(40);  // no 500 ms wait
  EXPECT_EQ(f->rowOrder(), std::vector<std::string>{"D"});
}

TEST_F(SocialTest, StripFillTable) {
  auto f = open();
  // The store is filled after the screen has opened, so the strip has to read it anew with each
  // result.
  store = {{"friends", {rec("F", "Fr")}}, {"pending", {rec("P", "Pen")}}};
  json five = json::array();
  for (const char* u : {"S1", "S2", "S3", "S4", "S5"})
    five.push_back({{"uid", u}, {"name", std::string("name") + u}, {"currentAvatar", "a1"}});
  struct Row {
    const char* what;
    json entries;
    std::vector<std::string> cards;
  } rows[] = {
      {"five suggestions, four fit", five, {"S1", "S2", "S3", "S4"}},
      {"a stored friend is left out, a pending request stays",
       json{{{"uid", "F"}, {"name", "f"}, {"currentAvatar", "a1"}},
            {{"uid", "P"}, {"name", "p"}, {"currentAvatar", "a1"}}},
       {"P"}},
      {"entries lacking a field are skipped",
       json{{{"uid", "X"}, {"name", "x"}},
            {{"uid", "Y"}, {"currentAvatar", "a1"}},
            {{"uid", "Z"}, {"name", "z"}, {"currentAvatar", "a26"}}},
       {"Z"}},
  };
  for (const auto& row : rows) {
    // Each result replaces the cards of the one before, which is why the rows can share one
    // screen. In the last row X lacks an avatar and Y lacks a name, so Z alone gets a card.
    f->search_result(row.entries);
    std::vector<std::string> got;
    for (const auto& c : f->cards())
      got.push_back(c.uid);
    EXPECT_EQ(got, row.cards) << row.what;
  }
  // Names are cut to 6 bytes at a character boundary.
  f->search_result(
      json{{{"uid", "M"}, {"name", "ab\xC3\xA9\xC3\xA9xyz"}, {"currentAvatar", "a1"}}});
  // Two letters and two accented characters of two bytes each make exactly 6 bytes, so both
  // accents stay.
  EXPECT_EQ(f->cards()[0].name.lock()->text(), "ab\xC3\xA9\xC3\xA9");
  f->search_result(json{{{"uid", "M"}, {"name", "abcd\xC3\xA9xyz"}, {"currentAvatar", "a1"}}});
  EXPECT_EQ(f->cards()[0].name.lock()->text(), "abcd\xC3\xA9");
  f->search_result(json{{{"uid", "M"}, {"name", "abcde\xC3\xA9"}, {"currentAvatar", "a1"}}});
  // Five letters leave one byte, and the accented character needs two. It is dropped whole, as
  // half of it would be invalid UTF-8.
  EXPECT_EQ(f->cards()[0].name.lock()->text(), "abcde");
  f->search_result(json::array());
  EXPECT_EQ(f->stripNotice()->text(), "   No  suggestions  \n Check  back  later");
}

// The user id is set before opening because the screen decides while it opens whether to ask for
// suggestions.
TEST_F(SocialTest, GuestSeesTheLoginPanelAndPrompt) {
  me = "G5";
  auto f = open();
  EXPECT_TRUE(sentTo("suggestedFriends").empty());
  EXPECT_EQ(f->stripNotice()->text(), "   No  suggestions  \n Please  login");
  auto tab = driver.findByName("searchtab");
  ASSERT_TRUE(tab);
  driver.tap(*tab);
  driver.step();
  EXPECT_EQ(logins, std::vector<std::string>{"YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS"});
  EXPECT_TRUE(driver.findText("Climb your way up the leaderboard"));
  // This is the text that does reach the server in the typing test, so its absence here is due to
  // the guest and not to its length.
  f->searchField()->paste("abcd");
  EXPECT_TRUE(sentTo("searchFriends").empty());
}

// The add button gives way to the sent mark at the tap, without waiting for the server. The
// spinner and the disabled clear button last until the request ends, here through the fallback.
TEST_F(SocialTest, FriendRequestFromACard) {
  auto f = open();
  f->search_result(json{{{"uid", "S1"}, {"name", "Sam"}, {"currentAvatar", "a1"}}});
  auto card = f->cards()[0];
  ASSERT_TRUE(tapButton(card.add.lock()));
  EXPECT_FALSE(card.add.lock()->isVisible());
  EXPECT_TRUE(card.sent.lock()->isVisible());
  EXPECT_EQ(spinners, 1);
  auto fr = sentTo("msgDifferentiator");
  ASSERT_EQ(fr.size(), 1u);
  EXPECT_EQ(fr[0].body, json({{"msgType", "fr"},
                              {"msg", "Request"},
                              {"fromUserName", "meName"},
                              {"friendUid", "S1"}}));
  // The clear button is disabled meanwhile.
  tapButton(f->clearSearchButton());
  EXPECT_EQ(pressed("mainmenuScene_friends_closesearch"), 0u);
  // No reply: the fallback ends it after 9000 ms.
  driver.advance(8700);
  EXPECT_EQ(spinners, 1);
  driver.advance(400);
  EXPECT_EQ(spinners, 0);
  tapButton(f->clearSearchButton());
  EXPECT_EQ(pressed("mainmenuScene_friends_closesearch"), 1u);
}

// With the level map on, a reply counts for the level at once and ends the request about a second
// later, long before the fallback would.
TEST_F(SocialTest, FriendRequestReplyWithTheLevelMapEndsAfterASecond) {
  levelMap = true;
  auto f = open();
  f->search_result(json{{{"uid", "S1"}, {"name", "Sam"}, {"currentAvatar", "a1"}},
                        {{"uid", "S2"}, {"name", "Sue"}, {"currentAvatar", "a1"}}});
  tapButton(f->cards()[0].add.lock());
  sentTo("msgDifferentiator")[0].reply(json{{"sent", true}});
  EXPECT_EQ(levelUpdates, 1);
  driver.advance(1100);
  EXPECT_EQ(spinners, 0);
  // The first request's fallback never removes the indicator of a later one.
  tapButton(f->cards()[1].add.lock());
  // This request starts 1100 ms after the first, so its own fallback is due at 10100 ms. At 9000
  // ms the spinner can be lost only to the first request's timer.
  EXPECT_EQ(spinners, 1);
  driver.advance(7900);  // 9000 ms after the first tap
  EXPECT_EQ(spinners, 1);
}

TEST_F(SocialTest, UnreadBadgesAndOpeningAChat) {
  store["friends"] = {rec("C", "Cy"), rec("D", "Di")};
  // C has three unread messages and D has a record with a count of zero, which must hide the badge
  // just as having nothing unread does.
  chatCount = {{"C", {{"count", 3}}}, {"D", {{"count", 0}}}};
  auto f = open();
  auto row = f->row("C");
  EXPECT_TRUE(row->badge.lock()->isVisible());
  EXPECT_EQ(row->badgeText.lock()->text(), "3");
  EXPECT_FALSE(f->row("D")->badge.lock()->isVisible());
  driver.tap(*row->base.lock());
  driver.step();
  // Opening the chat resets the stored count as well as the badge, otherwise the next rebuild
  // would bring the badge back.
  EXPECT_EQ(chatCount["C"]["count"], 0);
  EXPECT_FALSE(row->badge.lock()->isVisible());
  ASSERT_TRUE(f->chat());
  EXPECT_TRUE(client::tofriendClass);
  EXPECT_EQ(sounds.back(), "ALL_BUTTON");
  driver.advance(400);
  EXPECT_FALSE(f->friendGroup()->isVisible());  // the list left to the right
  EXPECT_DOUBLE_EQ(f->chat()->group()->x(), 0);
}

TEST_F(SocialTest, InviteFromARow) {
  store["friends"] = {rec("C", "Cy")};
  auto f = open();
  ASSERT_TRUE(tapButton(f->row("C")->invite.lock()));
  // The key here is f_uid in small letters, while accepting a request sends f_UID.
  EXPECT_EQ(invites, std::vector<json>{json({{"f_uid", "C"}})});
  EXPECT_TRUE(f->row("C")->tick.lock()->isVisible());
  // With no lives left: the tick, the out-of-lives dialog, no invite.
  details = {{"life", json{{"count", 0}}.dump()}};
  // The rebuild makes a fresh row with its invite button back and no tick from the previous
  // invite, so the tick checked below belongs to the new tap.
  f->friends_list();
  driver.advance(40);
  tapButton(f->row("C")->invite.lock());
  EXPECT_EQ(popups, std::vector<std::string>{"outOfLifes"});
  EXPECT_EQ(invites.size(), 1u);
  EXPECT_TRUE(f->row("C")->tick.lock()->isVisible());
  // Without a lives record nothing happens beyond the tick.
  details = json::object();
  f->friends_list();
  driver.advance(40);
  tapButton(f->row("C")->invite.lock());
  // The dialog from the step before is still the only one.
  EXPECT_EQ(popups.size(), 1u);
}

}  // namespace
