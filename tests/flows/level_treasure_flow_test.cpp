// Level progress, treasure chests and coin unlocks against the stand-in server over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data_flow_fixture.hpp"
#include "scripts/class/treasureAnimClass.hpp"
#include "support/RecordingDialogs.hpp"

namespace {

using client::treasureAnimClass;
using nlohmann::json;

// Each test starts with its own guest and talks to the server by two paths: raw routes through
// ask, and the client's own db and unlock objects. Both answer through callbacks, so each call is
// followed by a pump that runs the loop until the reply is in.
class LevelTreasureFlow : public linkflow::DataFlow {
 protected:
  // The base set-up comes first because unlock is configured straight after it. The guest comes
  // last, and its uid and sK are what later requests and server edits use.
  void SetUp() override {
    DataFlow::SetUp();
    unlock->setLogSink([](const std::string&) {});
    unlock->setDialogs(dialogs);
    guest = createGuest(3000);
  }

  // Turns the callback request into a blocking one. If no reply comes before pump gives up, the
  // test is marked failed with the route name but carries on, and the caller gets a null json.
  json ask(const std::string& route, const json& body) {
    json reply;
    bool got = false;
    net.request(route, body, [&](const json& r) {
      reply = r;
      got = true;
    });
    EXPECT_TRUE(pump([&] { return got; })) << route;
    return reply;
  }
  // Goes through db rather than ask, so the client's own request code is covered as well.
  json levelDetails() {
    json reply;
    bool got = false;
    db->getLevelDetails(json::object(), [&](const json& r) {
      reply = r;
      got = true;
    });
    EXPECT_TRUE(pump([&] { return got; }));
    return reply;
  }
  json set(const json& body) { return ask("connector.testHandler.setProgress", body); }
  // A finished game, as the stand-in's game engine counts it.
  void playGames(int n) {
    // Only the raw count of games changes here, starting from 0 if it is missing. Progress shows
    // up when levelDetails is next asked.
    const std::string uid = guest.value("uid", "");
    server->call([&](pictorio::server::State& s) {
      json& stats = s.data["accounts"][uid]["stats"];
      stats["gamesCount"] = stats.value("gamesCount", 0) + n;
    });
  }
  // The client's own requestFor turns the three flags into the body, so these tests also check
  // that the server understands it.
  json chest(bool isPurchase, bool isReward, bool usePurchasedTres) {
    return ask(treasureAnimClass::kRoute,
               treasureAnimClass::requestFor(isPurchase, isReward, usePurchasedTres));
  }

