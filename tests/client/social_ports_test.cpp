// The social screens' neighbours as the app wires them: one host per run, and safe answers while
// none of the neighbouring modules is in the run.
#include <gtest/gtest.h>

#include <testing/Driver.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/class/AppDataHandlerPort.hpp"
#include "scripts/class/AppUnlocksPort.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/network/AppServerPort.hpp"

namespace {

using nlohmann::json;

struct CountingAnalytics : client::NullAnalyticsPort {
  int presses = 0;
  void buttonPress(const std::string&, const json&) override { ++presses; }
};

// A headless run with its configuration and nothing registered.
struct QuietRun : engine::test::Driver {
  QuietRun() {
    runtime().console().setSink([](const std::string&) {});
    runtime().service<client::AppState>().makeConfig();
  }
};

// A host installed in one run is gone in the next, which starts from the app's wiring.
TEST(SocialHost, EachRunStartsWithTheAppWiring) {
  auto counting = std::make_shared<CountingAnalytics>();
  {
    QuietRun first;
    client::SocialHost h;
    h.analytics = counting;
    client::setSocialHost(h);
    client::socialHost().analytics->buttonPress("x", nullptr);
    EXPECT_EQ(counting->presses, 1);
  }
  QuietRun second;
  const auto& h = client::socialHost();
  EXPECT_NE(h.analytics, counting);
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppAnalyticsPort>(h.analytics));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppServerPort>(h.server));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppDataHandlerPort>(h.data));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppProfilePort>(h.profile));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppUnlocksPort>(h.unlocks));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppDialogPort>(h.dialogs));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppSocialScreens>(h.screens));
  EXPECT_TRUE(std::dynamic_pointer_cast<client::AppSpinnerPort>(h.spinner));
  client::socialHost().analytics->buttonPress("y", nullptr);
  EXPECT_EQ(counting->presses, 1);
}

// Without the link, the store, the catalogues, the menu or any dialog in the run, every call
// answers its safe default and sends or opens nothing.
TEST(SocialHost, AppWiringWithNoNeighboursAnswersTheDefaults) {
  QuietRun run;
  const auto h = client::defaultSocialHost();
  int replies = 0;
  auto reply = [&](const json&) { ++replies; };
  h.server->request("connector.friendsHandler.removeFriendReq", json::object(), reply);
  h.data->msgDifferentiator(json{{"msgType", "fr"}}, reply);
  h.data->partyMessage(json{{"msgType", "pm"}});
  h.data->searchFriends(json{{"searchText", "ab"}}, reply);
  h.data->suggestedFriends(json::object(), reply);
  h.analytics->buttonPress("mainmenu_party_exit", nullptr);

  EXPECT_EQ(h.profile->getUserID(), std::nullopt);
  EXPECT_EQ(h.profile->getfriends(), json::object());
  EXPECT_EQ(h.profile->getRecentFriendList(), json::array());
  EXPECT_FALSE(h.profile->getRemoveAdd());
  EXPECT_EQ(h.profile->getProfileURL(), std::nullopt);
  EXPECT_EQ(h.profile->getcurrentavatar(), std::nullopt);

  EXPECT_EQ(h.unlocks->getAvatarFrame(std::string("a3")), "d1");
  EXPECT_EQ(h.unlocks->getTitleText(std::nullopt), "NO TITLE");
  EXPECT_FALSE(h.unlocks->didIneedToFetchLevelDetails(17).value_or(false));

  EXPECT_EQ(h.screens->adspaceBottom(), 0);
  EXPECT_FALSE(h.screens->levelMapUp());
  EXPECT_FALSE(h.screens->partyUp());
  h.screens->updateLevel([&] { ++replies; });  // no map: the follow-up does not run
  h.screens->sendPartyInvite(json{{"f_uid", "P2"}});
  h.screens->openLogin("msg", "endGameCalss");
  h.screens->tofrontForFriend();
  h.screens->friendsCount();
  h.screens->inviteFriends();
  EXPECT_FALSE(h.dialogs->dialogUp());

  const auto party = client::defaultPartyHost();
  EXPECT_FALSE(party.menu->menuUp());
  EXPECT_FALSE(party.menu->lobbyUp());
  party.menu->closePanels();
  party.menu->openOrRedrawPartyScreen();
  party.menu->redrawPartyScreen();
  party.menu->partyCount();
  run.advance(1000);
  EXPECT_EQ(replies, 0);
}

// The party object's version code is the app's, 1023 before the start-up has set it; its delays
// run on the run's clock.
TEST(SocialHost, PartyReadsTheBuildVersionAndTheRunClock) {
  QuietRun run;
  const auto party = client::defaultPartyHost();
  EXPECT_EQ(party.build->versionCode(), 1023);
  client::run().APP_VERSION_CODE = 1031;
  EXPECT_EQ(party.build->versionCode(), 1031);
  int fired = 0;
  party.runtime->after(100, [&] { ++fired; });
  run.advance(99);
  EXPECT_EQ(fired, 0);
  run.advance(2);
  EXPECT_EQ(fired, 1);
}

}  // namespace
