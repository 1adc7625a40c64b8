/*
 * Checks how buying avatars, titles and draw tools with coins is decided, sent and stored. Most
 * cases build a Shop, set a balance and call an unlock on a manager whose requests and dialogs are
 * only recorded. If the balance covers the price, a request is sent and the test answers it by
 * hand; if not, the manager refuses locally with a dialog. The outcome is then read from the
 * callback results, the profile and the dialogs. The last two tests build the parts themselves, to
 * destroy the manager before its reply and to show a real dialog.
 */
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <memory>
#include <testing/Driver.hpp>

#include "client/fakes.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "support/RecordingDialogs.hpp"

using nlohmann::json;

namespace {

// One player's profile, link and dialogs, new for each case. The order of the members matters: the
// manager is given the profile and the requester, so both come before it and outlive it, and the
// two references name fields of the recorder declared above them.
struct Shop {
  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  ProfileManager profile{storage};
  RecordingRequester net;
  unlockManager unlock{profile, &net};
  std::shared_ptr<RecordingDialogs> recorder = std::make_shared<RecordingDialogs>();
  int& closes = recorder->closes;
  std::vector<json>& dialogs = recorder->shown;
  std::vector<bool> results;

  Shop() {
    profile.setLogSink([](const std::string&) {});
    unlock.setLogSink([](const std::string&) {});
    profile.initialize();
    unlock.setDialogs(recorder);
  }
  unlockManager::UnlockCallback done() {
    return [this](bool ok) { results.push_back(ok); };
  }
};

}  // namespace

TEST(CoinUnlock, PriceAgainstBalanceDecidesWhetherToAsk) {
  {
    Shop s;  // price equal to the balance
    // The price must be covered, not exceeded: 900 coins against 900 are enough.
    s.profile.setCoinsCount(900);
    s.unlock.unlockAvaterInDB({{"avatarId", "a1"}}, s.done());
    ASSERT_EQ(s.net.sent.size(), 1u);
    EXPECT_EQ(s.net.sent[0].route, "connector.gameHandler.unlockedAvatar");
    // The caller's avatarId becomes aid in the request; titles keep titleId, and draw tools use
    // did.
    EXPECT_EQ(s.net.sent[0].msg, json({{"aid", "a1"}}));
  }
  {
    Shop s;  // a level-won title at price 0 with no balance at all
    s.unlock.unlockTitleInDB({{"titleId", "t3"}});
    ASSERT_EQ(s.net.sent.size(), 1u);
    EXPECT_EQ(s.net.sent[0].route, "connector.gameHandler.unlockTitle");
    EXPECT_EQ(s.net.sent[0].msg, json({{"titleId", "t3"}}));
  }
  {
    Shop s;  // 1000 against 999: dialog, false, nothing sent
    s.profile.setCoinsCount(999);
    s.unlock.unlockTitleInDB({{"titleId", "tb"}}, s.done());
    EXPECT_TRUE(s.net.sent.empty());
    EXPECT_EQ(s.results, std::vector<bool>{false});
    EXPECT_EQ(s.closes, 1);
    ASSERT_EQ(s.dialogs.size(), 1u);
    EXPECT_EQ(s.dialogs[0]["kind"], "popups");
    EXPECT_EQ(s.dialogs[0]["options"]["msgg"], "not_enough_coins");
    EXPECT_EQ(s.dialogs[0]["options"]["text"], "You don't have enough coins to purchase this item");
    EXPECT_EQ(s.dialogs[0]["options"]["headLinetext"], "");
    EXPECT_EQ(s.dialogs[0]["options"]["okPopUp"], true);
  }
  {
    Shop s;  // a price raised by the price list counts
    s.profile.setCoinsCount(1500);
    // D5 now costs 2000, so 1500 coins fall short and the refusal comes without asking the server.
    s.unlock.updateCost({{"toolsCost", {{"D5", 2000}}}});
    s.unlock.unlockDrawToolInDB({{"DrawToolId", "D5"}}, s.done());
    EXPECT_TRUE(s.net.sent.empty());
    EXPECT_EQ(s.results, std::vector<bool>{false});
  }
}

