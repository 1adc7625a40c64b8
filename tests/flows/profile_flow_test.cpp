// The profile store and the data-handler client against the stand-in server over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data_flow_fixture.hpp"
#include "support/RecordingDialogs.hpp"

namespace {

using nlohmann::json;
using pictorio::server::Received;

// Sends real requests through db and unlock, then checks both ends: what the local profile holds
// after the reply and what the server received or refused. The fixture wires scenes, log sinks and
// dialogs before a test body runs, and most tests create a guest first so that there is an account
// to ask about. A request's callback sets a local variable, and the test pumps until that variable
// changes before it reads any result. The log lines, the loading-scene count and the recorded
// dialogs live in the fixture, where tests read the side effects.
class ProfileFlow : public linkflow::DataFlow {
 protected:
  void SetUp() override {
    // The base set-up goes first, because the lines below dereference db and unlock, which this
    // class inherits.
    DataFlow::SetUp();
    struct Scenes : client::NullDealerScenes {
      explicit Scenes(ProfileFlow& f) : flow(f) {}
      // A reference back to the fixture, so opening the loading scene becomes a count that a test
      // can wait on.
      ProfileFlow& flow;
      void openLoadingScene() override { ++flow.loadingScenes; }
    };
    dbDealer::Ports ports;
    ports.scenes = std::make_shared<Scenes>(*this);
    db->setPorts(ports);
    db->setLogSink([this](const std::string& l) { logs.push_back(l); });
    unlock->setLogSink([this](const std::string& l) { logs.push_back(l); });
    unlock->setDialogs(dialogs);
  }

  // A temporary player gets a guest account and reconnects as it.
  json newGuest() { return createGuest(1000); }

  // Turns the callback into a return value. The callback writes to locals by reference, so it has
  // to have run before this returns.
  json fetch() {
    json reply;
    int calls = 0;
    db->fetchDetails([&](const json& r) {
      reply = r;
      ++calls;
    });
    EXPECT_TRUE(pump([&] { return calls > 0; }));
    // Keeps time running after the first callback, so a duplicate one would show up as a count of
    // 2.
    advance(200);
    EXPECT_EQ(calls, 1);
    return reply;
  }

