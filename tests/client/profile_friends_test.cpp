// The friends store beside the profile record: each list element in its own entry, moved there
// from the older single record without losing an element, and saved by what changed only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "client/profile_store_run.hpp"

using nlohmann::json;

namespace {

struct Store : ProfileStoreRun {
  std::size_t friendEntries() const {
    return static_cast<std::size_t>(std::count_if(
        storage->entries.begin(), storage->entries.end(),
        [](const auto& e) { return e.first.rfind(profile_record::kFriendEntryPrefix, 0) == 0; }));
  }
};

json person(const std::string& uid) {
  return {{"uid", uid}, {"name", "player " + uid}, {"level", 3}};
}

json people(const std::string& prefix, int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i)
    list.push_back(person(prefix + std::to_string(10000 + i)));
  return list;
}

// What a friend push does to the store: read it, change a copy, set it.
void edit(ProfileManager& p, const std::function<void(json&)>& change) {
  json store = p.getfriends();
  change(store);
  p.setfriends(store);
}

json without(const json& list, const std::string& uid) {
  json kept = json::array();
  for (const auto& e : list)
    if (e["uid"] != uid) kept.push_back(e);
  return kept;
}

}  // namespace

// A request, an acceptance and an unfriending cost the same bytes with 5000 pending requests as
// with ten, and the record holds none of them (it held them all, so each push wrote them all).
TEST(ProfileFriends, APushWritesTheSameBytesWhateverTheStoreHolds) {
  struct Costs {
    std::size_t request, accept, unfriend, record;
  };
  auto measure = [](int pending) {
    Store s;
    auto& p = s.start();
    p.setfriends({{"friends", people("P1", 20)},
                  {"pending", people("G8", pending)},
                  {"removed", json::array()},
                  {"blocked", json::array()}});
    Costs c{};
    std::size_t before = s.storage->bytesWritten;
    edit(p, [](json& st) { st["pending"].push_back(person("G99999")); });
    c.request = s.storage->bytesWritten - before;
    before = s.storage->bytesWritten;
    edit(p, [](json& st) {
      st["friends"].push_back(person("G810003"));
      st["pending"] = without(st["pending"], "G810003");
    });
    c.accept = s.storage->bytesWritten - before;
    before = s.storage->bytesWritten;
    edit(p, [](json& st) { st["friends"] = without(st["friends"], "P110005"); });
    c.unfriend = s.storage->bytesWritten - before;
    const std::string& record = s.storage->entries[profile_record::kEntryName];
    EXPECT_EQ(record.find("G810000"), std::string::npos) << "the record holds no friend";
    c.record = record.size();
    return c;
  };
  const Costs small = measure(10), large = measure(5000);
  // An entry's number may take a few more digits.
  EXPECT_LE(large.request, small.request + 8);
  EXPECT_LE(large.accept, small.accept + 8);
  EXPECT_LE(large.unfriend, small.unfriend + 8);
  // The record is written as at every save, and besides it a few small entries.
  EXPECT_LT(large.request, large.record + 256);
}

TEST(ProfileFriends, TheOlderRecordsStoreMovesToItsOwnEntriesWithEveryElement) {
  Store s;
  const json store = {{"friends", people("P1", 3)},
                      {"pending", people("G8", 2)},
                      {"removed", json::array()},
                      {"code", 200}};
  s.storage->entries[profile_record::kEntryName] =
      json{{"userID", "G12"}, {"audio", false}, {"friends", store}}.dump();

  auto& p = s.start();
  EXPECT_EQ(p.getfriends(), store);
  EXPECT_FALSE(s.storage->stored().contains("friends"));
  EXPECT_EQ(s.storage->stored()["audio"], false);
  EXPECT_EQ(s.friendEntries(), 5u);
  EXPECT_TRUE(s.logged("moved to its own entries (5 entries)"));

  // The next start reads the same store back and writes none of it again.
  s.storage->writes.clear();
  EXPECT_EQ(s.start().getfriends(), store);
  EXPECT_EQ(s.storage->writes,
            std::vector<std::string>{std::string("entry:") + profile_record::kEntryName});

  // A store that cannot be written stays in the record, and moves at a later start.
  Store full;
  full.storage->entries[profile_record::kEntryName] = json{{"friends", store}}.dump();
  full.storage->failEntries = true;
  EXPECT_EQ(full.start().getfriends(), store);
  EXPECT_TRUE(full.logged("the record keeps it"));
  full.storage->failEntries = false;
  full.profile->setPicCount(2);
  EXPECT_EQ(full.storage->stored()["friends"], store);
  EXPECT_EQ(full.start().getfriends(), store);
  EXPECT_FALSE(full.storage->stored().contains("friends"));
}

