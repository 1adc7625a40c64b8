// The menu's side of the bottom-panel protocol, driven against recording panels.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <map>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "Globals.hpp"
#include "recording_panels.hpp"

namespace {

using namespace panels_test;

// Fixture for the menu's bottom buttons. Recording modules sit in a map under the keys the client
// looks up, and they log to one shared journal, so the order of calls across different panels can
// be compared as a single list.
class BottomPanels : public ::testing::Test {
 protected:
  BottomPanels() {
    driver.runtime().console().setSink([](const std::string&) {});
    modules["SHOP_CLASS"] = &shop;
    modules["FRIENDS_CLASS"] = &friends;
    modules["PARTY_UI_CLASS"] = &party;
    modules["PROFILE_CLASS"] = &profile;
    modules["CHAT_CLASS"] = &chat;
  }
  // Builds a new client::BottomPanels for each call, so nothing a test relies on is held in that
  // object between presses. The map is searched at lookup time, so erasing a key takes effect on
  // the next press, and find() gives null for a missing key instead of inserting one.
  client::BottomPanels panels() {
    return client::BottomPanels([this](const std::string& key) -> client::Module* {
      auto it = modules.find(key);
      return it == modules.end() ? nullptr : it->second;
    });
  }
  client::BottomPanels::RecentChat recent() {
    return [this](std::function<void()> open) {
      j.add("menu.recentChatFun");
      open();
    };
  }
  void press(const std::string& which) {
    auto p = panels();
    if (which == "shop") p.toggleShop(group);
    if (which == "friends") p.toggleFriends(group, recent());
    if (which == "party") p.toggleParty(group);
    if (which == "profile") p.toggleProfile(group);
  }
  // Opens a panel and lets its slide finish, then forgets the calls.
  void opened(const std::string& which) {
    // The chat is not reached by a button here: friends is pressed first and the chat is opened on
    // top of it.
    if (which == "chat") {
      press("friends");
      chat.open();
    } else if (which != "none") {
      press(which);
    }
    driver.advance(400);
    j.calls.clear();
  }

