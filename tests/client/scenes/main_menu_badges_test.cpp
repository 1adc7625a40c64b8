// The menu's badges, coin count, gain bubbles and the order of recent chat partners.
#include "main_menu_fixture.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace menu_test {
namespace {

// The tests set the profile's counters or the party's members, ask the menu to redraw, and read
// the result from the badge's own text. Several menu calls also write back to the profile, so the
// counters are checked along with what is shown.
class MenuBadges : public MainMenuTest {
 protected:
  // The number or text a badge shows; empty when there is none.
  std::string badgeText(const std::string& which) {
    auto b = menu->badge(which);
    if (!b || !b->exists()) return "";
    for (const auto& c : b->children()) {
      if (auto t = std::dynamic_pointer_cast<display::Text>(c)) return t->text();
    }
    // A badge without a text child gives a question mark, so it cannot pass for a missing badge.
    return "?";
  }
  // Replaces the whole friends store: no friends and n requests. In this class the name hides the
  // fixture's pending that takes a route.
  void pending(int n) {
    json store = {{"friends", json::array()}, {"pending", json::array()}};
    for (int i = 0; i < n; ++i)
      store["pending"].push_back({{"uid", "P" + std::to_string(i)}});
    profile().setfriends(store);
  }
};

TEST_F(MenuBadges, FriendsBadgeCountsRequestsAndUnreadChat) {
  reachMenu();
  EXPECT_EQ(badgeText("friends"), "");
  pending(2);
  for (int i = 0; i < 3; ++i)
    profile().setChatCountForMain(true);
  // 2 requests + 3 unread messages = 5.
  menu->friendsCount();
  EXPECT_EQ(badgeText("friends"), "5");
  // A request push raises the stored count, the next redraw counts the pending list again.
  profile().setFriendCount(true);
  EXPECT_EQ(profile().getFriendCount(), 3);
  menu->friendsCount();
  EXPECT_EQ(profile().getFriendCount(), 2);
  EXPECT_EQ(badgeText("friends"), "5");
  // Removing the badge resets the request count, not the chat count.
  menu->destroyFrndsChatCoount();
  EXPECT_EQ(badgeText("friends"), "");
  EXPECT_EQ(profile().getFriendCount(), 0);
  EXPECT_EQ(profile().getChatCountForMain(), 3);
  // Nothing to show: no badge.
  pending(0);
  // Passing true adds one and false sets the count back to 0; with no requests left either, the
  // total is 0.
  profile().setChatCountForMain(false);
  menu->friendsCount();
  EXPECT_FALSE(menu->badge("friends"));
}

TEST_F(MenuBadges, PartyBadge) {
  struct Row {
    const char* what;
    int members;  // user ids the party lists, the player's own included
    int chat;     // unread party messages
    std::string shown, afterPress;
    int chatAfterPress;
  };
  // Company adds 1 however many members there are: three members and 2 messages show 1 + 2 = 3,
  // not 4. With company, a press brings the badge down to 1 and keeps the unread count; alone, it
  // removes the badge and zeroes the count.
  const Row rows[] = {
      {"with one other member", 2, 0, "1", "1", 0},
      {"with others and unread chat", 3, 2, "3", "1", 2},
      {"alone with unread chat", 1, 2, "2", "", 0},
      {"alone, nothing to show", 1, 0, "", "", 0},
  };
  reachMenu();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The party state must already exist here, since live is used without a call to new_.
    party->live->members.clear();
    for (int i = 0; i < r.members; ++i)
      party->live->members.push_back("P" + std::to_string(i));
    // Zeroed first, because the second row leaves 2 unread messages behind.
    profile().setPartyChatCount(false);
    for (int i = 0; i < r.chat; ++i)
      profile().setPartyChatCount(true);
    menu->partyCount();
    EXPECT_EQ(badgeText("party"), r.shown);
    ASSERT_TRUE(press("partyBtn"));
    EXPECT_EQ(badgeText("party"), r.afterPress);
    EXPECT_EQ(profile().getPartyChatCount(), r.chatAfterPress);
    // Gives the controls time to come back, or the closing press might not register.
    driver.advance(400);
    ASSERT_TRUE(press("partyBtn"));  // closing runs it too
    driver.advance(400);
  }
  // No badge shown: the count stays.
  party->live->members.clear();
  profile().setPartyChatCount(true);
  menu->destroyPartyCount();
  // Removing the badge resets the count only if there was a badge to remove.
  EXPECT_EQ(profile().getPartyChatCount(), 1);
}

TEST_F(MenuBadges, ProfileNewBadgeAndTheTeardownsCounters) {
  reachMenu();
  menu->profileNewCount();
  menu->profileNewCount();
  EXPECT_EQ(badgeText("profile"), "NEW");
  int badges = 0;
  for (const auto& c : menu->getGroup()->children())
    badges += c->name() == "profileBadge";
  // The second call must not stack another badge on the first.
  EXPECT_EQ(badges, 1);
  ASSERT_TRUE(press("profile"));
  EXPECT_EQ(badgeText("profile"), "");
  // The teardown removes the badges, resetting the counters behind the ones it removed.
  pending(1);
  menu->friendsCount();
  profile().setPartyChatCount(true);
  menu->partyCount();
  menu->remove();
  // Both counters stood at 1 with a badge up, so these zeros come from the teardown.
  EXPECT_EQ(profile().getFriendCount(), 0);
  EXPECT_EQ(profile().getPartyChatCount(), 0);
}