  json guest;
  // Shared with unlock, so a test can count the dialogs it raised.
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
};

TEST_F(LevelTreasureFlow, GamesAdvanceTheTaskAndLevelUp) {
  EXPECT_EQ(levelDetails(), json({{"level", 1}, {"ld", 0}, {"tc", 2}}));
  playGames(1);
  EXPECT_EQ(levelDetails(), json({{"level", 1}, {"ld", 1}, {"tc", 2}}));
  playGames(1);
  // With a task of two games, the second one completes it: the level goes from 1 to 2 and the
  // progress returns to 0.
  EXPECT_EQ(levelDetails(), json({{"level", 2}, {"ld", 0}, {"tc", 2}}));
  // Asked twice (the map's redraw and its update do), the answer stays the same.
  EXPECT_EQ(levelDetails(), json({{"level", 2}, {"ld", 0}, {"tc", 2}}));
  // A skip starts the next level's task afresh.
  set({{"coins", 5000}});
  json skip;
  bool got = false;
  db->fetchCoinsToSkipLevel({{"uid", guest["uid"]}}, [&](const json& r) {
    skip = r;
    got = true;
  });
  ASSERT_TRUE(pump([&] { return got; }));
  EXPECT_EQ(skip["level"], 3);
  EXPECT_EQ(levelDetails(), json({{"level", 3}, {"ld", 0}, {"tc", 2}}));
}

TEST_F(LevelTreasureFlow, TestRoutePutsThePlayerAnywhere) {
  // One game short of a 300-game task, so a single game takes level 50 to 51.
  json r = set({{"level", 50}, {"coins", 300}, {"ld", 299}});
  EXPECT_EQ(r["level"], 50);
  EXPECT_EQ(r["coins"], 300);
  EXPECT_EQ(levelDetails(), json({{"level", 50}, {"ld", 299}, {"tc", 300}}));
  playGames(1);
  EXPECT_EQ(levelDetails()["level"], 51);  // every level done
  EXPECT_EQ(levelDetails()["level"], 51);
}

TEST_F(LevelTreasureFlow, ChestsOfEachKindAndEachPrize) {
  set({{"coins", 1000}, {"treasureCount", 1}});
  // A level chest counts on the server too; a free box is spent; a bought one costs 800.
  set({{"nextPrize", "AV"}});
  json av = chest(false, false, false);
  EXPECT_EQ(av["msg"], "AV");
  EXPECT_EQ(av["giftId"], "a1");
  EXPECT_EQ(av["avatar"]["avatarDetails"], json::array({"a1"}));
  set({{"nextPrize", "DT"}});
  // The third flag spends the one stored box, taking treasureCount from 1 to 0, so the same
  // request is refused next time.
  json dt = chest(false, false, true);
  EXPECT_EQ(dt["msg"], "DT");
  EXPECT_EQ(dt["giftId"], "DD");
  EXPECT_EQ(dt["rewards"]["treasureCount"], 0);
  EXPECT_EQ(chest(false, false, true), json({{"msg", "N"}}));  // no box left
  set({{"nextPrize", "TT"}});
  json tt = chest(true, false, false);
  EXPECT_EQ(tt["msg"], "TT");
  EXPECT_EQ(tt["allTitles"], json::array({"tb"}));
  // 1000 coins less the price of 800.
  EXPECT_EQ(tt["totalCoins"], 200);
  EXPECT_EQ(chest(true, false, false), json({{"msg", "N"}}));  // 200 against 800
  set({{"nextPrize", "CN"}});
  json cn = chest(true, true, false);  // after a video: free
  EXPECT_EQ(cn["msg"], "CN");
  // For this prize giftId is the number of coins won, added to the 200 left because nothing was
  // charged.
  EXPECT_EQ(cn["coins"], 200 + cn["giftId"].get<int>());
  set({{"nextPrize", "LF"}});
  EXPECT_EQ(chest(true, true, false)["lives"], 5);
  set({{"nextPrize", "AG"}});
  EXPECT_EQ(chest(true, true, false)["msg"], "AG");
  json fetched = ask("connector.dataBaseHandler.fetchDetailsNeedAtStart",
                     {{"uid", guest["uid"]}, {"sK", guest["sK"]}});
  // Six chests paid out, but only the first, asked for with all flags false, is counted.
  EXPECT_EQ(fetched["profile"]["treasureOpened"], 1);
  EXPECT_EQ(fetched["profile"]["adGift"], true);
}

TEST_F(LevelTreasureFlow, UnlocksAndChoicesAgainstTheStoredCoins) {
  set({{"coins", 1500}});
  // The test route's reply is not applied to the profile here, so the client's count is set to
  // match by hand.
  profile->setCoinsCount(1500);
  std::vector<bool> results;
  unlock->unlockDrawToolInDB({{"DrawToolId", "DD"}}, [&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(pump([&] { return results.size() == 1; }));
  EXPECT_TRUE(results[0]);
  EXPECT_EQ(profile->getCoinsCount(), 0);
  EXPECT_TRUE(unlock->checkDrawingToolsisUnlocked("DD"));
  // The client thinks it has coins the server no longer holds: "NC" refuses.
  profile->setCoinsCount(5000);
  unlock->unlockTitleInDB({{"titleId", "tb"}}, [&](bool ok) { results.push_back(ok); });
  // Both unlocks append to the same vector, so waiting for each before starting the next keeps
  // index 0 for the tool and 1 for the title.
  ASSERT_TRUE(pump([&] { return results.size() == 2; }));
  EXPECT_FALSE(results[1]);
  EXPECT_FALSE(unlock->checkTitleisUnlocked("tb"));
  // The count covers the whole test: the refusal raised one dialog and the successful unlock none.
  ASSERT_EQ(dialogs->shown.size(), 1u);
  bool changed = false;
  db->changeCurrentTitle({{"tid", "t1"}}, [&](const json&) { changed = true; });
  ASSERT_TRUE(pump([&] { return changed; }));
  EXPECT_EQ(profile->getcurrentTitle(), "t1");
}

}  // namespace