// Every kind of change a caller makes reads back whole at the next start; the usual ones write
// only the elements they touch.
TEST(ProfileFriends, EveryChangeReadsBackAndTheUsualOnesWriteOnlyWhatChanged) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::size_t mostWrites;  // entries set or removed
  };
  const std::vector<Case> cases = {
      {"request", [](json& st) { st["pending"].push_back(person("G7")); }, 2},
      {"accept",
       [](json& st) {
         st["friends"].push_back(st["pending"][1]);
         st["pending"].erase(1);
       },
       3},
      {"unfriend", [](json& st) { st["friends"].erase(2); }, 1},
      {"rename in place", [](json& st) { st["friends"][1]["name"] = "new name"; }, 1},
      {"unchanged", [](json&) {}, 0},
      {"to the front", [](json& st) { st["pending"].insert(st["pending"].begin(), person("X")); },
       100},
      {"a list goes", [](json& st) { st.erase("blocked"); }, 100},
      {"a new list and field",
       [](json& st) {
         st["sent"] = people("S", 2);
         st["code"] = 200;
       },
       100},
      {"all replaced",
       [](json& st) {
         st = {{"friends", people("Q", 3)}};
       },
       100},
      {"emptied",
       [](json& st) {
         st = {{"friends", json::array()}};
       },
       100},
      {"not an object",
       [](json& st) {
         st = json::array({1, 2});
       },
       100},
  };
  Store s;
  s.start().setfriends(
      {{"friends", people("P1", 4)}, {"pending", people("G8", 4)}, {"blocked", people("B", 1)}});
  for (const auto& c : cases) {
    auto& p = s.start();
    json expected = p.getfriends();
    c.change(expected);
    if (!expected.is_object()) expected = json::object();
    s.storage->writes.clear();
    edit(p, c.change);
    std::size_t friendWrites = 0;  // elements, head and shape
    for (const auto& w : s.storage->writes)
      friendWrites += w.find("new_ProfileData.friend") != std::string::npos;
    EXPECT_LE(friendWrites, c.mostWrites) << c.what;
    EXPECT_EQ(s.start().getfriends(), expected) << c.what;
    EXPECT_FALSE(s.logged("could not")) << c.what;
  }
}

// A start that finds the entries trusts them over a store the record still holds (a move that
// stopped before the record was written again); a damaged element costs only itself, and an
// element past the head (written by a run stopped before its head) is not read.
TEST(ProfileFriends, DamagedOrHalfWrittenEntriesCostOnlyThemselves) {
  Store s;
  s.start().setfriends({{"friends", people("P1", 3)}});
  json record = s.storage->stored();
  record["friends"] = {{"friends", people("OLD", 5)}};
  s.storage->entries[profile_record::kEntryName] = record.dump();
  s.storage->entries[profile_record::friendEntryName(1)] = "{\"entry\": ";
  s.storage->entries[profile_record::friendEntryName(3)] =
      json{{"list", "friends"}, {"entry", person("LATE")}}.dump();

  auto& p = s.start();
  EXPECT_EQ(p.getfriends(), json({{"friends", {person("P110000"), person("P110002")}}}));
  EXPECT_TRUE(s.logged("a stored friend entry could not be read"));
  // The next element takes the number past the head, over the stray one.
  edit(p, [](json& st) { st["friends"].push_back(person("NEW")); });
  EXPECT_EQ(s.start().getfriends()["friends"].back(), person("NEW"));
  EXPECT_EQ(s.profile->getfriends()["friends"].size(), 3u);

  s.storage->entries[profile_record::kFriendsHeadEntry] = R"({"first": 0, "next": 1e30})";
  EXPECT_EQ(s.start().getfriends(), json({{"friends", json::array()}}));
  EXPECT_TRUE(s.logged("the stored friends head could not be read"));
}