TEST_F(MenuBadges, CoinCountSize) {
  reachMenu();
  // The order matters: six digits shrink the text to 40, and the five digits that follow must not
  // enlarge it again.
  for (auto [coins, size] : {std::pair{123456, 40}, std::pair{12345, 40}}) {
    profile().setCoinsCount(coins);
    menu->updateCoinsCount();
    EXPECT_EQ(menu->coinText()->text(), std::to_string(coins));
    EXPECT_EQ(menu->coinText()->fontSize(), size);  // back to 50 only with a new top bar
  }
  freshMenu();
  // The profile still holds 12345, so five digits do fit at 50 when the top bar is new.
  EXPECT_EQ(menu->coinText()->fontSize(), 50);
}

TEST_F(MenuBadges, GainBubblesShowAndGo) {
  reachMenu();
  auto invite = menu->control("inviteBtn")->group();
  auto board = menu->control("globalLeaderBoard")->group();
  // Taken before the bubbles appear, as both controls move down to make room and must return
  // exactly here.
  const double inviteY = invite->y(), boardY = board->y();
  menu->_showAddedTrophiesAndCoins(
      {{"oldtrophy", 10}, {"newtrophy", 130}, {"oldCoins", 100}, {"newCoins", 105}});
  driver.advance(1000);
  std::vector<std::string> texts;
  for (const auto& t : driver.texts()) {
    if (t->name() == "gainPlus" || t->name() == "gainValue") {
      EXPECT_TRUE(t->isVisible());
      texts.push_back(t->text());
    }
  }
  // Trophies gain 130 - 10 = 120 and coins 105 - 100 = 5. Comparing the whole list also fixes the
  // order and the space after the first plus sign.
  EXPECT_EQ(texts, (std::vector<std::string>{"+ ", "120", "+", "5"}));
  EXPECT_GT(invite->y(), inviteY);
  EXPECT_GT(board->y(), boardY);
  driver.advance(5500);
  EXPECT_FALSE(driver.findByName("gainValue"));
  EXPECT_DOUBLE_EQ(invite->y(), inviteY);
  EXPECT_DOUBLE_EQ(board->y(), boardY);
  // No gain, no bubble; the menu built from a game shows them 5000 ms after it was built.
  menu->_showAddedTrophiesAndCoins({{"oldtrophy", 10}, {"newtrophy", 10}});
  EXPECT_FALSE(driver.findText("+"));
}

TEST_F(MenuBadges, RecentChatOrder) {
  struct Row {
    json recent, friends, counts, params;
    json after;
    bool calledBack;
  };
  auto f = [](std::initializer_list<const char*> ids) {
    json out = json::array();
    for (auto id : ids)
      out.push_back({{"uid", id}});
    return out;
  };
  // With a fuid, that friend moves to the front or is added, and the callback is not run. Without
  // one, friends with unread messages are listed by falling count: C with 2 comes before A with 1,
  // and B, with no count, is left out. A count of 0 adds nobody, so the last row keeps its list.
  const Row rows[] = {
      {json::array({"A", "B", "C"}),
       f({}),
       json::object(),
       {{"fuid", "C"}},
       json::array({"C", "A", "B"}),
       false},
      {json::array({"C", "A", "B"}),
       f({}),
       json::object(),
       {{"fuid", "C"}},
       json::array({"C", "A", "B"}),
       false},
      {json::array(), f({}), json::object(), {{"fuid", "D"}}, json::array({"D"}), false},
      {json::array(),
       f({"A", "B", "C"}),
       {{"A", {{"count", 1}}}, {"C", {{"count", 2}}}},
       json::object(),
       json::array({"C", "A"}),
       true},
      {json::array({"B"}),
       f({"A", "B"}),
       {{"A", {{"count", 0}}}},
       json::object(),
       json::array({"B"}),
       true},
  };
  reachMenu();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.params.dump() + " over " + r.recent.dump());
    profile().setRecentFriendList(r.recent);
    profile().setfriends({{"friends", r.friends}});
    profile().setChatCount(r.counts);
    bool called = false;
    // The callback must run before recentChatFun returns: it is checked on the next lines and
    // refers to a local of this iteration.
    menu->recentChatFun(r.params, [&] { called = true; });
    EXPECT_EQ(profile().getRecentFriendList(), r.after);
    EXPECT_EQ(called, r.calledBack);
  }
}

TEST_F(MenuBadges, FriendsButtonOrdersRecentChatsBeforeTheScreenOpens) {
  reachMenu();
  profile().setfriends({{"friends", json::array({{{"uid", "A"}}, {{"uid", "B"}}})}});
  profile().setChatCount({{"B", {{"count", 1}}}});
  // Drops earlier entries, so that the first one read below comes from this press.
  j.calls.clear();
  ASSERT_TRUE(press("friendsBtn"));
  // A has no unread count and is left out.
  EXPECT_EQ(profile().getRecentFriendList(), json::array({"B"}));
  ASSERT_FALSE(j.calls.empty());
  EXPECT_EQ(j.calls[0], "friends.create");
}

}  // namespace
}  // namespace menu_test
