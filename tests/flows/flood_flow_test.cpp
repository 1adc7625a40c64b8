// A hostile server floods the whole client on the main menu: chat lines from many partners,
// friend requests, huge and deeply nested bodies. The loop takes a bounded share of the flood
// per pass, every message is handled, and what the client keeps and stores stays bounded.
#include <algorithm>
#include <engine/core/Console.hpp>
#include <engine/storage/Preferences.hpp>
#include <filesystem>

#include "app_flow_fixture.hpp"

using nlohmann::json;

namespace {

class FloodFlow : public appflow::AppFlowTest {
 protected:
  // The flood makes some thousand durable writes: in memory where the machine has a memory
  // file system, they cost the test no disk syncs. The server counts its link time-out in real
  // time, the client its heartbeats in virtual time: a slow machine draining the flood must not
  // look like a dead client.
  FloodFlow() : AppFlowTest("flood-flow", "/dev/shm") { serverOptions.timeout = 600; }
};

std::uintmax_t storeBytes(const std::filesystem::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("preferences.db", 0) == 0) total += e.file_size();
  }
  return total;
}

}  // namespace

TEST_F(FloodFlow, TheClientTakesABoundedShareEachPassAndKeepsWhatItStoresBounded) {
  launch();
  constexpr int kPartners = 280;
  constexpr int kRequests = 60;
  // Deeper than a body may be: the reader refuses the whole body. Within it: the relay drops
  // the nested field.
  json tooDeep = "x", nested = "x";
  for (int i = 0; i < 200; ++i)
    tooDeep = json::array({tooDeep});
  for (int i = 0; i < 40; ++i)
    nested = json::array({nested});
  const std::string huge(3 * 1024 * 1024, 'h');

  // Everything stands queued on the link before the client reads any of it.
  for (int i = 0; i < kPartners; ++i) {
    server->pushAll("onChat", {{"msgType", "m"},
                               {"uid", "G7" + std::to_string(i)},
                               {"friendUid", guest},
                               {"msg", i % 100 == 0 ? huge : "flood " + std::to_string(i)}});
    if (i % 50 == 0) {
      server->pushAll("onChat",
                      {{"msgType", "m"}, {"uid", "G1"}, {"friendUid", guest}, {"msg", tooDeep}});
      server->pushAll("onChat",
                      {{"msgType", "m"}, {"uid", "G2"}, {"friendUid", guest}, {"msg", nested}});
    }
  }
  for (int i = 0; i < kRequests; ++i) {
    server->pushAll("onChat", {{"msgType", "fr"},
                               {"event",
                                {{"uid", "G8" + std::to_string(i)},
                                 {"name", std::string(1000, 'n')},
                                 {"deep", nested}}}});
  }
  // The last push tells the test the whole flood has arrived.
  server->pushAll("onChat",
                  {{"msgType", "m"}, {"uid", "G999"}, {"friendUid", guest}, {"msg", "end"}});

  // One frame at a time: each pass takes at most the loop's share of the network's handlers,
  // so the conversations stored per pass are bounded, and the menu's timers keep running.
  std::size_t before = 0, mostInOnePass = 0;
  int passes = 0, timerRuns = 0;
  rt().timers().performWithDelay(
      1, [&](const engine::TimerEvent&) { ++timerRuns; }, engine::Timers::kForever);
  ASSERT_TRUE(pump(
      [&] {
        ++passes;
        const std::size_t now = profile().getMsgTable().size();
        mostInOnePass = std::max(mostInOnePass, now - before);
        before = now;
        return profile().getMsgTable().contains("G999");
      },
      120000))
      << "the flood never drained";
  EXPECT_LE(mostInOnePass, 256u);
  RecordProperty("most_conversations_in_one_pass", static_cast<int>(mostInOnePass));
  EXPECT_GE(timerRuns, passes - 2) << "a pass went by without the timers";
  EXPECT_EQ(client::currentSceneKey(), "MAINMENU_SCENE");

  // Every chat line arrived; nested ones were dropped, texts cut to what the chat keeps.
  const json& table = profile().getMsgTable();
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kPartners) + 1);
  EXPECT_FALSE(table.contains("G1"));
  EXPECT_FALSE(table.contains("G2"));
  for (const auto& [partner, list] : table.items()) {
    ASSERT_EQ(list.size(), 1u) << partner;
    EXPECT_LE(list[0]["msg"].get<std::string>().size(), 200u) << partner;
  }
  const json pending = profile().getfriends()["pending"];
  EXPECT_EQ(pending.size(), static_cast<std::size_t>(kRequests));
  for (const json& request : pending) {
    EXPECT_FALSE(request.contains("deep"));
    EXPECT_LE(request["name"].get<std::string>().size(), 200u);
  }
  EXPECT_LE(rt().console().lines().size(), engine::Console::kKeptLines);

  // The store holds the chat and the friends beside the record, and all stay small.
  auto& prefs = rt().service<engine::storage::Preferences>();
  const auto record = prefs.get(profile_record::kEntryName);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->find("flood"), std::string::npos) << "the record holds no chat line";
  EXPECT_EQ(record->find("nnnnnnnn"), std::string::npos) << "the record holds no friend request";
  EXPECT_LT(record->size(), 256u * 1024);
  EXPECT_LT(storeBytes(data.path()), 16u * 1024 * 1024);

  // A new start reads every conversation back.
  launch();
  EXPECT_EQ(profile().getMsgTable().size(), static_cast<std::size_t>(kPartners) + 1);
  EXPECT_EQ(profile().getConversation("G7150")[0]["msg"], "flood 150");
}