TEST(CoinUnlock, RepliesStoreWhatTheyHold) {
  {
    Shop s;  // "NC": refused, nothing stored
    s.profile.setCoinsCount(5000);
    s.unlock.unlockTitleInDB({{"titleId", "tb"}}, s.done());
    s.net.answerLast("NC");
    EXPECT_EQ(s.results, std::vector<bool>{false});
    EXPECT_EQ(s.closes, 1);  // the caller's confirmation is closed first
    EXPECT_EQ(s.dialogs.size(), 1u);
    EXPECT_EQ(s.profile.getCoinsCount(), 5000);
    EXPECT_TRUE(s.profile.getTitles().is_null());
  }
  {
    Shop s;  // coins without tools: not an unlock, nothing stored
    s.profile.setCoinsCount(2000);
    s.profile.setDrawTools(json::array({"D1"}));
    s.unlock.unlockDrawToolInDB({{"DrawToolId", "D5"}}, s.done());
    EXPECT_EQ(s.net.sent[0].msg, json({{"did", "D5"}}));
    // Success is judged by the owned list, not by the balance, so a reply with coins alone leaves
    // even the coins as they were.
    s.net.answerLast({{"coins", 500}});
    EXPECT_EQ(s.results, std::vector<bool>{false});
    EXPECT_EQ(s.profile.getCoinsCount(), 2000);
    EXPECT_EQ(s.profile.getDrawTools(), json::array({"D1"}));
    EXPECT_TRUE(s.dialogs.empty());
  }
  {
    Shop s;  // tools with a balance that is not a number: the list is kept, the balance not
    s.profile.setCoinsCount(2000);
    s.unlock.unlockDrawToolInDB({{"DrawToolId", "D5"}}, s.done());
    s.net.answerLast({{"tools", json::array({"D1", "D5"})}, {"coins", "lots"}});
    EXPECT_EQ(s.results, std::vector<bool>{true});
    EXPECT_EQ(s.profile.getDrawTools(), json::array({"D1", "D5"}));
    EXPECT_EQ(s.profile.getCoinsCount(), 2000);
  }
  {
    Shop s;  // owned avatars as a JSON text
    s.profile.setCoinsCount(1500);
    s.unlock.unlockAvaterInDB({{"avatarId", "a2"}}, s.done());
    // Both values arrive as text. The list is parsed and "0" is read as a number, so the balance
    // really drops to 0 instead of being taken as missing.
    s.net.answerLast({{"avatarDetails", R"(["a1","a2"])"}, {"coins", "0"}});
    EXPECT_EQ(s.profile.getprofiledata()["avatar"], json::array({"a1", "a2"}));
    EXPECT_EQ(s.profile.getCoinsCount(), 0);
    EXPECT_EQ(s.results, std::vector<bool>{true});
  }
  {
    Shop s;  // an error object or another shape: refused without the dialog
    s.unlock.unlockTitleInDB({{"titleId", "t1"}}, s.done());
    s.net.answerLast({{"error", "db down"}});
    s.unlock.unlockTitleInDB({{"titleId", "t1"}}, s.done());
    s.net.answerLast(42);
    EXPECT_EQ(s.results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(s.dialogs.empty());
  }
  {
    Shop s;  // link down: no dialog, no callback
    s.net.connected = false;
    s.unlock.unlockTitleInDB({{"titleId", "t1"}}, s.done());
    EXPECT_TRUE(s.results.empty());
    EXPECT_TRUE(s.dialogs.empty());
  }
}

TEST(CoinUnlock, LateReplyAfterTheServiceIsGoneDoesNothing) {
  auto storage = std::make_shared<MemoryProfileStorage>();
  ProfileManager profile(storage);
  profile.initialize();
  RecordingRequester net;
  bool called = false;
  {
    // The manager dies at the end of this scope while the requester still holds its reply handler,
    // so the answer below reaches a handler whose owner is gone. It must not run the caller's
    // callback.
    unlockManager u(profile, &net);
    u.unlockTitleInDB({{"titleId", "t1"}}, [&](bool) { called = true; });
  }
  net.answerLast({{"title", json::array({"t1"})}});
  EXPECT_FALSE(called);
}

// The refusal through the app's dialog factory: one message dialog with the text, and its OK
// closes it.
TEST(CoinUnlock, RefusalShowsTheFactorysMessageDialog) {
  // Declared first and so destroyed last, after the manager and the profile.
  engine::test::Driver driver;
  driver.display();
  driver.input();
  client::popupuiClass::setHost({});
  auto storage = std::make_shared<MemoryProfileStorage>();
  ProfileManager profile(storage);
  profile.setLogSink([](const std::string&) {});
  profile.initialize();
  profile.setCoinsCount(999);
  RecordingRequester net;
  unlockManager unlock(profile, &net);
  // The factory replaces the recorder used in the other cases, so the refusal builds a dialog
  // whose text can be searched for on the display.
  unlock.setDialogs(unlockManager::factoryDialogs());
  std::vector<bool> results;
  unlock.unlockTitleInDB({{"titleId", "tb"}}, [&](bool ok) { results.push_back(ok); });
  driver.step();
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(net.sent.empty());
  ASSERT_NE(client::popupuiClass::getInstace(), nullptr);
  auto text = driver.findTextContaining("You don't have enough coins to purchase this item");
  ASSERT_TRUE(text);
  EXPECT_TRUE(engine::test::Driver::onScreen(*text));
}