  engine::test::Driver driver;
  PanelGroup group = display::newGroup();
  // Members are built from top to bottom, so the journal must stand before the modules that are
  // handed it.
  Journal j;
  RecModule<client::ShopPanel, Shop> shop{"shop", j};
  RecModule<client::FriendsPanel, Friends> friends{"friends", j};
  RecModule<client::PartyPanel, Party> party{"party", j};
  RecModule<client::ProfilePanel, Profile> profile{"profile", j};
  ChatModule chat{j};
  std::map<std::string, client::Module*> modules;
};

using Calls = std::vector<std::string>;
const Calls kOpenShop = {"shop.create", "shop.positionOfGroup", "shop.show",
                         "shop.transitionFromBottomtoTop", "shop.createButtons"};
const Calls kOpenFriends = {"menu.recentChatFun",
                            "friends.create",
                            "friends.friends_list {\"frommain\":true}",
                            "friends.getSuggestedFriends",
                            "friends.positionOfGroup",
                            "friends.show",
                            "friends.transitionFromBottomtoTop"};
const Calls kOpenParty = {"party.create",
                          "party.addFriendsBtn",
                          "party.positionOfGroup",
                          "party.show",
                          "party.transitionFromBottomtoTop",
                          "party.loadMesages"};
const Calls kOpenProfile = {"profile.create", "profile.positionOfGroup", "profile.show",
                            "profile.transitionFromBottomtoTop", "profile.createScrollView"};

Calls join(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(BottomPanels, EachPressClosesTheOthersInItsOrderThenTogglesItsOwn) {
  struct Row {
    const char* open;
    const char* press;
    Calls expected;
  };
  const Row rows[] = {
      {"none", "shop", kOpenShop},
      {"shop", "shop", {"shop.destroy"}},
      {"shop", "friends", join({"shop.destroy"}, kOpenFriends)},
      {"friends", "friends", {"friends.destroy"}},
      {"friends", "shop", join({"friends.destroy"}, kOpenShop)},
      // The chat over the friends screen: each press closes both, in the press's own order.
      {"chat", "shop", join({"friends.destroy", "chat.destroy"}, kOpenShop)},
      {"chat", "party", join({"friends.destroy", "chat.destroy"}, kOpenParty)},
      {"chat", "profile", join({"friends.destroy", "chat.destroy"}, kOpenProfile)},
      {"chat", "friends", {"chat.destroy", "friends.destroy"}},
      {"party", "party", {"party.destroy"}},
      {"party", "profile", join({"party.destroy"}, kOpenProfile)},
      {"profile", "party", join({"profile.destroy"}, kOpenParty)},
      {"profile", "profile", {"profile.destroy"}},
      {"party", "shop", join({"party.destroy"}, kOpenShop)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.open) + " then " + row.press);
    opened(row.open);
    press(row.press);
    EXPECT_EQ(j.calls, row.expected);
    driver.advance(400);  // every slide ends: at most the pressed panel is still live
    // Double negation turns each live handle into 0 or 1 so that they can be summed; rows that
    // only close a panel end at 0.
    int live = !!shop.live + !!friends.live + !!party.live + !!profile.live + !!chat.live;
    EXPECT_LE(live, 1);
    // dropAll writes to the journal too, so the journal is cleared after it and the next row
    // starts with no panel and no calls.
    panels().dropAll();
    j.calls.clear();
  }
}

TEST_F(BottomPanels, AClosingPanelStaysLiveForItsSlideAndOpensAgainAfterIt) {
  opened("shop");
  press("shop");
  ASSERT_TRUE(shop.live);  // the 300 ms slide-out: the menu still finds it
  EXPECT_FALSE(client::toMainmenu);
  driver.advance(150);
  press("shop");  // a second destroy during the slide does nothing
  EXPECT_EQ(j.calls, (Calls{"shop.destroy", "shop.destroy"}));
  // 150 + 200 = 350 ms since the first press, past the 300 ms slide. Had the second press
  // restarted the slide, the panel would still be live here.
  driver.advance(200);
  EXPECT_FALSE(shop.live);
  j.calls.clear();
  press("shop");
  EXPECT_EQ(j.calls, kOpenShop);
  EXPECT_TRUE(client::toMainmenu);
}

TEST_F(BottomPanels, OneSlidesOutWhileTheNextSlidesIn) {
  opened("shop");
  // Keeps a shared pointer, so the group can still be asked about after the module has let go of
  // it.
  auto shopGroup = shop.live->slide().group().lock();
  press("friends");
  auto friendsGroup = friends.live->slide().group().lock();
  ASSERT_TRUE(shopGroup && friendsGroup);
  const double h = display::contentHeight();
  EXPECT_EQ(friendsGroup->y(), h);  // placed just below the screen
  driver.advance(150);
  EXPECT_GT(shopGroup->y(), 0);
  EXPECT_LT(shopGroup->y(), h);
  EXPECT_GT(friendsGroup->y(), 0);
  EXPECT_LT(friendsGroup->y(), h);
  driver.advance(200);
  EXPECT_FALSE(shopGroup->exists());
  EXPECT_FALSE(shop.live);
  EXPECT_EQ(friendsGroup->y(), 0);
}

TEST_F(BottomPanels, AnAbsentPanelLeavesItsButtonInert) {
  opened("profile");
  modules.erase("SHOP_CLASS");
  press("shop");
  // The empty journal shows that the missing target is noticed before any other panel is closed:
  // profile stays open.
  EXPECT_TRUE(j.calls.empty());
  EXPECT_TRUE(profile.live);
  EXPECT_TRUE(driver.runtime().console().contains("no shop yet"));
  // Without a chat module the others still open and close.
  modules.erase("CHAT_CLASS");
  press("party");
  EXPECT_EQ(j.calls, join({"profile.destroy"}, kOpenParty));
}

TEST_F(BottomPanels, FriendsFollowUpsOnlyWhenCreateGaveAScreen) {
  friends.refuse = true;
  press("friends");
  // The list request, the suggestions and the slide depend on the screen that create gives, so
  // none of them is logged after a refusal.
  EXPECT_EQ(j.calls, (Calls{"menu.recentChatFun", "friends.create"}));
}

TEST_F(BottomPanels, DroppingWithTheMenuFreesEveryPanelAndBothFlags) {
  opened("chat");
  press("shop");  // friends sliding out, shop sliding in
  // The shop press closed the chat; opening it again gives dropAll three panels in different
  // states to free at once.
  chat.open();
  j.calls.clear();
  panels().dropAll();
  EXPECT_EQ(j.calls, (Calls{"chat.dropWithMenu", "friends.dropWithMenu", "shop.dropWithMenu"}));
  EXPECT_FALSE(client::toMainmenu);
  EXPECT_FALSE(client::tofriendClass);
  EXPECT_FALSE(shop.live || friends.live || chat.live);
  j.calls.clear();
  // A press straight after the drop opens the shop in full, so no leftover state makes it count as
  // a close.
  press("shop");
  EXPECT_EQ(j.calls, kOpenShop);
}

}  // namespace