// Removed elements leave numbers behind; a start gives the live ones new numbers once the
// removed ones outnumber them, so a start never reads more than a bounded share in vain.
TEST(ProfileFriends, AStartRenumbersWhenRemovedElementsOutnumberTheLiveOnes) {
  Store s;
  auto& p = s.start();
  p.setfriends({{"friends", people("P1", 5)}, {"pending", json::array()}});
  for (int i = 0; i < 300; ++i) {
    edit(p, [i](json& st) { st["pending"].push_back(person("G" + std::to_string(i))); });
    edit(p, [](json& st) { st["pending"].erase(0); });
  }
  const json before = p.getfriends();
  auto& again = s.start();
  EXPECT_EQ(again.getfriends(), before);
  const json head = json::parse(s.storage->entries[profile_record::kFriendsHeadEntry]);
  EXPECT_EQ(head["next"].get<long long>() - head["first"].get<long long>(), 5);
  EXPECT_EQ(s.friendEntries(), 5u);
  EXPECT_EQ(s.start().getfriends(), before);
}

// A damaged head may name millions of numbers: a start reads the elements that are stored, in
// their order, in one listing; a store that cannot list gets the same store by looking each
// number up. Names past the head or not written as a number are never read.
TEST(ProfileFriends, AHeadNamingMillionsOfNumbersCostsOnlyTheStoredElements) {
  struct Case {
    bool lists;
    long long next;
  };
  for (const Case c : {Case{true, 4000000}, Case{false, 3001}}) {
    SCOPED_TRACE(c.lists ? "listing store" : "lookup store");
    Store s;
    s.storage->listsEntries = c.lists;
    auto element = [](const char* list, const std::string& uid) {
      return json{{"list", list}, {"entry", person(uid)}}.dump();
    };
    auto& entries = s.storage->entries;
    entries[profile_record::kEntryName] = R"({"userID":"G12"})";
    entries[profile_record::kFriendsHeadEntry] = json{{"first", 0}, {"next", c.next}}.dump();
    entries[profile_record::kFriendsShapeEntry] = R"({"friends":[],"pending":[]})";
    entries[profile_record::friendEntryName(c.next - 1)] = element("friends", "LAST");
    entries[profile_record::friendEntryName(0)] = element("friends", "FIRST");
    entries[profile_record::friendEntryName(5)] = element("pending", "ASKED");
    entries[profile_record::friendEntryName(10)] = element("friends", "MIDDLE");
    entries[profile_record::friendEntryName(c.next)] = element("friends", "PAST");
    entries[std::string(profile_record::kFriendEntryPrefix) + "07"] = element("friends", "ODD");

    const json want = {{"friends", {person("FIRST"), person("MIDDLE"), person("LAST")}},
                       {"pending", {person("ASKED")}}};
    EXPECT_EQ(s.start().getfriends(), want);
    if (c.lists) {
      EXPECT_LT(s.storage->lookups, 20u);
    }
    // The start renumbered the four live elements; the next one reads them alone.
    const json head = json::parse(entries[profile_record::kFriendsHeadEntry]);
    EXPECT_EQ(head["next"].get<long long>() - head["first"].get<long long>(), 4);
    s.storage->lookups = 0;
    EXPECT_EQ(s.start().getfriends(), want);
    EXPECT_LT(s.storage->lookups, 20u);
  }
}
