// The chat table beside the profile record: one entry per conversation, moved there from the
// older single record without losing a message, and saved one conversation at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/profile_store_run.hpp"

using nlohmann::json;

namespace {

using Store = ProfileStoreRun;

json messages(const std::string& partner, int count, const std::string& text = "hello") {
  json list = json::array();
  for (int i = 0; i < count; ++i)
    list.push_back(
        {{"friendUid", "G1"}, {"msg", text + std::to_string(i)}, {"uidOfMsgToDisplay", partner}});
  return list;
}

}  // namespace

// Ids come from the server: any byte must make a plain entry name and come back unchanged.
TEST(ProfileChats, PartnerIdsMakePlainEntryNamesAndComeBackWhole) {
  for (const std::string id : {"G7", "P900001", "", "a/b c", "%", "..", "\xff\xfe", "x%41"}) {
    const std::string escaped = profile_record::escapeChatKey(id);
    EXPECT_TRUE(std::all_of(escaped.begin(), escaped.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '%';
    })) << escaped;
    EXPECT_EQ(profile_record::unescapeChatKey(escaped), id) << escaped;
  }
  for (const std::string bad : {"%4", "%zz", "%", "a b", "%4a"}) {
    EXPECT_FALSE(profile_record::unescapeChatKey(bad)) << bad;
  }
}

TEST(ProfileChats, TheOlderRecordsTableMovesToItsOwnEntriesWithEveryMessage) {
  Store s;
  const json table = {
      {"G7", messages("G7", 100)}, {"a/b", messages("a/b", 3)}, {"G9", json::array()}};
  json old = {{"userID", "G12"}, {"audio", false}, {"msgTable", table}};
  s.storage->entries[profile_record::kEntryName] = old.dump();

  auto& p = s.start();
  EXPECT_EQ(p.getMsgTable(), table);
  EXPECT_EQ(s.storage->storedChats(), table);
  EXPECT_FALSE(s.storage->stored().contains("msgTable"));
  EXPECT_EQ(s.storage->stored()["audio"], false);
  EXPECT_TRUE(s.logged("moved to its own entries (3 conversations)"));

  // The next start reads the same table back and writes no conversation again.
  s.storage->writes.clear();
  auto& again = s.start();
  EXPECT_EQ(again.getMsgTable(), table);
  EXPECT_EQ(s.storage->writes,
            std::vector<std::string>{std::string("entry:") + profile_record::kEntryName});
}

// A move that stopped after some entries were written: the entries are newer than the record's
// table (the record was never written again with it), so they win; the rest still moves.
TEST(ProfileChats, AMoveThatStoppedHalfWayKeepsTheNewerEntries) {
  Store s;
  s.storage->entries[profile_record::kEntryName] =
      json{{"msgTable", {{"G7", messages("G7", 2)}, {"G8", messages("G8", 4)}}}}.dump();
  s.storage->entries[profile_record::kChatIndexEntry] = json::array({"G7"}).dump();
  s.storage->entries[profile_record::chatEntryName("G7")] = messages("G7", 3, "newer").dump();

  auto& p = s.start();
  EXPECT_EQ(p.getConversation("G7"), messages("G7", 3, "newer"));
  EXPECT_EQ(p.getConversation("G8"), messages("G8", 4));
  EXPECT_EQ(s.storage->storedChats().size(), 2u);
  EXPECT_FALSE(s.storage->stored().contains("msgTable"));
}

// What a chat push costs: one conversation entry, whatever the rest of the history holds.
TEST(ProfileChats, SavingOneConversationWritesOnlyThatConversation) {
  Store s;
  auto& p = s.start();
  json table = json::object();
  for (int f = 0; f < 40; ++f)
    table["G" + std::to_string(f)] = messages("G" + std::to_string(f), 100);
  p.setMsgTable(table);
  const std::string record = s.storage->entries[profile_record::kEntryName];
  EXPECT_EQ(record.find("hello"), std::string::npos) << "the record holds no chat";

  s.storage->writes.clear();
  json list = p.getConversation("G3");
  list.push_back({{"msg", "one more"}});
  p.setConversation("G3", list);
  EXPECT_EQ(s.storage->writes,
            std::vector<std::string>{"entry:" + profile_record::chatEntryName("G3")});

  // A new partner: the index is written ahead of its entry.
  s.storage->writes.clear();
  p.setConversation("G99", messages("G99", 1));
  EXPECT_EQ(s.storage->writes,
            (std::vector<std::string>{std::string("entry:") + profile_record::kChatIndexEntry,
                                      "entry:" + profile_record::chatEntryName("G99")}));
  // Setting the whole table writes only what changed and removes what went.
  s.storage->writes.clear();
  json changed = p.getMsgTable();
  changed.erase("G5");
  changed["G6"].push_back({{"msg", "late"}});
  p.setMsgTable(changed);
  EXPECT_EQ(s.storage->writes,
            (std::vector<std::string>{std::string("entry:") + profile_record::kChatIndexEntry,
                                      "remove:" + profile_record::chatEntryName("G5"),
                                      "entry:" + profile_record::chatEntryName("G6")}));

  auto& again = s.start();
  EXPECT_EQ(again.getMsgTable(), changed);
  EXPECT_EQ(again.getConversation("nobody"), json::array());
}

// A damaged conversation costs that conversation only; an index entry without its conversation
// (a run stopped between the two writes) reads as no conversation.
TEST(ProfileChats, ADamagedOrMissingConversationCostsOnlyItself) {
  Store s;
  s.storage->entries[profile_record::kChatIndexEntry] = json::array({"G1", "G2", "G3"}).dump();
  s.storage->entries[profile_record::chatEntryName("G1")] = messages("G1", 2).dump();
  s.storage->entries[profile_record::chatEntryName("G2")] = "[{\"msg\": ";
  auto& p = s.start();
  EXPECT_EQ(p.getMsgTable(), json({{"G1", messages("G1", 2)}}));
  EXPECT_TRUE(s.logged("a stored conversation could not be read"));

  s.storage->entries[profile_record::kChatIndexEntry] = "{not a list";
  auto& again = s.start();
  EXPECT_EQ(again.getMsgTable(), json::object());
  EXPECT_TRUE(s.logged("the stored chat index could not be read"));
}
