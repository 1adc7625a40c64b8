// The shop: opening and closing, tabs, listings, purchases and selections.
#include <gtest/gtest.h>

#include <testing/Driver.hpp>

#include "Globals.hpp"
#include "back_key.hpp"
#include "menu_fixture.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/shopClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"

using client::shopClass;
using nlohmann::json;

namespace {

// Fixture for the shop tests. A test sets the stored profile first, opens the shop with openShop,
// taps objects by name, answers the recorded requests by hand and then reads the shop's fields.
// Profile values go in before openShop when the page being built has to show them.
class Shop : public menu_test::MenuTest {
 protected:
  // Runs the whole opening sequence and then lets 400 ms pass for the slide. create returns null
  // while another shop exists and the next line dereferences the result, so a test that opens a
  // second shop must destroy the first and advance past its closing slide. Without an id the shop
  // opens on its default page.
  std::shared_ptr<shopClass> openShop(std::optional<int> id = std::nullopt) {
    auto shop = shopClass::create(display().stageShared());
    shop->positionOfGroup();
    shop->show();
    shop->transitionFromBottomtoTop();
    shop->createButtons(id);
    driver.advance(400);
    return shop;
  }
  // False covers two cases: no object of that name is found, or the tap on it is not taken. True
  // means the tap was handled, not that it had an effect, so callers check the state afterwards as
  // well.
  bool tapNamed(const std::string& name) {
    auto o = driver.findByName(name);
    return o && driver.tap(*o);
  }
  // The coin confirmation's Yes.
  void yes() { driver.tap(540 + 250, 960 + 230); }
  std::vector<std::string> ids(const std::vector<shopClass::Item>& items) {
    std::vector<std::string> out;
    for (auto& i : items)
      out.push_back(i.id);
    return out;
  }
  // A null spinner, one without a group and one whose group no longer exists all count as gone, so
  // callers may pass whatever getInstace returns.
  static bool up(const std::shared_ptr<client::spinnerClass>& s) {
    auto g = s ? s->getGroup() : nullptr;
    return g && g->exists();
  }
  // Finding the text is not enough: a text that exists but lies outside the screen gives false, as
  // for a message that has moved away.
  bool onScreenText(const std::string& s) {
    auto t = driver.findText(s);
    return t && engine::test::Driver::onScreen(*t);
  }
};

TEST_F(Shop, ListingOrders) {
  EXPECT_EQ(ids(shopClass::colorSetItems()), (std::vector<std::string>{"DD", "DE"}));
  auto tools = shopClass::toolItems();
  ASSERT_EQ(tools.size(), 6u);
  // Starts at 1 so that tools[i - 1] is valid. Prices must not rise along the list, and equal
  // neighbours are allowed.
  for (std::size_t i = 1; i < tools.size(); ++i)
    EXPECT_GE(tools[i - 1].price, tools[i].price);
  EXPECT_EQ(tools.back().id, "D5");
  // Titles: the ten sold ones, highest first; level titles only once owned; never "NO TITLE".
  auto titles = ids(shopClass::titleItems());
  EXPECT_EQ(titles,
            (std::vector<std::string>{"tk", "tj", "ti", "th", "tg", "tf", "te", "td", "tc", "tb"}));
  // Owned in the order t3, t1 but listed as t1, t3, so the listing does not copy the order of the
  // profile. The ten sold titles fill indices 0 to 9, which puts these two at 10 and 11.
  profile->setTitles(json::array({"t3", "t1"}));
  titles = ids(shopClass::titleItems());
  ASSERT_EQ(titles.size(), 12u);
  EXPECT_EQ(titles[10], "t1");
  EXPECT_EQ(titles[11], "t3");
  // Avatars: the catalogue's list order, the own picture last, the hidden defaults never.
  auto avatars = ids(shopClass::avatarItems());
  // Twenty entries: a1 stands at index 0, a19 at index 18, and a26 takes the last place, index 19.
  ASSERT_EQ(avatars.size(), 20u);
  EXPECT_EQ(avatars.front(), "a1");
  EXPECT_EQ(avatars[18], "a19");
  EXPECT_EQ(avatars.back(), "a26");
  // A price list can reorder the tools.
  unlocks->updateCost({{"toolsCost", {{"D5", 5000}}}});
  EXPECT_EQ(shopClass::toolItems().front().id, "D5");
}

TEST_F(Shop, OpensOnTheTreasureTabAndTogglesOnce) {
  // No id, the id 2 and the id 9 must all lead to the treasure page, so an id without a page of
  // its own falls back to it.
  for (std::optional<int> id :
       {std::optional<int>(), std::optional<int>(2), std::optional<int>(9)}) {
    auto shop = openShop(id);
    EXPECT_TRUE(client::toMainmenu);
    EXPECT_EQ(shop->shopOpened, "treasureBox");
    EXPECT_TRUE(shop->tabsOn[3]->isVisible());
    EXPECT_FALSE(shop->tabsPlain[3]->isVisible());
    EXPECT_EQ(shopClass::create(display().stageShared()), nullptr);  // one shop at a time
    // The second call must change nothing. toMainmenu drops as soon as closing starts, while the
    // instance lives on until the slide ends, so the two cannot stand in for each other as a sign
    // that the shop is gone.
    shop->destroy();
    shop->destroy();
    EXPECT_FALSE(client::toMainmenu);
    EXPECT_EQ(shopClass::getInstace(), shop);  // still there while it slides down
    driver.advance(350);
    EXPECT_EQ(shopClass::getInstace(), nullptr);
    EXPECT_FALSE(driver.findByName("shop"));
  }
}

TEST_F(Shop, TabLockAndTheSelectedTab) {
  auto shop = openShop(4);
  EXPECT_EQ(shop->shopOpened, "avatars");
  driver.advance(300);
  ASSERT_TRUE(tapNamed("tab5"));
  EXPECT_EQ(shop->shopOpened, "tolls");
  // No time passes between the two taps, so the lock is still on. The tap is taken, which makes
  // tapNamed true, but the page stays as it was.
  ASSERT_TRUE(tapNamed("tab7"));  // within 250 ms of the first
  EXPECT_EQ(shop->shopOpened, "tolls");
  driver.advance(300);
  // The selected tab shows only its highlighted image, which does nothing.
  auto page = shop->_shopGroup;
  EXPECT_FALSE(tapNamed("tab5"));
  EXPECT_EQ(shop->_shopGroup, page);
  ASSERT_TRUE(tapNamed("tab6"));
  EXPECT_EQ(shop->shopOpened, "colorSet");
}

TEST_F(Shop, BuyingAToolWithEnoughCoins) {
  auto m = liveMenu();
  profile->setCoinsCount(3500);
  auto shop = openShop(5);
  ASSERT_TRUE(tapNamed("buy_D8"));
  // The event is counted when the buy button is tapped, before the player confirms. The request
  // goes out after Yes.
  EXPECT_EQ(eventCount("shop_buydrawTools"), 1u);
  EXPECT_TRUE(onScreenText(shopClass::kBuyToolText));
  yes();
  auto sent = sentOn("connector.gameHandler.unlockeDrawingTool");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(net.sent[sent[0]].msg, json({{"did", "D8"}}));
  EXPECT_TRUE(shop->_spinnerObj);
  // The reply carries both the owned tools and the new balance. The header takes the 500 from it,
  // the row swaps its buy button for the owned mark, and the live menu is told once to update its
  // coins.
  net.answer(sent[0], {{"tools", json::array({"D1", "D8"})}, {"coins", 500}});
  EXPECT_FALSE(shop->_spinnerObj);
  EXPECT_EQ(shop->coinsCountTxt->text(), "500");
  EXPECT_FALSE(shop->rows["D8"].buyButton->group()->isVisible());
  EXPECT_TRUE(shop->rows["D8"].ownedMark->isVisible());
  EXPECT_EQ(m->count("updateCoinsCount"), 1u);
  EXPECT_FALSE(onScreenText(shopClass::kBuyToolText));  // the confirmation closed
  // An owned tool's frame does nothing.
  ASSERT_TRUE(tapNamed("item_D8"));
  EXPECT_EQ(eventCount("shop_buydrawTools"), 1u);
}

TEST_F(Shop, PurchaseRefusals) {
  // One refused purchase. An empty reply means that no request may be sent at all. coins is both
  // the starting balance and the expected final one, and message says whether the not-enough-coins
  // text must appear.
  struct Row {
    const char* name;
    long long coins;
    std::optional<json> reply;
    bool message;
  };
  const Row rows[] = {
      {"too few coins", 900, std::nullopt, true},
      {"NC", 5000, json("NC"), true},
      {"malformed", 5000, json{{"coins", 10}}, false},
      {"error", 5000, json{{"error", "db"}}, false},
  };
  for (const Row& r : rows) {
    profile->setCoinsCount(r.coins);
    auto shop = openShop(6);
    // Requests from earlier rows stay in net.sent, so the first row compares against this count
    // and not against zero.
    const std::size_t before = net.sent.size();
    ASSERT_TRUE(tapNamed("buy_DD")) << r.name;
    yes();
    if (r.reply) {
      ASSERT_TRUE(answer("connector.gameHandler.unlockeDrawingTool", *r.reply)) << r.name;
    } else {
      EXPECT_EQ(net.sent.size(), before) << r.name;
    }
    EXPECT_FALSE(shop->_spinnerObj) << r.name;
    // In the malformed row the reply names a balance of 10 but has no tools list. The profile must
    // stay at 5000, so a reply is not applied in part.
    EXPECT_EQ(profile->getCoinsCount(), r.coins) << r.name;
    EXPECT_TRUE(shop->rows["DD"].buyButton->group()->isVisible()) << r.name;
    EXPECT_FALSE(shop->rows["DD"].ownedMark->isVisible()) << r.name;
    EXPECT_EQ(onScreenText(shopClass::kNotEnoughCoins), r.message) << r.name;
    // A message left open by one row would still be found in the next, and the last two rows
    // expect none. The 400 ms below let the slide finish, since openShop needs the old instance
    // gone.
    if (auto* popups = client::popupuiClass::getInstace()) popups->destroy();
    shop->destroy();
    driver.advance(400);
  }
}

TEST_F(Shop, BuyingATitleSelectsIt) {
  profile->setCoinsCount(10000);
  auto shop = openShop(7);
  ASSERT_TRUE(tapNamed("item_tk"));  // the frame of a title not owned starts the purchase
  EXPECT_TRUE(onScreenText(shopClass::kBuyTitleText));
  yes();
  ASSERT_TRUE(
      answer("connector.gameHandler.unlockTitle", {{"title", json::array({"tk"})}, {"coins", 0}}));
  // The purchase reply alone sets off this second request, without another tap. Buying and
  // selecting are two round trips, and the selected mark waits for the second.
  auto change = sentOn("connector.dataBaseHandler.changeCurrentTitle");
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(net.sent[change[0]].msg["tid"], "tk");
  EXPECT_TRUE(shop->rows["tk"].selectButton->group()->isVisible());
  EXPECT_FALSE(shop->rows["tk"].selected_Img->isVisible());  // only when the server confirms
  net.answer(change[0], {{"titleUpdated", true}});
  EXPECT_TRUE(shop->rows["tk"].selected_Img->isVisible());
  EXPECT_EQ(shop->titleCurText->text(), "VENGEFUL");
  EXPECT_EQ(profile->getcurrentTitle(), "tk");
}

TEST_F(Shop, AvatarSelectionSpinnerEndsOnAnyReplyOrByItself) {
  profile->setavatar(json::array({"a1", "a2"}));
  profile->setcurrentavatar("a1");
  auto shop = openShop(4);
  // Unconfirmed: the spinner goes at once, the mark stays.
  ASSERT_TRUE(tapNamed("item_a2"));
  // Exactly one spinner for one selection. The refusal must take it down without moving the mark
  // from a1.
  ASSERT_EQ(client::spinnerModule::get().count(), 1u);
  ASSERT_TRUE(answer("connector.dataBaseHandler.changeCurrentavatar", {{"avatarUpdated", false}}));
  EXPECT_FALSE(up(client::spinnerModule::get().getInstace()));
  EXPECT_TRUE(shop->rows["a1"].selected_Img->isVisible());
  // No reply at all: it ends after its time-out.
  ASSERT_TRUE(tapNamed("item_a2"));
  // Holds this very spinner, so the check after the time-out is about the same object and not
  // about whatever the module returns by then.
  auto spinner = client::spinnerModule::get().getInstace();
  EXPECT_TRUE(up(spinner));
  driver.advance(shopClass::kSelectTimeoutMs + 100);
  EXPECT_FALSE(up(spinner));
  // Confirmed: the mark moves and the header redraws.
  ASSERT_TRUE(tapNamed("item_a2"));
  ASSERT_TRUE(answer("connector.dataBaseHandler.changeCurrentavatar", {{"avatarUpdated", true}}));
  EXPECT_TRUE(shop->rows["a2"].selected_Img->isVisible());
  EXPECT_FALSE(shop->rows["a1"].selected_Img->isVisible());
  EXPECT_EQ(profile->getcurrentavatar(), "a2");
  // Tapping the current avatar does nothing.
  const std::size_t before = net.sent.size();
  ASSERT_TRUE(tapNamed("item_a2"));
  EXPECT_EQ(net.sent.size(), before);
}

TEST_F(Shop, LateRepliesAfterClosingTouchNothingFreed) {
  profile->setCoinsCount(5000);
  auto shop = openShop(5);
  ASSERT_TRUE(tapNamed("buy_D4"));
  yes();
  shop->destroy();
  driver.advance(400);
  // Drops the test's own reference after the slide has ended, so the test no longer keeps the shop
  // alive when the reply arrives. A reply handler that relied on the shop still existing would
  // fail here.
  shop.reset();
  ASSERT_TRUE(answer("connector.gameHandler.unlockeDrawingTool",
                     {{"tools", json::array({"D4"})}, {"coins", 3500}}));
  EXPECT_EQ(profile->getCoinsCount(), 3500);  // the store still learns it
}

TEST_F(Shop, TreasurePageFreeBoxesAndPrice) {
  profile->setCoinsCount(500);
  profile->setRewards({{"treasureCount", 1}});
  auto shop = openShop();
  EXPECT_TRUE(driver.findByName("freeTreasureBadge"));
  EXPECT_TRUE(onScreenText("FREE"));
  EXPECT_TRUE(onScreenText("x1"));
  ASSERT_TRUE(tapNamed("treasureButton"));
  EXPECT_EQ(eventCount("shop_buytreasure"), 1u);
  // The request is looked for after 2100 ms. TreasureBoxForCoins uses the same wait, where it
  // gives a late request time to show up before the test says there was none.
  driver.advance(2100);
  auto sent = sentOn(client::treasureAnimClass::kRoute);
  ASSERT_EQ(sent.size(), 1u);
  // A stored box sends this flag alone, while a box paid for with coins sends isPurchase. The
  // comparison is exact, so an extra key would fail it.
  EXPECT_EQ(net.sent[sent[0]].msg, json({{"usePurchasedTres", true}}));
  // The reply spends the box: the badge goes and the page shows the price.
  net.answer(sent[0],
             {{"msg", "CN"}, {"coins", 600}, {"giftId", 100}, {"rewards", {{"treasureCount", 0}}}});
  EXPECT_FALSE(shop->freeTreasureBtn);
  EXPECT_TRUE(onScreenText("800"));
  EXPECT_EQ(shop->coinsCountTxt->text(), "600");
}

TEST_F(Shop, TreasureBoxForCoins) {
  profile->setCoinsCount(700);
  auto shop = openShop();
  ASSERT_TRUE(tapNamed("treasureButton"));
  EXPECT_TRUE(onScreenText(shopClass::kBuyTreasureText));
  yes();  // 800 against 700
  EXPECT_TRUE(onScreenText(shopClass::kNotEnoughCoins));
  driver.advance(2100);
  EXPECT_TRUE(sentOn(client::treasureAnimClass::kRoute).empty());
  // Closes the message before the second try, so the next Yes answers a new confirmation. With 900
  // coins the price of 800 is covered and the request goes out.
  if (auto* popups = client::popupuiClass::getInstace()) popups->destroy();
  profile->setCoinsCount(900);
  ASSERT_TRUE(tapNamed("treasureButton"));
  yes();
  driver.advance(2100);
  auto sent = sentOn(client::treasureAnimClass::kRoute);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(net.sent[sent[0]].msg, json({{"isPurchase", true}}));
}

TEST_F(Shop, GainFlashAndAdFreeClosesTheShop) {
  auto shop = openShop();
  const double y = shop->coinsCountTxt->y();
  // The gain text pushes the balance down while it shows. After 5400 ms the balance must be back
  // at exactly its old y, or repeated gains would make it drift.
  shop->_showAddedCoins(500);
  EXPECT_EQ(shop->addedCoinsTxt->text(), "+500");
  EXPECT_GT(shop->coinsCountTxt->y(), y);
  driver.advance(5400);
  EXPECT_DOUBLE_EQ(shop->coinsCountTxt->y(), y);
  // The ad-free prize closes an open shop.
  client::treasureAnimClass::Params p;
  p.isPurchase = true;
  // Started directly and not through the shop's button, so the shop closes because of the reply
  // and not because of a tap on it.
  client::treasureAnimClass::new_(p);
  driver.advance(2100);
  ASSERT_TRUE(answer(client::treasureAnimClass::kRoute, {{"msg", "AG"}}));
  driver.advance(400);
  EXPECT_EQ(shopClass::getInstace(), nullptr);
}

TEST_F(Shop, ScreenshotsOfEachPage) {
  profile->setCoinsCount(4200);
  profile->setTitles(json::array({"tb", "t1"}));
  profile->setcurrentTitle("tb");
  profile->setavatar(json::array({"a1", "a3"}));
  profile->setcurrentavatar("a3");
  profile->setDrawTools(json::array({"D1", "D5", "DD"}));
  auto shop = openShop();
  // Switches pages inside one open shop through createButtons, which also covers replacing an
  // existing page. The profile above mixes owned, selected and unowned items so that the pages
  // show different row states.
  for (int id : {3, 4, 5, 6, 7}) {
    shop->createButtons(id);
    driver.advance(300);
    EXPECT_TRUE(driver.screenshot(shotPath("shop_page_" + std::to_string(id))));
  }
}

}  // namespace

