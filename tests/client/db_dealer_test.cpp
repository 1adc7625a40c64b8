/*
 * Drives dbDealer, which turns client calls into server requests and puts the replies into the
 * profile. Each test builds a Dealer, makes a call, checks the recorded route and body, then
 * answers by index or answers the last request. Results show up in the profile, in the in-memory
 * storage and in the recording ports. Delays run on the runtime's timers, so a test moves time on
 * with advance() and never waits. The tests cover the start-up load with its retries, chat backlog
 * and friend batches, then the plain routes, the key mismatch reset and a link that is down.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <memory>

#include "client/fakes.hpp"
#include "scripts/class/dbDealer.hpp"
#include "support/TestRuntime.hpp"

using nlohmann::json;

namespace {

constexpr const char* kKey = "sekret-key-123";

// A dbDealer with everything around it replaced by recorders. The runtime, profile and requester
// are declared before db because its constructor is given them; they are therefore also destroyed
// after it.
struct Dealer {
  engine::Runtime rt{testsupport::runtimeOptions(std::filesystem::temp_directory_path() /
                                                 "pictorio-dbdealer-test")};
  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  ProfileManager profile{storage};
  RecordingRequester net;
  dbDealer db{profile, &net, rt.timers()};
  std::vector<std::string> logs;
  std::vector<json> replies;
  std::vector<json> invites;
  std::vector<std::pair<std::string, std::string>> props;
  // The scene and platform ports read these two flags at the moment they are asked, so a test may
  // change them between calls.
  bool loadingCurrent = false;
  bool simulator = false;
  int opened = 0, restarted = 0, menuBadge = 0, friendsBadge = 0;

  // The dealer's neighbours, recording into the fields above.
  struct Scenes : client::NullDealerScenes {
    // The ports refer back to this Dealer and write into its fields, so a Dealer must stay where
    // it was built: a copy would still record into the first one.
    explicit Scenes(Dealer& dealer) : d(dealer) {}
    Dealer& d;
    bool isLoadingSceneCurrent() override { return d.loadingCurrent; }
    void openLoadingScene() override { ++d.opened; }
    void restartLoadingScene() override { ++d.restarted; }
  };
  struct Screens : client::NullDealerScreens {
    explicit Screens(Dealer& dealer) : d(dealer) {}
    Dealer& d;
    void mainMenuFriendsCount() override { ++d.menuBadge; }
    void friendsChatCountFunc() override { ++d.friendsBadge; }
    void showPartyPopUp(const json& i) override { d.invites.push_back(i); }
  };
  struct Analytics : client::NullAnalyticsPort {
    explicit Analytics(Dealer& dealer) : d(dealer) {}
    Dealer& d;
    void setUserProperty(const std::string& n, const std::string& v) override {
      d.props.emplace_back(n, v);
    }
  };
  struct Platform : client::NullPlatformPort {
    explicit Platform(Dealer& dealer) : d(dealer) {}
    Dealer& d;
    bool isSimulator() override { return d.simulator; }
  };

  // The log sink is set before initialize(), so lines logged from there on are caught. The profile
  // and the dealer log into the same vector, which lets one search cover both.
  Dealer() {
    profile.setLogSink([this](const std::string& l) { logs.push_back(l); });
    profile.initialize();
    profile.setUserID("G42");
    profile.setsecretKey(kKey);
    dbDealer::Ports ports;
    ports.scenes = std::make_shared<Scenes>(*this);
    ports.screens = std::make_shared<Screens>(*this);
    ports.analytics = std::make_shared<Analytics>(*this);
    ports.platform = std::make_shared<Platform>(*this);
    db.setPorts(ports);
    db.setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
  dbDealer::Callback collect() {
    return [this](const json& r) { replies.push_back(r); };
  }
  // Makes n numbered ids: uids(2, "Q") gives ["Q0","Q1"].
  json uids(int n, const std::string& prefix) {
    json a = json::array();
    for (int i = 0; i < n; ++i)
      a.push_back(prefix + std::to_string(i));
    return a;
  }
  // A batch reply that resolves the uids it was asked for.
  json resolve(const json& body) {
    // The four lists arrive as JSON text inside the body, so each is parsed before its ids are
    // turned into records. An empty list comes back as an empty array, which means the reply holds
    // all four keys.
    json reply = json::object();
    for (const char* k : {"friends", "pending", "removed", "blocked"}) {
      json asked = json::parse(body[k].get<std::string>());
      json records = json::array();
      for (const json& uid : asked)
        records.push_back({{"uid", uid}, {"nametoview", "n"}});
      reply[k] = records;
    }
    return reply;
  }
  // Searches the collected log lines and the runtime's console for the key. It sees only what was
  // logged so far, so it belongs at the end of a test.
  void noSecretInLogs() {
    for (const auto& l : logs)
      EXPECT_EQ(l.find(kKey), std::string::npos) << l;
    for (const auto& l : rt.console().lines())
      EXPECT_EQ(l.find(kKey), std::string::npos) << l;
  }
};

}  // namespace

TEST(FetchDetails, StoresTheServerMirrorAndKeepsTheLocalLevel) {
  Dealer d;
  // The server will send level 14; the local 12 has to survive while the other profile fields are
  // taken over.
  d.profile.setLevel(12);
  d.db.fetchDetails(d.collect());
  ASSERT_EQ(d.net.sent.size(), 1u);
  EXPECT_EQ(d.net.sent[0].route, "connector.dataBaseHandler.fetchDetailsNeedAtStart");
  EXPECT_EQ(d.net.sent[0].msg, json({{"uid", "G42"}, {"sK", kKey}}));
  json reply = {
      {"profile", {{"level", 14}, {"coins", 300}, {"adGift", true}, {"nametoview", "Zed"}}},
      {"stats", {{"gamesCount", 3}}},
      {"rewards", {{"hintCount", 2}}},
      {"isBanned", 1},
      {"picture", "http://pic"}};
  d.net.answer(0, reply);
  ASSERT_EQ(d.replies.size(), 1u);
  EXPECT_EQ(d.replies[0], reply);
  EXPECT_EQ(d.profile.getLevel(), 12);
  EXPECT_EQ(d.profile.getCoinsCount(), 300);
  // The server's adGift is what sets the ad-free flag.
  EXPECT_TRUE(d.profile.getRemoveAdd());
  EXPECT_EQ(d.profile.getUserName(), "Zed");
  EXPECT_EQ(d.profile.getProfileURL(), "http://pic");
  EXPECT_EQ(d.profile.getIsBanned(), 1);
  // Read from storage and not from the profile, to show that the values were written and not just
  // held in memory.
  json stored = d.storage->stored();
  EXPECT_EQ(stored["stats"]["gamesCount"], 3);
  EXPECT_EQ(stored["rewards"]["hintCount"], 2);
  EXPECT_EQ(stored["isBanned"], 1);
  d.noSecretInLogs();
}

TEST(FetchDetails, MissingOrMistypedFieldsTakeEmptyRecords) {
  Dealer d;
  d.profile.setstats(json{{"gamesCount", 9}});
  d.profile.setRemoveAdd(true);
  d.db.fetchDetails(d.collect());
  // Covers both ways a field can be unusable: stats and friends have the wrong type, while rewards
  // and profile are absent. The old stats must be emptied, not kept.
  d.net.answer(0, {{"stats", "oops"}, {"friends", 7}});
  ASSERT_EQ(d.replies.size(), 1u);
  EXPECT_EQ(d.profile.getprofiledata(), json({{"level", 1}}));  // the local level only
  EXPECT_EQ(d.profile.getStats(), json::object());
  EXPECT_EQ(d.profile.getRewards(), json::object());
  EXPECT_TRUE(d.profile.getRemoveAdd());  // no profile: the ad-free flag is left alone
  EXPECT_EQ(d.profile.getLevel(), 1);
}

// An error code, an error object and a reply that is no object at all take the same path: no
// callback, and one new request after a pause.
TEST(FetchDetails, FailuresAreAskedAgainAfterADelay) {
  for (const json& failure : {json{{"code", 500}}, json{{"error", "busy"}}, json("garbage")}) {
    SCOPED_TRACE(failure.dump());
    Dealer d;
    d.db.fetchDetails(d.collect());
    d.net.answer(0, failure);
    EXPECT_EQ(d.net.sent.size(), 1u);  // not at once
    d.rt.advance(900);
    EXPECT_EQ(d.net.sent.size(), 1u);
    // 900 ms was too early and 900 + 200 = 1100 ms is enough, which places the delay at about a
    // second without fixing it exactly.
    d.rt.advance(200);
    ASSERT_EQ(d.net.sent.size(), 2u);
    d.net.answer(0, failure);  // a stale answer to the first request changes nothing
    d.net.answer(1, {{"profile", json::object()}});
    // Long enough for another retry to fire if one were still pending; the single reply shows that
    // the good answer ended the cycle.
    d.rt.advance(5000);
    EXPECT_EQ(d.replies.size(), 1u);
  }
}

TEST(FetchDetails, KeyMismatchResetsAndGoesToTheLoadingScene) {
  for (bool loadingCurrent : {false, true}) {
    SCOPED_TRACE(loadingCurrent);
    Dealer d;
    d.loadingCurrent = loadingCurrent;
    d.profile.setUserName("Ann");
    d.profile.setCoinsCount(77);
    d.db.fetchDetails(d.collect());
    // The reply carries a profile as well. It must be ignored, which is why the balance is still
    // 77 below and not 1.
    d.net.answer(0, {{"sKMissMatch", true}, {"profile", {{"coins", 1}}}});
    EXPECT_TRUE(d.replies.empty());
    EXPECT_FALSE(d.profile.getUserID());
    EXPECT_FALSE(d.profile.getUserName());
    EXPECT_FALSE(d.profile.getsecretKey());
    // The stored secrets must go too, or the rejected key would be there again at the next start.
    EXPECT_TRUE(d.storage->secrets.empty());
    EXPECT_EQ(d.profile.getCoinsCount(), 77);  // nothing else is cleared
    EXPECT_EQ(d.net.emptyCallbacks, 1);
    EXPECT_EQ(d.net.disconnects, 1);
    // Just one of the two happens: the loading scene is opened from elsewhere, but restarted if it
    // is already the current one.
    EXPECT_EQ(d.opened, loadingCurrent ? 0 : 1);
    EXPECT_EQ(d.restarted, loadingCurrent ? 1 : 0);
    d.noSecretInLogs();
  }
}

TEST(FetchDetails, ChatBacklogKeepsTheNewestHundred) {
  Dealer d;
  json texts = json::array();
  for (int i = 0; i < 130; ++i)
    texts.push_back("m" + std::to_string(i));
  json backlog = {{"G7", texts}, {"G8", json::array({"hi"})}};
  // G8 starts with 2 unread messages, so the test can tell adding to a count from overwriting it.
  d.profile.getChatCount()["G8"] = {{"count", 2}};
  d.db.fetchDetails(d.collect());
  // Forgets the writes made during set-up, so the counts below belong to the load alone.
  d.storage->writes.clear();
  // The backlog is JSON text inside chat.chat, so it is decoded a second time after the reply
  // itself.
  d.net.answer(0, {{"chat", {{"chat", backlog.dump()}}}});
  // One write of the record for the whole load, one of each conversation and one of the index.
  EXPECT_EQ(d.storage->writesOf(profile_record::kEntryName), 1u);
  EXPECT_EQ(d.storage->writesOf(profile_record::chatEntryName("G7")), 1u);
  // 1 record + 2 conversations + 1 index = 4 writes. Writing once per message would give well over
  // a hundred.
  EXPECT_EQ(d.storage->writes.size(), 4u);
  json table = d.storage->storedChats();
  ASSERT_EQ(table["G7"].size(), 100u);
  // 130 texts less the 100 kept drops m0 to m29, so the first one left is m30. Each text is stored
  // with the sender's id and the player's own.
  EXPECT_EQ(table["G7"][0],
            json({{"friendUid", "G42"}, {"msg", "m30"}, {"uidOfMsgToDisplay", "G7"}}));
  EXPECT_EQ(table["G7"][99]["msg"], "m129");
  EXPECT_EQ(table["G8"].size(), 1u);
  // The unread count covers the whole backlog, including the 30 messages that were not kept.
  EXPECT_EQ(d.profile.getChatCount()["G7"]["count"], 130);
  EXPECT_EQ(d.profile.getChatCount()["G8"]["count"], 3);
  // 130 + 1 messages from this load. The 2 put straight into G8's count above were never added to
  // this total.
  EXPECT_EQ(d.profile.getFriendCount(), 131);
  // The badges are refreshed once for the whole load, not once per conversation.
  EXPECT_EQ(d.menuBadge, 1);
  EXPECT_EQ(d.friendsBadge, 1);
  EXPECT_EQ(d.replies.size(), 1u);
}

// Another player's text from the backlog is kept as the chat screens keep a relayed one: cut at
// a character boundary within 200 bytes.
TEST(FetchDetails, ChatBacklogTextsAreCutAsRelayedOnesAre) {
  Dealer d;
  std::string accents;
  for (int i = 0; i < 150; ++i)
    accents += "\xc3\xa9";  // two bytes each
  // Three lengths in one conversation: 300 bytes of two-byte characters, a single text of 1 MiB,
  // and one that needs no cut.
  json backlog = {{"G7", json::array({accents, std::string(1 << 20, 'x'), "short"})}};
  d.db.fetchDetails(d.collect());
  d.net.answer(0, {{"chat", {{"chat", backlog.dump()}}}});
  json table = d.storage->storedChats();
  ASSERT_EQ(table["G7"].size(), 3u);
  // 200 bytes hold exactly 100 of the two-byte characters, so the limit is reached without
  // splitting one.
  EXPECT_EQ(table["G7"][0]["msg"], accents.substr(0, 200));
  EXPECT_EQ(table["G7"][1]["msg"], std::string(200, 'x'));
  EXPECT_EQ(table["G7"][2]["msg"], "short");
}

TEST(FetchDetails, UndecodableTextsCountAsAbsent) {
  Dealer d;
  d.db.fetchDetails(d.collect());
  d.net.answer(0, {{"chat", {{"chat", "{nope"}}},
                   {"profile", {{"partyDetails", "[broken"}}},
                   {"friends", {{"friends", "not json"}, {"pending", "[]"}}}});
  // Passes the five-second wait of a party invitation and the one-second retry, so neither may
  // have been scheduled.
  d.rt.advance(6000);
  EXPECT_EQ(d.replies.size(), 1u);
  EXPECT_TRUE(d.invites.empty());
  EXPECT_EQ(d.profile.getMsgTable(), json::object());
  // Still only the first request: neither the unreadable friends text nor the empty pending list
  // starts a batch.
  EXPECT_EQ(d.net.sent.size(), 1u);
}

TEST(FetchDetails, PartyInvitationIsOfferedFiveSecondsLater) {
  Dealer d;
  d.db.fetchDetails(d.collect());
  d.net.answer(0, {{"profile", {{"partyDetails", R"({"rid":"r9","name":"Bob"})"}}}});
  // The wait is bracketed: nothing after 4.9 s, and one offer by 5.1 s.
  d.rt.advance(4900);
  EXPECT_TRUE(d.invites.empty());
  d.rt.advance(200);
  ASSERT_EQ(d.invites.size(), 1u);
  // The invitation is reshaped for the pop-up: rid is kept and name becomes fromUserName.
  EXPECT_EQ(d.invites[0], json({{"rid", "r9"}, {"fromUserName", "Bob"}}));
}

// Each list is fetched by its own chain, four ids at a time, and a chain asks for its next batch
// only after the last one is answered. Nine friends take three requests (F0 to F3, F4 to F7, F8)
// and two pending ids take one. The caller is answered once, when both chains are done.
TEST(FriendBatches, ChainsOfFourCompleteOnceWithEveryRecord) {
  Dealer d;
  json friends = {{"friends", d.uids(9, "F").dump()},
                  {"pending", d.uids(2, "Q").dump()},
                  {"blocked", "[]"},
                  {"removed", "[]"}};
  d.db.fetchDetails(d.collect());
  d.net.answer(0, {{"friends", friends}});
  // friends chain: 4 uids; pending chain: its 2, side by side.
  ASSERT_EQ(d.net.sent.size(), 3u);
  EXPECT_EQ(d.net.sent[1].route, "connector.dataBaseHandler.fetchFriendsNeedAtStart");
  EXPECT_EQ(d.net.sent[1].msg, json({{"friends", R"(["F0","F1","F2","F3"])"},
                                     {"pending", "[]"},
                                     {"removed", "[]"},
                                     {"blocked", "[]"}}));
  EXPECT_EQ(d.net.sent[2].msg["pending"], R"(["Q0","Q1"])");
  // Answered out of order: pending ends first and needs no second batch, so the one new request
  // comes from the friends chain.
  d.net.answer(2, d.resolve(d.net.sent[2].msg));
  d.net.answer(1, d.resolve(d.net.sent[1].msg));
  ASSERT_EQ(d.net.sent.size(), 4u);
  EXPECT_EQ(d.net.sent[3].msg["friends"], R"(["F4","F5","F6","F7"])");
  d.net.answer(3, d.resolve(d.net.sent[3].msg));
  ASSERT_EQ(d.net.sent.size(), 5u);
  EXPECT_EQ(d.net.sent[4].msg["friends"], R"(["F8"])");
  EXPECT_TRUE(d.replies.empty());
  d.net.answer(4, d.resolve(d.net.sent[4].msg));
  ASSERT_EQ(d.replies.size(), 1u);
  json store = d.storage->storedFriends();
  EXPECT_EQ(store["friends"].size(), 9u);
  EXPECT_EQ(store["friends"][8]["uid"], "F8");
  EXPECT_EQ(store["pending"].size(), 2u);
  // The caller gets the resolved records in place of the id lists that the server sent first.
  EXPECT_EQ(d.replies[0]["friends"], store);
}

// A chain must advance by the ids it asked for, not by the records it got back. Otherwise a short
// answer would stall it or ask twice, and a long one would skip ids. The stored column is the
// total over all four lists.
TEST(FriendBatches, AnswersWithFewerOrMoreRecordsStillCompleteOnce) {
  struct Row {
    const char* name;
    int friends;
    std::function<json(Dealer&, const json& body)> answer;
    std::size_t stored;
  };
  const Row rows[] = {
      {"equal", 4, [](Dealer& d, const json& b) { return d.resolve(b); }, 4},
      {"fewer", 6,
       [](Dealer&, const json& b) {
         // Only the first id of each batch is answered. Six ids make batches of 4 and 2, so 2
         // records are stored.
         json asked = json::parse(b["friends"].get<std::string>());
         return json{{"friends", json::array({{{"uid", asked[0]}}})}};
       },
       2},
      {"more", 5,
       [](Dealer& d, const json& b) {
         json r = d.resolve(b);
         // Five ids make batches of 4 and 1. Each answer adds one unasked friend and one blocked
         // record, so 5 + 2 + 2 = 9 are stored, with repeated ids kept.
         r["friends"].push_back({{"uid", "extra"}});
         r["blocked"] = json::array({{{"uid", "B"}}});
         return r;
       },
       9},
      {"error replies", 5,
       [](Dealer&, const json&) {
         // A failed batch counts as answered with nothing. Unlike fetchDetails it is not asked
         // again, so the load still completes.
         return json{{"code", 500}};
       },
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dealer d;
    d.db.fetchDetails(d.collect());
    d.net.answer(0, {{"friends", {{"friends", d.uids(row.friends, "F").dump()}}}});
    // The size is read again on each pass because an answer may send the next batch, which this
    // loop then answers too.
    for (std::size_t i = 1; i < d.net.sent.size(); ++i) {
      d.net.answer(i, row.answer(d, d.net.sent[i].msg));
    }
    EXPECT_EQ(d.replies.size(), 1u);
    json store = d.storage->storedFriends();
    std::size_t total = 0;
    for (const char* k : {"friends", "pending", "removed", "blocked"})
      total += store[k].size();
    EXPECT_EQ(total, row.stored);
  }
}

TEST(FriendBatches, EmptyListsEmptyTheStoreAndAbsentListsLeaveIt) {
  Dealer d;
  // An older stored friend, to tell a list the server left out from one it sent as empty.
  d.profile.setfriends(json{{"friends", json::array({{{"uid", "OLD"}}})}});
  d.db.fetchDetails(d.collect());
  d.net.answer(0, {{"profile", json::object()}});
  EXPECT_EQ(d.replies.size(), 1u);
  EXPECT_EQ(d.profile.getfriends()["friends"].size(), 1u);  // no friends field: untouched

  d.db.fetchDetails(d.collect());
  d.net.answerLast(
      {{"friends", {{"friends", "[]"}, {"pending", "[]"}, {"removed", "[]"}, {"blocked", "[]"}}}});
  EXPECT_EQ(d.replies.size(), 2u);
  // Just the two detail requests: empty lists are stored at once without asking for a batch.
  EXPECT_EQ(d.net.sent.size(), 2u);
  EXPECT_EQ(d.storage->storedFriends()["friends"], json::array());
}

// Goes through the routes one by one, since they differ in what they do with the caller's
// parameters: some ignore them, some pass them on unchanged, and others pick fields and add the
// key or the user id.
TEST(DataHandlerRoutes, BodiesAndReplies) {
  Dealer d;
  // Returns a copy of the newest request, so the value stays valid when later calls make the
  // vector grow.
  auto last = [&] { return d.net.sent.back(); };

  // The parameters are not used; the body is built from the profile's user id and key.
  d.db.getLevelDetails({{"ignored", 1}}, d.collect());
  EXPECT_EQ(last().route, "connector.dataBaseHandler.getLevelDetails");
  EXPECT_EQ(last().msg, json({{"uid", "G42"}, {"sK", kKey}}));
  d.net.answerLast({{"level", 3}, {"ld", 1}, {"tc", 2}});
  EXPECT_EQ(d.replies.back()["ld"], 1);

  d.db.createNewGuestUser(nullptr, d.collect());
  EXPECT_EQ(last().route, "connector.dataBaseHandler.createNewGuestUser");
  EXPECT_EQ(last().msg, json({{"data", {{"platform", "android"}}}}));

  // Both logins send the object under code itself. In the Google case only the outer code is
  // unwrapped, so the inner one stays as a field.
  json code = {{"sid", "1"}, {"fbToken", "tok"}, {"loginType", "f"}};
  d.db.facebookLogin({{"code", code}}, d.collect());
  EXPECT_EQ(last().route, "connector.dataBaseHandler.facebookLogin");
  EXPECT_EQ(last().msg, code);
  // Changed after the ports were set: the platform is asked on each login, and isS is added when
  // it reports a simulator.
  d.simulator = true;
  d.db.facebookLogin({{"code", code}}, d.collect());
  EXPECT_EQ(last().msg["isS"], true);
  d.db.googleLogin({{"code", {{"code", "auth"}, {"uid", "G42"}}}}, d.collect());
  EXPECT_EQ(last().route, "connector.dataBaseHandler.googleLogin");
  EXPECT_EQ(last().msg, json({{"code", "auth"}, {"uid", "G42"}}));

  d.db.updateCurrentProgress({{"uid", "P1"}, {"guid", "G42"}}, d.collect());
  EXPECT_EQ(last().msg, json({{"uid", "P1"}, {"guid", "G42"}, {"sK", kKey}}));
  d.db.fetchCoinsToSkipLevel({{"uid", "G42"}}, d.collect());
  EXPECT_EQ(last().route, "connector.dataBaseHandler.fetchCoinsToSkipLevel");
  EXPECT_EQ(last().msg, json({{"uid", "G42"}, {"sK", kKey}}));

  // Called without a callback, and the field other is dropped from the body.
  d.db.appreciationsCount({{"uid", "G5"}, {"other", 1}});
  EXPECT_EQ(last().msg, json({{"uid", "G5"}, {"sK", kKey}}));

  d.db.userReport({{"reporter_id", "G42"},
                   {"reported_id", "G5"},
                   {"report_drawing", true},
                   {"report_msg", false}},
                  d.collect());
  EXPECT_EQ(last().msg["data"]["custom_text"],
            "reporting about draw  true  reporting about chat  false  HisMsg: ");
  EXPECT_EQ(last().msg["data"]["reported_id"], "G5");
  EXPECT_EQ(last().msg["sK"], kKey);

  // Relay bodies go out exactly as given, without the key being added.
  json relay = {{"msgType", "m"}, {"msg", "hi"}, {"friendUid", "G5"}};
  d.db.msgDifferentiator(relay, d.collect());
  EXPECT_EQ(last().route, "connector.friendsHandler.msgDifferentiator");
  EXPECT_EQ(last().msg, relay);
  // Taken before the null answer, to show that such a reply is not passed to the caller.
  std::size_t before = d.replies.size();
  d.db.partyMessage(relay, d.collect());
  EXPECT_EQ(last().route, "connector.friendsHandler.partyMessage");
  d.net.answerLast(nullptr);
  EXPECT_EQ(d.replies.size(), before);

  d.db.searchFriends({{"searchText", "bo"}}, d.collect());
  EXPECT_EQ(last().msg, json({{"searchText", "bo"}, {"sK", kKey}, {"uid", "G42"}}));
  d.db.suggestedFriends(json::object(), d.collect());
  EXPECT_EQ(last().msg, json({{"sK", kKey}}));
  d.db.setTimeWhenPlayAd(nullptr, d.collect());
  EXPECT_EQ(last().msg, json({{"sK", kKey}}));
  // This route wraps the parameters in params and puts the key inside that object, not beside it.
  d.db.setNotificationIsOnorOF({{"on", 1}}, d.collect());
  EXPECT_EQ(last().msg, json({{"params", {{"on", 1}, {"sK", kKey}}}}));
  d.db.testFun(d.collect());
  EXPECT_EQ(last().msg, json({{"sK", kKey}}));
  d.net.answerLast({{"sKMissMatch", true}});  // not tested on this route
  EXPECT_EQ(d.opened, 0);
  d.noSecretInLogs();
}

// A selection is applied only when the reply confirms it. The profile, the analytics property and
// the callback all wait for that field, so a plain ok does nothing.
TEST(DataHandlerRoutes, SelectionAndAdTimingReplies) {
  Dealer d;
  d.db.changeCurrentavatar({{"Aid", "a5"}}, d.collect());
  d.net.answerLast({{"ok", true}});
  EXPECT_TRUE(d.replies.empty());
  EXPECT_FALSE(d.profile.getcurrentavatar());
  d.db.changeCurrentavatar({{"Aid", "a5"}}, d.collect());
  d.net.answerLast({{"avatarUpdated", true}});
  EXPECT_EQ(d.profile.getcurrentavatar(), "a5");
  d.db.changeCurrentTitle({{"tid", "tb"}}, d.collect());
  // The number 1 confirms as well as true does.
  d.net.answerLast({{"titleUpdated", 1}});
  EXPECT_EQ(d.profile.getcurrentTitle(), "tb");
  EXPECT_EQ(d.replies.size(), 2u);
  using P = std::pair<std::string, std::string>;
  // One property for each confirmed change: the first, unconfirmed avatar request left no trace
  // here.
  EXPECT_EQ(d.props, (std::vector<P>{{"avatar_current", "a5"}, {"title_current", "tb"}}));

  d.db.getTimeLastHePlayedAd(nullptr, d.collect());
  // m and s become minute and second, in memory and in storage. A reply with showAdd ends the wait
  // and sets both to 0, whatever m holds.
  d.net.answerLast({{"m", 3}, {"s", 20}});
  EXPECT_FALSE(d.profile.getAdPlayTimerOver());
  EXPECT_EQ(d.profile.getAndSetTimeRemaningToShowAds(), json({{"minute", 3}, {"second", 20}}));
  EXPECT_EQ(d.storage->stored()["AdPlayTime"], json({{"minute", 3}, {"second", 20}}));
  d.db.getTimeLastHePlayedAd(nullptr, d.collect());
  d.net.answerLast({{"showAdd", true}, {"m", "x"}});
  EXPECT_TRUE(d.profile.getAdPlayTimerOver());
  EXPECT_EQ(d.profile.getAndSetTimeRemaningToShowAds(), json({{"minute", 0}, {"second", 0}}));
  d.db.getTimeLastHePlayedAd(nullptr, d.collect());
  d.net.answerLast({{"m", "x"}});
  EXPECT_EQ(d.profile.getAndSetTimeRemaningToShowAds(), json({{"minute", 0}, {"second", 0}}));

  d.db.fetchProfileData(d.collect());
  d.net.answerLast({{"coins", 5}});
  EXPECT_EQ(d.profile.getCoinsCount(), 5);
  d.db.fetchFriends(d.collect());
  d.net.answerLast({{"friends", json::array()}});
  EXPECT_EQ(d.profile.getfriends(), json({{"friends", json::array()}}));
}

// Calls from different groups of routes must all end in the same reset, with the caller never
// answered.
TEST(DataHandlerRoutes, KeyMismatchOnAnyRouteResets) {
  using Call = std::function<void(Dealer&)>;
  const std::pair<const char*, Call> calls[] = {
      {"relay",
       [](Dealer& d) {
         d.db.msgDifferentiator({{"msgType", "fr"}}, d.collect());
       }},
      {"party relay",
       [](Dealer& d) {
         d.db.partyMessage({{"msgType", "pm"}}, d.collect());
       }},
      {"guest", [](Dealer& d) { d.db.createNewGuestUser(json::object(), d.collect()); }},
      {"avatar",
       [](Dealer& d) {
         d.db.changeCurrentavatar({{"Aid", "a1"}}, d.collect());
       }},
      {"appreciation",
       [](Dealer& d) {
         d.db.appreciationsCount({{"uid", "G1"}});
       }},
      {"ad time", [](Dealer& d) { d.db.getTimeLastHePlayedAd(nullptr, d.collect()); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    Dealer d;
    d.profile.setUserName("Ann");
    call(d);
    // The reply also holds a success field, so the avatar row shows that the mismatch is tested
    // before the selection is stored.
    d.net.answerLast({{"sKMissMatch", true}, {"avatarUpdated", true}});
    EXPECT_TRUE(d.replies.empty());
    EXPECT_FALSE(d.profile.getUserID());
    EXPECT_FALSE(d.profile.getUserName());
    EXPECT_FALSE(d.profile.getsecretKey());
    EXPECT_EQ(d.opened, 1);
    EXPECT_EQ(d.net.disconnects, 1);
  }
}

TEST(DataHandlerRoutes, LinkDownDropsTheRequest) {
  Dealer d;
  d.net.connected = false;
  d.db.fetchDetails(d.collect());
  d.db.getLevelDetails(nullptr, d.collect());
  // Longer than the retry delay of fetchDetails: with the link down nothing is queued or asked
  // again, and the callers hear nothing.
  d.rt.advance(10000);
  EXPECT_TRUE(d.net.sent.empty());
  EXPECT_TRUE(d.replies.empty());
}
