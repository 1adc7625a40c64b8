// The treasure chest: request bodies, the reply per prize kind, the reel's stop card, the prize
// card's close guard and the ends of a chest that gets no usable reply.
#include <gtest/gtest.h>

#include <testing/Driver.hpp>

#include "menu_fixture.hpp"
#include "scripts/class/backGroundClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"

using client::treasureAnimClass;
using nlohmann::json;

namespace {

constexpr const char* kRoute = treasureAnimClass::kRoute;

// Fixture for chest tests. It opens a chest, answers its request and taps the prize card, moving
// simulated time past each animation, while closes counts how often the chest's callback ran.
class Chest : public menu_test::MenuTest {
 protected:
  struct Opened {
    std::shared_ptr<treasureAnimClass> chest;
    int* closes;
  };
  std::shared_ptr<treasureAnimClass> open(treasureAnimClass::Params p = {}) {
    // Replaces whatever callback the caller put in the parameters. They are taken by value, so the
    // caller's copy is unchanged.
    p.callBack = [this] { ++closes; };
    auto chest = treasureAnimClass::new_(p);
    driver.advance(2100);  // the shake, then the chest opens and asks
    return chest;
  }
  // Answers the chest's request and runs on to the prize card.
  void reply(const json& r) {
    // A failed assertion leaves only this helper, not the calling test, whose later checks then
    // fail as well.
    ASSERT_TRUE(answer(kRoute, r));
    driver.advance(1000 + 5000 + 400);  // spin delay, the spin, the card's growth
  }
  void touchCard() {
    auto card = driver.findByName("prizeCardImage");
    // The bounds are read at the time of the touch, so the tap hits the card's centre wherever it
    // stands. Both phases are sent to make a full tap.
    ASSERT_TRUE(card);
    auto b = card->contentBounds();
    driver.touch("began", (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    driver.touch("ended", (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  int closes = 0;
};

// Needs no fixture, since the skin, request, stop card and frame lookups are static and open no
// chest.
TEST(ChestTables, SkinsBodiesAndStopCards) {
  EXPECT_STREQ(treasureAnimClass::skinFor(false, false), "treasurebox_1");
  EXPECT_STREQ(treasureAnimClass::skinFor(true, false), "treasurebox_2");
  EXPECT_STREQ(treasureAnimClass::skinFor(true, true), "treasurebox_3");
  // Flags that are false are left out of the body, so a plain level chest sends an empty object.
  EXPECT_EQ(treasureAnimClass::requestFor(false, false, false), json::object());
  EXPECT_EQ(treasureAnimClass::requestFor(true, true, false),
            json({{"isPurchase", true}, {"isReward", true}}));
  EXPECT_EQ(treasureAnimClass::requestFor(false, false, true), json({{"usePurchasedTres", true}}));
  struct Row {
    const char* prize;
    const char* gift;
    int card;
  };
  // For "drawtool" the gift id decides too: DD, DE and DC stop at card 11, but D5 stops at 14. The
  // stops 8 to 14 form the second cycle of seven.
  const Row rows[] = {{"addfree", "", 8},     {"avatar", "a3", 9},    {"coins", "500", 10},
                      {"drawtool", "DD", 11}, {"drawtool", "DE", 11}, {"drawtool", "DC", 11},
                      {"life", "5", 12},      {"titles", "tb", 13},   {"drawtool", "D5", 14}};
  for (const Row& r : rows) {
    auto* stop = treasureAnimClass::stopFor(r.prize, r.gift);
    ASSERT_TRUE(stop) << r.prize;
    EXPECT_EQ(stop->card, r.card) << r.prize << " " << r.gift;
    // The stop's frame must equal the one drawn on that card, or the reel would halt on a picture
    // that does not match the prize.
    EXPECT_STREQ(treasureAnimClass::cardFrame(stop->card), stop->frame);
  }
  EXPECT_EQ(treasureAnimClass::stopFor("nothing", ""), nullptr);
  // Five cycles of the seven kinds.
  EXPECT_STREQ(treasureAnimClass::cardFrame(1), "card_adfree");
  EXPECT_STREQ(treasureAnimClass::cardFrame(7), "card_tools");
  // Frames repeat every seven cards, so 35, the end of the fifth cycle, shows the same picture as
  // 7.
  EXPECT_STREQ(treasureAnimClass::cardFrame(35), "card_tools");
}

TEST_F(Chest, LevelChestCountsBeforeTheReply) {
  profile->setLevel(9);
  auto map = client::backGroundClass::create(display().stageShared(), json::object());
  driver.advance(50);
  map->currentLevelSlot();
  auto chest = open();
  ASSERT_EQ(sentOn(kRoute).size(), 1u);
  EXPECT_EQ(net.sent[sentOn(kRoute)[0]].msg, json::object());
  // No reply has been given yet, so the count comes from opening the chest and not from winning a
  // prize.
  EXPECT_EQ(profile->getTreasureOpenedCount(), 1);
  ASSERT_TRUE(driver.findByName("openChest1"));
  // The map was put on the shared stage by this test, so it is taken down here.
  map->removeGroup();
}

TEST_F(Chest, ShopChestsAreNotCounted) {
  treasureAnimClass::Params p;
  p.usePurchasedTres = true;
  open(p);
  treasureAnimClass::Params q;
  q.isPurchase = true;
  open(q);
  auto sent = sentOn(kRoute);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(net.sent[sent[0]].msg, json({{"usePurchasedTres", true}}));
  EXPECT_EQ(net.sent[sent[1]].msg, json({{"isPurchase", true}}));
  // Two chests were opened, yet the count stays at zero because each request carried one of the
  // shop flags.
  EXPECT_EQ(profile->getTreasureOpenedCount(), 0);
}

TEST_F(Chest, EachPrizeKindStoresWhatItsReplyHolds) {
  struct Row {
    json reply;
    const char* text;
    std::function<void(ProfileManager&)> check;
  };
  // The balance sits under a different key per kind: "coins" for CN, "totalCoins" for LF. In the
  // first row 1700 is the new balance to store, while giftId 500 is the amount named in the text.
  const Row rows[] = {
      {{{"msg", "CN"}, {"coins", 1700}, {"giftId", 500}, {"rewards", {{"treasureCount", 2}}}},
       "You won 500 coins!",
       [](ProfileManager& p) {
         EXPECT_EQ(p.getCoinsCount(), 1700);
         EXPECT_EQ(p.getRewards()["treasureCount"], 2);
       }},
      {{{"msg", "LF"}, {"lives", 5}, {"totalCoins", 900}},
       "All your hearts are refilled!",
       [](ProfileManager& p) { EXPECT_EQ(p.getCoinsCount(), 900); }},
      {{{"msg", "AV"}, {"giftId", "a3"}, {"avatar", {{"avatarDetails", json::array({"a3"})}}}},
       "You gain new Avatar!",
       [](ProfileManager& p) { EXPECT_EQ(p.getavatar(), json::array({"a3"})); }},
      {{{"msg", "DT"}, {"giftId", "DD"}, {"dt", {{"tools", json::array({"D1", "DD"})}}}},
       "You obtain Drawing Tool!",
       [](ProfileManager& p) {
         EXPECT_EQ(p.getDrawTools(), json::array({"D1", "DD"}));
       }},
      {{{"msg", "TT"}, {"giftId", "tb"}, {"allTitles", json::array({"tb"})}},
       "You obtain the title CHEERLEADER",
       [](ProfileManager& p) { EXPECT_EQ(p.getTitles(), json::array({"tb"})); }},
      {{{"msg", "AG"}},
       "You won Ad-Free. You can now play Ad-Free for 1 week!",
       [](ProfileManager& p) { EXPECT_TRUE(p.getRemoveAdd()); }},
      // A coin total that is not a number is never stored.
      {{{"msg", "CN"}, {"coins", "many"}, {"giftId", 500}},
       "You won 500 coins!",
       [](ProfileManager& p) { EXPECT_EQ(p.getCoinsCount(), 1200); }},
  };
  auto m = liveMenu();
  for (const Row& r : rows) {
    // State is reset for each row so that a value stored by an earlier one cannot satisfy a check.
    // The last row relies on it: 1200 must survive a bad total although the first row stored 1700.
    profile->setCoinsCount(1200);
    profile->setRemoveAdd(false);
    closes = 0;
    m->calls.clear();
    auto chest = open();
    reply(r.reply);
    r.check(*profile);
    auto text = driver.findText(r.text);
    ASSERT_TRUE(text) << r.reply.dump();
    EXPECT_TRUE(engine::test::Driver::onScreen(*text)) << r.reply.dump();
    // Waits out the card's 700 ms guard, without which the touch would be ignored and the chest
    // would stay open.
    driver.advance(800);
    touchCard();
    EXPECT_EQ(closes, 1) << r.reply.dump();
    EXPECT_TRUE(chest->closed());
    EXPECT_FALSE(driver.findByName("treasureChest")) << r.reply.dump();
  }
}

TEST_F(Chest, CoinsPrizeBubblesOnTheMenuAfterClosing) {
  auto m = liveMenu();
  profile->setCoinsCount(1200);
  open();
  reply({{"msg", "CN"}, {"coins", 1700}, {"giftId", 500}});
  EXPECT_TRUE(driver.findText("x500"));
  // The menu's coin display is refreshed once while the card is still showing; the bubble call is
  // checked only after the close.
  EXPECT_EQ(m->count("updateCoinsCount"), 1u);
  driver.advance(800);
  touchCard();
  driver.advance(2100);
  ASSERT_EQ(m->count("_showAddedTrophiesAndCoins"), 1u);
  for (auto& c : m->calls) {
    if (c.first != "_showAddedTrophiesAndCoins") continue;
    // The old balance is the one from before the reply, although 1700 is already stored by now:
    // 1200 plus the prize of 500 gives 1700.
    EXPECT_EQ(c.second["oldCoins"], 1200);
    EXPECT_EQ(c.second["newCoins"], 1700);
  }
}

TEST_F(Chest, PrizeCardIgnoresTouchesForItsFirst700ms) {
  open();
  reply({{"msg", "LF"}, {"lives", 5}});
  touchCard();  // about 400 ms after it showed
  EXPECT_EQ(closes, 0);
  // About 400 ms had passed when the first touch was ignored; 400 more makes 800, beyond the guard
  // of 700.
  driver.advance(400);
  touchCard();
  EXPECT_EQ(closes, 1);
}

TEST_F(Chest, NotEnoughCoinsShowsOnlyTheMessage) {
  treasureAnimClass::Params p;
  p.isPurchase = true;
  auto chest = open(p);
  // Answers directly instead of through reply, because a refusal spins no reel. The chest must be
  // closed at once, with no time advanced.
  ASSERT_TRUE(answer(kRoute, json{{"msg", "N"}}));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(chest->closed());
  auto text = driver.findText("You don't have enough coins to purchase this item");
  ASSERT_TRUE(text);
  EXPECT_TRUE(engine::test::Driver::onScreen(*text));
  // Longer than the 6400 ms that reply allows for spin and card, so a reel or card started by
  // mistake would be there to find.
  driver.advance(8000);
  EXPECT_FALSE(driver.findByName("reelCard1"));
  EXPECT_FALSE(driver.findByName("prizeCardImage"));
}

TEST_F(Chest, NoReplyOrAnUnknownKindEndsAfterTheTimeOut) {
  // The null value stands for no answer at all. The others are an object with an unknown kind and
  // a bare string that is no object.
  for (const json& r : {json(), json{{"msg", "XX"}}, json("junk")}) {
    closes = 0;
    auto chest = open();
    if (!r.is_null()) {
      ASSERT_TRUE(answer(kRoute, r));
    }
    // The two checks bracket the limit: still open 1000 ms short of it, closed 500 ms past it,
    // both measured from the return of open. An unusable answer does not shorten the wait.
    driver.advance(treasureAnimClass::kReplyTimeoutMs - 1000);
    EXPECT_FALSE(chest->closed()) << r.dump();
    driver.advance(1500);
    EXPECT_TRUE(chest->closed()) << r.dump();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(driver.findText(treasureAnimClass::kNoPrize)) << r.dump();
    EXPECT_FALSE(driver.findByName("treasureChest"));
    // A reply after the time-out changes nothing.
    profile->setCoinsCount(100);
    // The result is ignored on purpose, since what matters is that the balance stays at 100 and
    // does not become 5000.
    answer(kRoute, {{"msg", "CN"}, {"coins", 5000}, {"giftId", 4900}});
    EXPECT_EQ(profile->getCoinsCount(), 100);
    // Clears the popup so that a message left from this pass cannot satisfy the text search in the
    // next one.
    if (auto* popups = client::popupuiClass::getInstace()) popups->destroy();
  }
}

TEST_F(Chest, ScreenshotOfAPrizeCard) {
  open();
  reply({{"msg", "TT"}, {"giftId", "tk"}, {"allTitles", json::array({"tk"})}});
  // Checks only that the picture could be taken; its content is not compared with anything.
  EXPECT_TRUE(driver.screenshot(shotPath("treasure_prize_title")));
}

}  // namespace