namespace {

TEST_F(Shop, TheMenusShopButtonTogglesItThroughThePanelProtocol) {
  auto m = liveMenu();
  client::BottomPanels panels;
  auto group = engine::display::newGroup(display().stageShared());
  // The same call opens and closes: the first builds the shop, the next one slides it out. Each
  // needs the 400 ms before its result is checked.
  panels.toggleShop(group);
  driver.advance(400);
  auto shop = shopClass::getInstace();
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->shopOpened, "treasureBox");
  EXPECT_EQ(m->count("tofrontForFriend"), 1u);
  EXPECT_DOUBLE_EQ(shop->_group->y(), 0);
  // The header sits below the menu's ad strip.
  EXPECT_GE(shop->topbar->y() - shop->topbar->contentHeight() / 2, 194 - 0.5);
  panels.toggleShop(group);
  driver.advance(400);
  EXPECT_EQ(shopClass::getInstace(), nullptr);
  // Dropped with the menu: freed at once, so the next menu can open it again.
  panels.toggleShop(group);
  ASSERT_TRUE(shopClass::getInstace());
  // No time is advanced between this call and the check, unlike after toggleShop, so dropAll may
  // not wait for a slide.
  panels.dropAll();
  EXPECT_EQ(shopClass::getInstace(), nullptr);
}

TEST_F(Shop, TheBackKeyClosesTheOpenShop) {
  auto m = liveMenu();
  client::BottomPanels panels;
  panels.toggleShop(engine::display::newGroup(display().stageShared()));
  driver.advance(400);
  ASSERT_TRUE(shopClass::getInstace());
  ASSERT_TRUE(client::toMainmenu);
  // The release returns false even though it closes the shop, so the return value does not tell
  // whether something was closed. The 400 ms that follow are for the slide.
  EXPECT_FALSE(back_key_test::releaseBackKey());
  driver.advance(400);
  EXPECT_EQ(shopClass::getInstace(), nullptr);
  EXPECT_FALSE(client::toMainmenu);
}

}  // namespace
