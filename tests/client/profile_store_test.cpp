/*
 * Runs the profile store over an in-memory storage and restarts it on the same data to see what
 * survives. Tests seed raw entries or call setters, then check the stored JSON, the protected
 * secrets, the log lines and the order of writes. Calling start() again replaces the store object,
 * so a reference from an earlier start must not be used after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/profile_store_run.hpp"

using nlohmann::json;

namespace {

// The clock stands still, and start() installs it before initialize(), so times taken while
// loading are predictable too. 1798374300 shows up as 20261227T122500Z in the name of an entry
// kept aside.
struct Store : ProfileStoreRun {
  Store() {
    clock = [] { return 1798374300.0; };
  }  // 2026-12-27 12:25:00 UTC
};

}  // namespace

TEST(ProfileStore, FirstStartWritesTheDefaults) {
  Store s;
  auto& p = s.start();
  json e = s.storage->stored();
  ASSERT_TRUE(e.is_object());
  EXPECT_EQ(e["audio"], true);
  EXPECT_EQ(e["notificationToken"], "..");
  EXPECT_EQ(e["hearts_value"], 5);
  EXPECT_EQ(e["ad_time"], 15);
  EXPECT_EQ(e["adds_Visibility"], 1);
  EXPECT_EQ(e["addsShownGameCount"], 5);
  EXPECT_EQ(e["picCount"], 0);
  EXPECT_EQ(e["AdPlayTimerOver"], true);
  EXPECT_EQ(e["coinsToSkipTab"].size(), 50u);
  // The list counts from zero, so index 44 is the 45th of the 50 entries. The trailing space
  // belongs to the text.
  EXPECT_EQ(e["coinsToSkipTab"][44]["text"], "Win 5 party games ");
  // Values that are not set yet are left out of the entry, not written as null.
  EXPECT_FALSE(e.contains("userID"));
  EXPECT_FALSE(e.contains("secretKey"));
  EXPECT_FALSE(p.getUserID());
  EXPECT_TRUE(s.storage->secrets.empty());
}

TEST(ProfileStore, OlderEntryGainsMissingKeysAndKeepsItsValues) {
  Store s;
  // Mixes a value that differs from its default (hearts 8, not 5), an unknown key, a number held
  // as text and an empty object where a list belongs. All must survive or convert.
  json old = json::parse(R"({"audio": false, "hearts_value": 8, "userID": "G12",
      "friendCount": 0, "somethingNew": {"x": 1}, "picCount": "4", "recentFriendList": {}})");
  s.storage->entries[profile_record::kEntryName] = old.dump();
  auto& p = s.start();
  json e = s.storage->stored();
  EXPECT_EQ(e["allPopUpsFile"], json::object());
  EXPECT_EQ(e["audio"], false);
  EXPECT_EQ(e["hearts_value"], 8);
  EXPECT_EQ(e["somethingNew"], json({{"x", 1}}));
  EXPECT_EQ(e["picCount"], 4);  // numeric text kept as its number
  EXPECT_EQ(e["recentFriendList"], json::array());
  EXPECT_EQ(p.getUserID(), "G12");
  EXPECT_FALSE(p.getAudio());
  // Converting "4" to 4 and {} to [] does not count as a wrong type, so nothing is reported.
  EXPECT_TRUE(s.logs.empty());
}

TEST(ProfileStore, KnownKeysOfTheWrongTypeTakeTheirDefaults) {
  Store s;
  s.storage->entries[profile_record::kEntryName] =
      R"({"audio": "yes", "userID": 42, "msgTable": [1, 2], "hearts_value": "many",
          "removeAdds": 1, "addsFrom": "anything"})";
  auto& p = s.start();
  EXPECT_TRUE(p.getAudio());
  EXPECT_FALSE(p.getUserID());
  EXPECT_EQ(p.getMsgTable(), json::object());
  EXPECT_EQ(p.getHeartsCount(), 5);
  EXPECT_TRUE(p.getRemoveAdd());  // an old 0/1 flag is kept
  EXPECT_EQ(p.getAddsShownFrom(), "anything");
  // One line names all the rejected keys together, and a key whose value was kept must not appear
  // in it.
  ASSERT_EQ(s.logs.size(), 1u);
  for (const char* key : {"audio", "userID", "msgTable", "hearts_value"}) {
    EXPECT_NE(s.logs[0].find(key), std::string::npos) << key;
  }
  EXPECT_EQ(s.logs[0].find("removeAdds"), std::string::npos);
}

TEST(ProfileStore, UnreadableEntryIsKeptAsideBeforeDefaultsAreWritten) {
  // Covers broken syntax as well as valid JSON whose top level is not an object.
  for (const char* bad : {"{not json", "[1,2,3]", "\"text\"", ""}) {
    SCOPED_TRACE(bad);
    Store s;
    s.storage->entries[profile_record::kEntryName] = bad;
    s.start();
    const std::string aside =
        std::string(profile_record::kEntryName) + ".unreadable.20261227T122500Z";
    ASSERT_TRUE(s.storage->entries.count(aside));
    EXPECT_EQ(s.storage->entries[aside], bad);
    EXPECT_EQ(s.storage->stored()["audio"], true);
    ASSERT_FALSE(s.logs.empty());
    EXPECT_NE(s.logs[0].find(aside), std::string::npos);
    // The copy is written before the defaults replace the entry.
    EXPECT_EQ(s.storage->writes.front(), "entry:" + aside);
  }
}

TEST(ProfileStore, DeeplyNestedEntryIsUnreadableNotACrash) {
  Store s;
  // 100000 nested arrays would exhaust the stack of a reader that recurses once per level, so the
  // depth has to be refused while reading.
  s.storage->entries[profile_record::kEntryName] =
      "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  s.start();
  EXPECT_EQ(s.storage->stored()["audio"], true);
  // The copy kept aside and the fresh defaults.
  EXPECT_EQ(s.storage->entries.size(), 2u);
}

TEST(ProfileStore, PlainEntryKeyMovesToTheProtectedStore) {
  Store s;
  s.storage->entries[profile_record::kEntryName] = R"({"userID": "G7", "secretKey": "k-old"})";
  auto& p = s.start();
  EXPECT_EQ(p.getsecretKey(), "k-old");
  // The user id is stored beside the key so that a later start can tell whose key it is.
  EXPECT_EQ(json::parse(s.storage->secrets[profile_record::kSecretEntry]),
            json({{"uid", "G7"}, {"sK", "k-old"}}));
  EXPECT_FALSE(s.storage->stored().contains("secretKey"));
  EXPECT_EQ(s.storage->entries[profile_record::kEntryName].find("k-old"), std::string::npos);
  // Key first, then the entry without it.
  EXPECT_EQ(s.storage->writes[0], std::string("secret:") + profile_record::kSecretEntry);
  // A stop between the two writes leaves the key in both places, never in neither.
  EXPECT_EQ(s.storage->writes[1], std::string("entry:") + profile_record::kEntryName);
  // Next start reads it from the protected store.
  EXPECT_EQ(s.start().getsecretKey(), "k-old");
}

TEST(ProfileStore, KeyIsWrittenBeforeTheEntryAndClearedEverywhere) {
  Store s;
  auto& p = s.start();
  s.storage->writes.clear();
  p.setUserID("G99");
  p.setsecretKey("k-99");
  // setUserID writes the entry once. setsecretKey then writes the protected pair and the entry
  // again, which puts the secret at index 1.
  ASSERT_EQ(s.storage->writes.size(), 3u);
  EXPECT_EQ(s.storage->writes[1], std::string("secret:") + profile_record::kSecretEntry);
  EXPECT_EQ(s.storage->entries[profile_record::kEntryName].find("k-99"), std::string::npos);
  EXPECT_EQ(s.start().getsecretKey(), "k-99");
  // Goes through s.profile because the start() just above replaced the object that p refers to.
  s.profile->setsecretKey(std::nullopt);
  EXPECT_TRUE(s.storage->secrets.empty());
  EXPECT_FALSE(s.storage->stored().contains("secretKey"));
  EXPECT_FALSE(s.start().getsecretKey());
}

TEST(ProfileStore, AKeyOfAnotherUserIdIsNeverPairedWithTheEntry) {
  Store s;
  auto& p = s.start();
  p.setUserID("G1");
  p.setsecretKey("k-1");
  // The run stops between the two setters of an account switch.
  p.setUserID("G2");
  // The entry now says G2 while the protected pair still says G1. The entry's id wins, and the key
  // is dropped along with its pair.
  auto& p2 = s.start();
  EXPECT_EQ(p2.getUserID(), "G2");
  EXPECT_FALSE(p2.getsecretKey());
  EXPECT_TRUE(s.storage->secrets.empty());
  ASSERT_FALSE(s.logs.empty());
  // The drop is logged, but the key itself must not reach the log.
  EXPECT_EQ(s.logs.back().find("k-1"), std::string::npos);
  // An unreadable protected value is dropped the same way.
  s.storage->secrets[profile_record::kSecretEntry] = "{bad";
  EXPECT_FALSE(s.start().getsecretKey());
}

TEST(ProfileStore, SavingRulesAcrossARestart) {
  Store s;
  auto& p = s.start();
  // Memory-only setters write nothing.
  std::size_t before = s.writes();
  p.setisBanned(1);
  p.setValOflifeTimer(json{{"currentLife", 2}});
  p.setHeartsCount(7);
  p.setShowRateUs(true);
  p.setAdds_Visibility(0);
  p.setAd_time(5000);
  p.getAndSetTimeRemaningToShowAds(json{{"minute", 1}, {"second", 2}});
  p.isLoggedinUser();
  // Truthy-only setters given false or nothing write nothing.
  p.setCritiUpdate(false);
  p.setCurrentStoreVer(nullptr);
  p.setTimerForRemoteConfig(false);
  EXPECT_EQ(s.writes(), before);
  EXPECT_EQ(p.getHeartsCount(), 7);

  // A restart without a saving setter loses the memory-only values.
  auto& p2 = s.start();
  // The unsaved 7 is gone and the default 5 is back.
  EXPECT_EQ(p2.getHeartsCount(), 5);
  EXPECT_EQ(p2.getIsBanned(), 0);
  EXPECT_FALSE(p2.getShowRateUs());

  // With a saving setter after it, they are stored.
  p2.setHeartsCount(7);
  p2.setAd_time(5000);
  // A saving setter writes the whole record, so the hearts and ad time set just before it are
  // stored with the name.
  p2.setUserName("Ann");
  auto& p3 = s.start();
  EXPECT_EQ(p3.getHeartsCount(), 7);
  EXPECT_EQ(p3.getAd_time(), 5000);
  EXPECT_EQ(p3.getUserName(), "Ann");

  // Truthy values are stored at once.
  p3.setTimerForRemoteConfig(1700000000);
  EXPECT_EQ(s.storage->stored()["timerForRemoteConfig"], 1700000000);
  // Run-time values are never saved nor reset by a reload.
  p3.setFaceNGmailIsLive(true);
  p3.setPopUpShownTimer();
  // Loads again into the same object, unlike start(), which would lose run-time values by making a
  // new one.
  p3.initialize();
  EXPECT_TRUE(p3.getFaceNGmailIsLive());
  EXPECT_EQ(p3.getPopUpShownTimer(), 1798374300.0);
}

TEST(ProfileStore, SavesInABatchAreWrittenOnceAtItsEnd) {
  Store s;
  auto& p = s.start();
  std::size_t before = s.writes();
  {
    // While a batch is open, saving setters change memory only. The write waits for the outermost
    // batch to end.
    ProfileManager::SaveBatch outer(p);
    p.setFriendCount(true);
    {
      ProfileManager::SaveBatch inner(p);
      p.setUserName("Ann");
    }
    // The inner batch has ended, but the outer one still holds the write back.
    EXPECT_EQ(s.writes(), before);
    p.setFriendCount(true);
  }
  EXPECT_EQ(s.writes(), before + 1);
  // Each setFriendCount(true) adds one, so two calls take the count from 0 to 2.
  EXPECT_EQ(s.storage->stored()["friendCount"], 2);
  EXPECT_EQ(s.storage->stored()["username"], "Ann");
  { ProfileManager::SaveBatch idle(p); }
  // A batch in which nothing asked to be saved writes nothing.
  EXPECT_EQ(s.writes(), before + 1);
}

TEST(ProfileStore, NothingIsSavedBeforeInitialize) {
  auto storage = std::make_shared<MemoryProfileStorage>();
  storage->entries[profile_record::kEntryName] = R"({"userID": "G1"})";
  ProfileManager p(storage);
  p.setLogSink([](const std::string&) {});
  // The stored G1 has not been loaded yet, so a write now would replace the player's record with
  // one that lacks it. Even an explicit save() has to hold back.
  p.setUserName("x");
  p.save();
  EXPECT_TRUE(storage->writes.empty());
}

TEST(ProfileStore, UnsavableUnreadableEntryIsNeverOverwritten) {
  Store s;
  s.storage->entries[profile_record::kEntryName] = "{broken";
  // With entry writes failing, the unreadable text cannot be copied aside during the start.
  s.storage->failEntries = true;
  auto& p = s.start();
  s.storage->failEntries = false;
  // Storage works again, yet the setter must not write: the entry is still the only copy of the
  // broken text.
  p.setUserName("x");
  EXPECT_EQ(s.storage->entries[profile_record::kEntryName], "{broken");
}

// A value from the server the next start would refuse (too deep) or a record past the size
// bound is never written: the last good record stays, and saving resumes once it is gone.
TEST(ProfileStore, ARecordTheNextStartWouldRefuseIsNeverWritten) {
  Store s;
  auto& p = s.start();
  p.setUserID(std::string("G12"));
  const std::string good = s.storage->entries[profile_record::kEntryName];

  json deep = 1;
  for (int i = 0; i < 100; ++i)
    deep = json::array({deep});
  // The value sits 100 arrays deep, so the whole record is refused and the earlier entry stays
  // byte for byte.
  p.setprofiledata(json{{"life", deep}});
  EXPECT_EQ(s.storage->entries[profile_record::kEntryName], good);
  p.setprofiledata(json::object());
  // The text alone fills the size bound, and its quotes and brackets push the conversation past
  // it.
  p.setMsgTable(json{{"G7", json::array({std::string(profile_record::kMaxRecordBytes, 'x')})}});
  EXPECT_NE(s.storage->entries[profile_record::kEntryName].find("G12"), std::string::npos);
  // Conversations are stored apart from the main entry, so an oversized one is left out without
  // blocking the rest of the profile.
  EXPECT_EQ(s.storage->storedChats(), json::object());
  for (const char* line : {"the profile was not saved", "a conversation was not saved"}) {
    EXPECT_EQ(
        std::count_if(s.logs.begin(), s.logs.end(),
                      [line](const std::string& l) { return l.find(line) != std::string::npos; }),
        1)
        << line;
  }

  // Removes the oversized conversation. The restart below then proves that later changes are saved
  // again.
  p.setMsgTable(json::object());
  p.setUserName(std::string("kept"));
  auto& again = s.start();
  EXPECT_EQ(again.getUserID(), "G12");
  EXPECT_EQ(again.getUserName(), "kept");
}

// The protected {uid, key} pair anchors the account: a record that is lost, unreadable or left
// with a temporary id takes the account id back, so the start never makes a new guest.
TEST(ProfileStore, ALostRecordTakesTheAccountIdBackFromTheProtectedPair) {
  for (const char* lost : {"", "{bad", R"({"userID": "tabcd"})"}) {
    SCOPED_TRACE(lost);
    Store s;
    auto& p = s.start();
    p.setUserID(std::string("G42"));
    p.setsecretKey(std::string("k-42"));
    // Clears the ordinary entries only; the protected pair {G42, k-42} stays.
    s.storage->entries.clear();
    // An empty text puts no entry back, so the start finds no record at all.
    if (*lost) s.storage->entries[profile_record::kEntryName] = lost;
    auto& again = s.start();
    EXPECT_EQ(again.getUserID(), "G42");
    EXPECT_EQ(again.getsecretKey(), "k-42");
    // The recovered id is also written back to the entry, not just held in memory.
    EXPECT_EQ(s.storage->stored()["userID"], "G42");
  }
  // A temporary id in the pair is no anchor.
  Store s;
  // Like "tabcd" above, this id starts with "t" and counts as temporary, so it is not taken over.
  s.storage->secrets[profile_record::kSecretEntry] = R"({"uid": "tq", "sK": "k"})";
  EXPECT_FALSE(s.start().getUserID());
}