  void noSecretAnywhere() {
    auto key = profile->getsecretKey();
    // Without a key there is nothing to search for, and the dereferences below need a value.
    if (!key) return;
    for (const auto& l : logs)
      EXPECT_EQ(l.find(*key), std::string::npos) << l;
    for (const auto& l : rt->console().lines())
      EXPECT_EQ(l.find(*key), std::string::npos) << l;
    EXPECT_EQ(storage->entries[profile_record::kEntryName].find(*key), std::string::npos);
  }

  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  int loadingScenes = 0;
};

TEST_F(ProfileFlow, NewGuestLoadsItsDetails) {
  json created = newGuest();
  ASSERT_EQ(created["uid"].get<std::string>()[0], 'G');
  json reply = fetch();
  EXPECT_TRUE(reply.contains("profile"));
  EXPECT_EQ(profile->getCoinsCount(), 1000);
  EXPECT_EQ(profile->getLevel(), 1);
  EXPECT_TRUE(profile->getUserName().has_value());
  EXPECT_EQ(profile->getLifeCount(), 5);
  auto got = server->received();
  bool sawKey = false;
  for (const auto& r : got) {
    if (r.route == "connector.dataBaseHandler.fetchDetailsNeedAtStart") {
      // Each matching request overwrites the flag, so the last one decides; it must carry both the
      // key and the id handed out at creation.
      sawKey = r.body["sK"] == created["sK"] && r.body["uid"] == created["uid"];
    }
  }
  EXPECT_TRUE(sawKey);
  noSecretAnywhere();
}

TEST_F(ProfileFlow, AWrongKeyResetsTheAccount) {
  newGuest();
  // Only the local copy changes. The account on the server keeps the key it was created with, so
  // the next fetch carries one that does not match.
  profile->setsecretKey("not-the-key");
  bool called = false;
  db->fetchDetails([&](const json&) { called = true; });
  // Waits on the scene count because the fetch callback is expected not to run on this path;
  // waiting for it would only run out the time.
  ASSERT_TRUE(pump([&] { return loadingScenes > 0; }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(profile->getUserID());
  EXPECT_FALSE(profile->getsecretKey());
  EXPECT_EQ(net.disconnects, 1);
  EXPECT_TRUE(storage->secrets.empty());
}

TEST_F(ProfileFlow, FriendsResolveInBatchesOfFour) {
  // Six friends and one pending request, and a backlog message, kept by the server.
  std::vector<std::string> others;
  // Each new guest becomes the connected player, so the account created last, after these seven,
  // is the one that fetches. Indexes 0 to 5 become friends and index 6 the pending request.
  for (int i = 0; i < 7; ++i)
    others.push_back(newGuest()["uid"].get<std::string>());
  json me = newGuest();
  std::string uid = me["uid"].get<std::string>();
  server->call([&](pictorio::server::State& s) {
    json& a = s.data["accounts"][uid];
    for (int i = 0; i < 6; ++i)
      a["friends"]["friends"].push_back(others[i]);
    a["friends"]["pending"].push_back(others[6]);
    a["friends"]["pending"].push_back("Gnobody");  // no longer resolves
    a["backlog"][others[0]] = json::array({"hello", "are you there"});
  });
  json reply = fetch();
  const json& store = profile->getfriends();
  ASSERT_EQ(store["friends"].size(), 6u);
  EXPECT_EQ(store["friends"][5]["uid"], others[5]);
  // Two ids were pending, but the one without an account is dropped from the result.
  EXPECT_EQ(store["pending"].size(), 1u);
  EXPECT_EQ(reply["friends"], store);
  // At four ids a request, six friends take two requests (4 + 2) and the two pending ids take one,
  // which makes 3. A single merged list of eight would need only 2.
  EXPECT_EQ(countReceived([](const Received& r) {
              return r.route == "connector.dataBaseHandler.fetchFriendsNeedAtStart";
            }),
            3u);
  EXPECT_EQ(profile->getMsgTable()[others[0]].size(), 2u);
  EXPECT_EQ(profile->getChatCount()[others[0]]["count"], 2);
  // The backlog is delivered once.
  fetch();
  // A second delivery appended to the first would make this 4.
  EXPECT_EQ(profile->getMsgTable()[others[0]].size(), 2u);
}

TEST_F(ProfileFlow, CoinUnlocksAreDecidedByTheServer) {
  newGuest();
  fetch();
  std::vector<bool> results;
  // One callback serves both unlocks, so the size of results tells which answer has arrived.
  auto done = [&](bool ok) { results.push_back(ok); };
  unlock->unlockTitleInDB({{"titleId", "tb"}}, done);
  ASSERT_TRUE(pump([&] { return results.size() == 1; }));
  EXPECT_TRUE(results[0]);
  // The balance was 1000 after the fetch, so this unlock spends all of it and leaves the server's
  // account at 0 for the next step.
  EXPECT_EQ(profile->getCoinsCount(), 0);
  EXPECT_EQ(profile->getTitles(), json::array({"tb"}));
  // A balance the client believes in but the server does not: "NC".
  profile->setCoinsCount(5000);
  // The refusal must leave the local record alone: the balance stays at 5000, no avatar is added,
  // and the player sees a single dialog.
  unlock->unlockAvaterInDB({{"avatarId", "a2"}}, done);
  ASSERT_TRUE(pump([&] { return results.size() == 2; }));
  EXPECT_FALSE(results[1]);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0]["options"]["msgg"], "not_enough_coins");
  EXPECT_EQ(profile->getCoinsCount(), 5000);
  EXPECT_TRUE(profile->getavatar().empty());
}

TEST_F(ProfileFlow, AccountSwitchOnALiveLink) {
  profile->setUserID("t777");
  connect();
  json created;
  // Creating the account does not move the link, which still belongs to t777 until updateUID is
  // answered.
  db->createNewGuestUser(json::object(), [&](const json& r) { created = r; });
  ASSERT_TRUE(pump([&] { return !created.is_null(); }));
  json switched;
  // This goes through the binding directly, so the profile is not updated by it; the id and key
  // are set by hand once the reply is in.
  net.binding->request("connector.entryHandler.updateUID",
                       {{"newUID", created["uid"]}, {"VCode", 1023}},
                       [&](const json& r) { switched = r; });
  ASSERT_TRUE(pump([&] { return !switched.is_null(); }));
  EXPECT_EQ(switched["uid"], created["uid"]);
  profile->setUserID(created["uid"].get<std::string>());
  profile->setsecretKey(created["sK"].get<std::string>());
  // The link's user is now the guest: a coin unlock is charged to that account.
  bool unlocked = false;
  unlock->unlockTitleInDB({{"titleId", "t1"}}, [&](bool ok) { unlocked = ok; });
  ASSERT_TRUE(pump([&] { return unlocked; }));
  json none;
  // Asks for an id that no account was created for and expects an error code in the reply, not
  // silence.
  net.binding->request("connector.entryHandler.updateUID", {{"newUID", "Gnobody"}},
                       [&](const json& r) { none = r; });
  ASSERT_TRUE(pump([&] { return !none.is_null(); }));
  EXPECT_EQ(none["code"], 500);
}

TEST_F(ProfileFlow, OtherRoutesAnswerWhatTheClientReads) {
  newGuest();
  fetch();
  json level;
  db->getLevelDetails(nullptr, [&](const json& r) { level = r; });
  ASSERT_TRUE(pump([&] { return !level.is_null(); }));
  EXPECT_EQ(level["level"], 1);
  EXPECT_TRUE(level.contains("tc"));

  json skip;
  db->fetchCoinsToSkipLevel({{"uid", *profile->getUserID()}}, [&](const json& r) { skip = r; });
  ASSERT_TRUE(pump([&] { return !skip.is_null(); }));
  EXPECT_EQ(skip, json({{"level", 2}, {"coins", 0}}));
  // Back to null, or the next pump would end at once on the old reply. The second ask must differ
  // from the first: level 2 for 0 coins, then "N".
  skip = nullptr;
  db->fetchCoinsToSkipLevel({{"uid", *profile->getUserID()}}, [&](const json& r) { skip = r; });
  ASSERT_TRUE(pump([&] { return !skip.is_null(); }));
  EXPECT_EQ(skip, json({{"msg", "N"}}));

  bool avatar = false;
  db->changeCurrentavatar({{"Aid", "a3"}}, [&](const json&) { avatar = true; });
  ASSERT_TRUE(pump([&] { return avatar; }));
  EXPECT_EQ(profile->getcurrentavatar(), "a3");

  bool ad = false;
  db->setTimeWhenPlayAd(nullptr, [&](const json&) { ad = true; });
  ASSERT_TRUE(pump([&] { return ad; }));
  // Cleared for the same reason, as the second ad request reuses the flag.
  ad = false;
  db->getTimeLastHePlayedAd(nullptr, [&](const json&) { ad = true; });
  ASSERT_TRUE(pump([&] { return ad; }));
  // The ad time was recorded a moment ago, so the wait is still running, with 9 in its minute
  // field.
  EXPECT_FALSE(profile->getAdPlayTimerOver());
  EXPECT_EQ(profile->getAndSetTimeRemaningToShowAds()["minute"], 9);

  json found;
  db->searchFriends({{"searchText", "Guest"}}, [&](const json& r) { found = r; });
  // An empty result also ends this wait, since an empty array is not null.
  ASSERT_TRUE(pump([&] { return !found.is_null(); }));
  EXPECT_TRUE(found.is_array());
  noSecretAnywhere();
}

}  // namespace
