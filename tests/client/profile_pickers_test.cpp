// The profile's avatar and title strips: their order, tile states, buying with coins and
// choosing the current avatar or title.
#include <gtest/gtest.h>

#include <testing/Driver.hpp>

#include "profile_fixture.hpp"
#include "scripts/class/loginClass.hpp"

using client::profileClass;
using nlohmann::json;

namespace {

// Two tests call the static ordering functions directly. The others store owned ids and coins in
// the profile, open the screen through the menu, tap tiles by name and play the server by
// answering recorded requests. Buying and choosing are separate round trips: the unlock reply
// turns a tile from Buy to Select, and only a confirmed change request turns it to Tick. Those
// requests, the profile, the spinner and the sign-in popup outlive one screen, so the tests that
// loop over rows close what they opened before the next row.
class ProfilePickers : public profile_test::ProfileTest {
 protected:
  // Runs before the base destructor clears the profile screen, so a sign-in popup left up by a
  // failed assertion is removed first.
  ~ProfilePickers() override {
    if (auto p = client::loginClassModule::getInstance()) p->removeAll();
  }
  using Ids = std::vector<std::string>;
  static Ids ids(std::initializer_list<const char*> l) { return Ids(l.begin(), l.end()); }
  enum class Look { Buy, Select, Tick };
  // Reads a tile's state from which of its three parts is visible. The sum must be 1, but that
  // check is not fatal: with several visible the tick wins, then select, and a tile showing none
  // of them is reported as Buy.
  static Look look(const profileClass::Tile& t) {
    const bool buy = t.buy->group()->isVisible(), select = t.select->group()->isVisible(),
               tick = t.tick->isVisible();
    EXPECT_EQ(buy + select + tick, 1);
    return tick ? Look::Tick : select ? Look::Select : Look::Buy;
  }
  // Takes the first Text among the buy button's children as the price, so a caption placed before
  // it would be returned instead. Without a Text the result is empty and the comparison fails.
  static std::string priceOn(const profileClass::Tile& t) {
    for (auto& k : t.buy->group()->children())
      if (auto text = std::dynamic_pointer_cast<engine::display::Text>(k)) return text->text();
    return "";
  }
};

TEST_F(ProfilePickers, AvatarOrder) {
  // The twenty avatars on show, in their unowned order: a1 to a19, then a26.
  Ids rest;
  for (int i = 1; i <= 19; ++i)
    rest.push_back("a" + std::to_string(i));
  rest.push_back("a26");
  // Builds the expected strip: the given ids in their own order, then the remaining ones without
  // repeats. For a5, a2 that is a5, a2, a1, a3, a4, a6 and so on.
  auto without = [&](Ids first) {
    Ids out = first;
    for (auto& id : rest)
      if (std::find(first.begin(), first.end(), id) == first.end()) out.push_back(id);
    return out;
  };
  struct Row {
    json owned;
    Ids expected;
  };
  // A null owned list, as in a profile that has none yet, must give the plain order. In the last
  // row a7 is owned twice and still gets one place.
  const Row rows[] = {
      {json(), rest},
      {json::array({"a5", "a2"}), without(ids({"a5", "a2"}))},
      // Hidden defaults never show; unknown ids and non-text entries are skipped.
      {json::array({"a21", "a7", "zz", 3, "a7"}), without(ids({"a7"}))},
  };
  for (const Row& r : rows)
    EXPECT_EQ(profileClass::avatarOrder(r.owned), r.expected) << r.owned.dump();
}

TEST_F(ProfilePickers, TitleOrder) {
  // The titles for sale, which show whether owned or not. Both t1 and ta are missing here, so they
  // appear only when owned, and then in front.
  const Ids sold = ids({"tk", "tj", "ti", "th", "tg", "tf", "te", "td", "tc", "tb"});
  EXPECT_EQ(profileClass::titleOrder(json()), sold);
  EXPECT_EQ(profileClass::titleOrder(json::array()), sold);
  EXPECT_EQ(profileClass::titleOrder(json::array({"t1", "tc"})),
            ids({"t1", "tc", "tk", "tj", "ti", "th", "tg", "tf", "te", "td", "tb"}));
  // "NO TITLE" never shows, owned or not.
  EXPECT_EQ(profileClass::titleOrder(json::array({"tl", "ta"})),
            ids({"ta", "tk", "tj", "ti", "th", "tg", "tf", "te", "td", "tc", "tb"}));
}

TEST_F(ProfilePickers, TileStatesAndPrices) {
  profile->setavatar(json::array({"a5", "a2", "a21"}));
  // The current avatar is deliberately the second owned one: the position checks below show that
  // being current does not move a tile to the front.
  profile->setcurrentavatar("a2");
  profile->setTitles(json::array({"t1", "tc"}));
  profile->setcurrentTitle("t1");
  auto p = open();
  ASSERT_TRUE(p);
  // Still twenty: a5 and a2 only move forward, and the owned a21 adds no tile.
  EXPECT_EQ(p->avatarTiles.size(), 20u);
  EXPECT_FALSE(p->avatarTiles.count("a21"));
  EXPECT_EQ(look(p->avatarTiles["a5"]), Look::Select);
  EXPECT_EQ(look(p->avatarTiles["a2"]), Look::Tick);
  EXPECT_EQ(look(p->avatarTiles["a1"]), Look::Buy);
  EXPECT_EQ(priceOn(p->avatarTiles["a1"]), "900");
  EXPECT_EQ(priceOn(p->avatarTiles["a3"]), "1200");
  // Laid out left to right in the strip's order.
  EXPECT_LT(p->avatarTiles["a5"].buy->group()->x(), p->avatarTiles["a2"].buy->group()->x());
  EXPECT_LT(p->avatarTiles["a2"].buy->group()->x(), p->avatarTiles["a1"].buy->group()->x());
  EXPECT_EQ(look(p->titleTiles["t1"]), Look::Tick);
  EXPECT_EQ(look(p->titleTiles["tc"]), Look::Select);
  EXPECT_EQ(look(p->titleTiles["tk"]), Look::Buy);
  EXPECT_EQ(priceOn(p->titleTiles["tk"]), "10000");
  // Neither owned nor for sale, so it gets no tile at all.
  EXPECT_FALSE(p->titleTiles.count("t2"));
}

TEST_F(ProfilePickers, BuyingAnAvatarSelectsIt) {
  profile->setCoinsCount(1000);
  auto p = open();
  ASSERT_TRUE(tapNamed("buyAvatar_a1"));
  EXPECT_EQ(eventCount("mainmenu_profile_buyAvatar"), 1u);
  EXPECT_TRUE(onScreenText(profileClass::kBuyAvatarText));
  yes();
  // sentOn gives positions in net.sent, so the same index serves to inspect the request and to
  // answer it.
  auto unlock = sentOn("connector.gameHandler.unlockedAvatar");
  ASSERT_EQ(unlock.size(), 1u);
  EXPECT_EQ(net.sent[unlock[0]].msg, json({{"aid", "a1"}}));
  EXPECT_TRUE(onScreenText(profileClass::kBuyAvatarText));  // up while the unlock runs
  // The balance shown comes from the reply: 1000 coins less the price of 900 leaves 100.
  net.answer(unlock[0], {{"avatarDetails", json::array({"a1"})}, {"coins", 100}});
  EXPECT_EQ(p->coinscountTxt->text(), "100");
  EXPECT_EQ(menu->count("updateCoinsCount"), 1u);
  EXPECT_FALSE(onScreenText(profileClass::kBuyAvatarText));
  // Owned but not yet current: the tick waits for the second reply.
  EXPECT_EQ(look(p->avatarTiles["a1"]), Look::Select);
  // The selection follows, behind a spinner.
  auto change = sentOn("connector.dataBaseHandler.changeCurrentavatar");
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(net.sent[change[0]].msg["Aid"], "a1");
  auto spinner = client::spinnerModule::get().getInstace();
  EXPECT_TRUE(up(spinner));
  net.answer(change[0], {{"avatarUpdated", true}});
  EXPECT_EQ(profile->getcurrentavatar(), "a1");
  EXPECT_EQ(look(p->avatarTiles["a1"]), Look::Tick);
  EXPECT_EQ(mapUpdates(), 1);
  EXPECT_TRUE(p->avatarImage);
  // The confirmation does not remove the spinner at once; it stays for kAvatarSpinnerMs, and the
  // extra 50 ms carries the clock past that end.
  EXPECT_TRUE(up(spinner));
  driver.advance(profileClass::kAvatarSpinnerMs + 50);
  EXPECT_FALSE(up(spinner));
}

TEST_F(ProfilePickers, PurchaseRefusedOrDeclinedChangesNothing) {
  struct Row {
    const char* name;
    long long coins;
    bool pressYes;
    std::optional<json> reply;
    bool message;
  };
  // The first row is refused on the client, so no request may leave. The second can afford the
  // 1200 and is refused by the server's reply. The third is the player's own No, which shows no
  // message.
  const Row rows[] = {
      {"too few coins", 1000, true, std::nullopt, true},  // a3 costs 1200
      {"NC", 5000, true, json("NC"), true},
      {"No", 5000, false, std::nullopt, false},
  };
  for (const Row& r : rows) {
    profile->setCoinsCount(r.coins);
    auto p = open();
    ASSERT_TRUE(p) << r.name;
    // Counted after opening, so requests the screen sends while it fills are not mistaken for a
    // purchase.
    const std::size_t before = net.sent.size();
    ASSERT_TRUE(tapNamed("buyAvatar_a3")) << r.name;
    r.pressYes ? yes() : no();
    driver.step();
    if (r.reply) {
      ASSERT_TRUE(answer("connector.gameHandler.unlockedAvatar", *r.reply)) << r.name;
    } else {
      EXPECT_EQ(net.sent.size(), before) << r.name;
    }
    EXPECT_EQ(profile->getCoinsCount(), r.coins) << r.name;
    EXPECT_EQ(look(p->avatarTiles["a3"]), Look::Buy) << r.name;
    EXPECT_EQ(onScreenText("You don't have enough coins to purchase this item"), r.message)
        << r.name;
    EXPECT_FALSE(onScreenText(profileClass::kBuyAvatarText)) << r.name;
    EXPECT_TRUE(sentOn("connector.dataBaseHandler.changeCurrentavatar").empty()) << r.name;
    // The message must go before the next row, or its text would still be found in the row that
    // expects none.
    if (auto* popups = client::popupuiClass::getInstace()) popups->destroy();
    p->clearAll();
  }
}

TEST_F(ProfilePickers, AvatarSpinnerEndsOnAnyReplyOrByItself) {
  profile->setavatar(json::array({"a1", "a2"}));
  profile->setcurrentavatar("a1");
  auto p = open();
  // Not confirmed: the spinner goes, nothing else changes.
  ASSERT_TRUE(tapNamed("selectAvatar_a2"));
  EXPECT_EQ(eventCount("mainmenu_profile_selectAvatar"), 1u);
  auto spinner = client::spinnerModule::get().getInstace();
  ASSERT_TRUE(up(spinner));
  ASSERT_TRUE(answer("connector.dataBaseHandler.changeCurrentavatar", {{"avatarUpdated", false}}));
  EXPECT_FALSE(up(spinner));
  EXPECT_EQ(look(p->avatarTiles["a1"]), Look::Tick);
  EXPECT_EQ(mapUpdates(), 0);
  // No reply at all: it ends after its time-out.
  ASSERT_TRUE(tapNamed("selectAvatar_a2"));
  // Fetched again after the tap, so the check follows the spinner now in use and not the one
  // already seen to go.
  spinner = client::spinnerModule::get().getInstace();
  driver.advance(profileClass::kSelectTimeoutMs + 100);
  EXPECT_FALSE(up(spinner));
  // Confirmed after the screen was cleared: stored, map refreshed, spinner still removed.
  ASSERT_TRUE(tapNamed("selectAvatar_a2"));
  spinner = client::spinnerModule::get().getInstace();
  p->destroy();
  driver.advance(400);
  // Drops the test's own reference, so the late reply has to work without the test keeping the
  // screen alive.
  p.reset();
  ASSERT_TRUE(answer("connector.dataBaseHandler.changeCurrentavatar", {{"avatarUpdated", true}}));
  EXPECT_EQ(profile->getcurrentavatar(), "a2");
  // Exactly one refresh in the whole test: the refused change and the unanswered one added none.
  EXPECT_EQ(mapUpdates(), 1);
  driver.advance(profileClass::kAvatarSpinnerMs + 50);
  EXPECT_FALSE(up(spinner));
}

TEST_F(ProfilePickers, OwnPictureTileByLoginType) {
  struct Row {
    std::optional<std::string> loginType;
    bool tileShown;
    bool signInPopup;
    bool request;
  };
  // With "g" the tile shows but a tap opens the sign-in popup and sends nothing; with "f" the tap
  // sends the change; without a login type the tile is hidden.
  const Row rows[] = {
      {"g", true, true, false},
      {"f", true, false, true},
      {std::nullopt, false, false, false},
  };
  // Owning a26 puts it first in the strip and gives it a select button to tap.
  profile->setavatar(json::array({"a26"}));
  for (const Row& r : rows) {
    const std::string name = r.loginType.value_or("guest");
    profile->setloginType(r.loginType);
    auto p = open();
    ASSERT_TRUE(p && p->avatarTiles.count("a26")) << name;
    auto& tile = p->avatarTiles["a26"];
    // The guest's tile still exists in avatarTiles, as asserted above; only its group is hidden.
    EXPECT_EQ(tile.group->isVisible(), r.tileShown) << name;
    // The own picture is the first tile: on screen without scrolling.
    const std::size_t before = net.sent.size();
    if (r.tileShown) {
      ASSERT_TRUE(driver.tap(*tile.select->group())) << name;
      driver.step();
    }
    EXPECT_EQ(static_cast<bool>(client::loginClassModule::getInstance()), r.signInPopup) << name;
    if (r.signInPopup) {
      EXPECT_TRUE(onScreenText(profileClass::kFacebookMsg));
    }
    auto change = sentOn("connector.dataBaseHandler.changeCurrentavatar");
    // Requests from earlier rows stay in net.sent, so finding a change request is not enough: the
    // total must also have grown since this row's tap.
    EXPECT_EQ(net.sent.size() > before && !change.empty(), r.request) << name;
    if (r.request) {
      EXPECT_EQ(net.sent[change.back()].msg["Aid"], "a26");
      // Unlike the stock avatars, the own picture is chosen without a spinner.
      EXPECT_FALSE(up(client::spinnerModule::get().getInstace())) << name;
      net.answer(change.back(), {{"avatarUpdated", true}});
      // The header now holds the picture's group in place of avatarImage, the reverse of what a
      // stock avatar leaves.
      EXPECT_TRUE(p->_fbProfilegroup) << name;
      EXPECT_FALSE(p->avatarImage) << name;
    }
    if (auto l = client::loginClassModule::getInstance()) l->removeAll();
    p->clearAll();
  }
}

TEST_F(ProfilePickers, BuyingATitleSelectsItAndRetitlesTheHeader) {
  profile->setCoinsCount(3000);
  auto p = open();
  ASSERT_TRUE(p);
  // The cheapest sold title sits at the end of the strip: bring it into view.
  p->titleStrip->setContentPosition(-100000, 0);  // clamped to the far end
  // Lets a frame pass with the new scroll position before the tile is looked up and tapped.
  driver.step();
  ASSERT_TRUE(tapNamed("buyTitle_tb"));
  EXPECT_EQ(eventCount("mainmenu_profile_buyTitle"), 1u);
  EXPECT_TRUE(onScreenText(profileClass::kBuyTitleText));
  yes();
  ASSERT_TRUE(answer("connector.gameHandler.unlockTitle",
                     {{"title", json::array({"tb"})}, {"coins", 2000}}));
  EXPECT_EQ(p->coinscountTxt->text(), "2000");
  EXPECT_FALSE(onScreenText(profileClass::kBuyTitleText));
  auto change = sentOn("connector.dataBaseHandler.changeCurrentTitle");
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(net.sent[change[0]].msg["tid"], "tb");
  // Bought but not current, since the change request is still unanswered.
  EXPECT_EQ(look(p->titleTiles["tb"]), Look::Select);
  EXPECT_EQ(p->titleCurText->text(), "NO TITLE");  // only once the server confirms
  net.answer(change[0], {{"titleUpdated", true}});
  EXPECT_EQ(look(p->titleTiles["tb"]), Look::Tick);
  EXPECT_EQ(p->titleCurText->text(), "CHEERLEADER");
  EXPECT_EQ(mapUpdates(), 1);
  // Choosing another owned title moves the tick back.
  profile->setTitles(json::array({"tb", "t1"}));
  // Storing the owned titles does not redraw the open strip. This rebuilds it from the profile,
  // which is what gives t1, a title not for sale, a tile to tap.
  p->createTitles();
  ASSERT_TRUE(tapNamed("selectTitle_t1"));
  EXPECT_EQ(eventCount("mainmenu_profile_selectTitle"), 1u);
  ASSERT_TRUE(answer("connector.dataBaseHandler.changeCurrentTitle", {{"titleUpdated", true}}));
  EXPECT_EQ(look(p->titleTiles["t1"]), Look::Tick);
  EXPECT_EQ(look(p->titleTiles["tb"]), Look::Select);
  EXPECT_EQ(p->titleCurText->text(), "BEGINNER");
}

}  // namespace
