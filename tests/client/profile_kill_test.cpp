#include <gtest/gtest.h>

#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <random>
#include <set>

#include "scripts/class/ProfileManager.hpp"
#include "support/KillNine.hpp"
#include "support/TempDir.hpp"

using nlohmann::json;

namespace {

struct Stores {
  engine::storage::KeyValueStore prefs;
  engine::storage::KeyValueStore secrets;
  std::shared_ptr<EngineProfileStorage> storage;
  ProfileManager profile;
  std::vector<std::string> logs;
  explicit Stores(const std::filesystem::path& dir)
      : prefs(dir / "preferences.db"),
        secrets(dir / "protected.db", true),
        storage(std::make_shared<EngineProfileStorage>(prefs, secrets)),
        profile(storage) {
    profile.setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
};

long numberAfter(const std::optional<std::string>& s, char prefix) {
  if (!s || s->empty() || (*s)[0] != prefix) return -1;
  return std::stol(s->substr(1));
}

}  // namespace

// A child switches accounts and saves as fast as it can and reports every finished round; it is
// killed with SIGKILL at a random moment. The profile must then load whole, hold the last
// reported round or the one being written, and never pair a user id with another id's key.
TEST(ProfileStore, KillNineDuringSavesLeavesNoTornLostOrMismatchedRecord) {
  testsupport::TempDir tmp("profile-kill9");
  const auto dir = tmp.path();
  std::mt19937 rng(4242);
  long next = 1;
  int rounds = 0, keyDropped = 0;
  for (; rounds < 120; ++rounds) {
    const auto last = testsupport::killWriterAtRandom(
        next,
        [&dir](long start, const std::function<void(long)>& report) {
          Stores s(dir);
          s.profile.initialize();
          for (long n = start;; ++n) {
            s.profile.setUserID("G" + std::to_string(n));
            s.profile.setsecretKey("k" + std::to_string(n));
            s.profile.getMsgTable()["G1"] = json::array({{{"msg", std::string(200, 'x')}}});
            s.profile.setPicCount(static_cast<int>(n));
            report(n);
          }
        },
        rng, 5000);
    ASSERT_TRUE(last) << "the writer failed by itself";
    const long reported = *last;

    Stores s(dir);
    ASSERT_TRUE(s.prefs.ok());
    ASSERT_TRUE(s.prefs.get(profile_record::kEntryName)) << "round " << rounds << ": entry gone";
    s.profile.initialize();
    for (const auto& l : s.logs) {
      ASSERT_EQ(l.find("could not be read"), std::string::npos) << "round " << rounds << ": " << l;
    }
    long pics = s.profile.getPicCount();
    long uid = numberAfter(s.profile.getUserID(), 'G');
    ASSERT_TRUE(pics == reported || pics == reported + 1)
        << "round " << rounds << ": picCount " << pics << ", last round " << reported;
    ASSERT_TRUE(uid == pics || uid == pics + 1) << "round " << rounds;
    if (auto key = s.profile.getsecretKey()) {
      ASSERT_EQ(numberAfter(key, 'k'), uid) << "round " << rounds << ": mismatched pair";
    } else {
      ++keyDropped;
      ASSERT_EQ(uid, pics + 1) << "round " << rounds << ": key lost outside a switch";
    }
    next = uid + 1;
  }
  EXPECT_EQ(rounds, 120);
  RecordProperty("killed_between_id_and_key", keyDropped);
}

// The chat table's entries under kill -9: a child appends messages to seven conversations as
// fast as it can, each one saved alone; after the kill every conversation reads back, and the
// last reported message is the newest of its conversation.
TEST(ProfileStore, KillNineDuringChatSavesLosesNoReportedMessage) {
  testsupport::TempDir tmp("chat-kill9");
  const auto dir = tmp.path();
  std::mt19937 rng(2424);
  long next = 0;
  std::set<std::string> partners;  // every conversation a reported message went to
  for (int round = 0; round < 60; ++round) {
    const auto last = testsupport::killWriterAtRandom(
        next,
        [&dir](long start, const std::function<void(long)>& report) {
          Stores s(dir);
          s.profile.initialize();
          for (long n = start;; ++n) {
            const std::string partner = "G" + std::to_string(n % 7);
            json list = s.profile.getConversation(partner);
            list.push_back({{"msg", std::to_string(n)}});
            if (list.size() > 100) list.erase(list.begin());
            s.profile.setConversation(partner, list);
            report(n);
          }
        },
        rng, 5000);
    ASSERT_TRUE(last) << "the writer failed by itself";
    Stores s(dir);
    s.profile.initialize();
    for (const auto& l : s.logs) {
      ASSERT_EQ(l.find("could not be read"), std::string::npos) << "round " << round << ": " << l;
    }
    const json newest = s.profile.getConversation("G" + std::to_string(*last % 7));
    ASSERT_FALSE(newest.empty()) << "round " << round;
    ASSERT_EQ(newest.back()["msg"], std::to_string(*last)) << "round " << round;
    for (long n = next; n <= *last && n < next + 7; ++n)
      partners.insert("G" + std::to_string(n % 7));
    for (const auto& partner : partners) {
      ASSERT_FALSE(s.profile.getConversation(partner).empty())
          << "round " << round << ": the conversation with " << partner << " was lost";
    }
    next = *last + 2;  // the message after the last reported one may be stored too
  }
}

// The friends store's entries under kill -9: a child takes friend requests and accepts every
// third one as fast as it can; after the kill the store reads back and every reported request
// is in it, pending or accepted.
TEST(ProfileStore, KillNineDuringFriendSavesLosesNoReportedRequest) {
  testsupport::TempDir tmp("friends-kill9");
  const auto dir = tmp.path();
  std::mt19937 rng(4224);
  long next = 0;
  std::vector<std::pair<long, long>> reported;  // the rounds' first and last reported requests
  for (int round = 0; round < 40; ++round) {
    const auto last = testsupport::killWriterAtRandom(
        next,
        [&dir](long start, const std::function<void(long)>& report) {
          Stores s(dir);
          s.profile.initialize();
          for (long n = start;; ++n) {
            json store = s.profile.getfriends();
            store["pending"].push_back({{"uid", "G" + std::to_string(n)}});
            if (n % 3 == 0) {
              store["friends"].push_back(store["pending"][0]);
              store["pending"].erase(0);
            }
            s.profile.setfriends(store);
            report(n);
          }
        },
        rng, 5000);
    ASSERT_TRUE(last) << "the writer failed by itself";
    Stores s(dir);
    s.profile.initialize();
    for (const auto& l : s.logs) {
      ASSERT_EQ(l.find("could not be read"), std::string::npos) << "round " << round << ": " << l;
    }
    std::set<std::string> held;
    const json store = s.profile.getfriends();
    for (const char* list : {"friends", "pending"}) {
      for (const auto& e : store.value(list, json::array()))
        held.insert(e["uid"].get<std::string>());
    }
    reported.emplace_back(next, *last);
    for (const auto& [first, end] : reported) {
      for (long n = first; n <= end; ++n)
        ASSERT_TRUE(held.count("G" + std::to_string(n))) << "round " << round << ": G" << n;
    }
    next = *last + 2;  // the request after the last reported one may be stored too
  }
}
