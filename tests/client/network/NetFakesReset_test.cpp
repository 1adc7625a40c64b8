#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>

#include "scripts/network/PomeloNetworker.hpp"
#include "support/NetFakes.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

using netfakes::World;
using nlohmann::json;

namespace {

constexpr const char* kKeys[] = {"MAINMENU_UI_CLASS", "BACKGROUND_CLASS",   "FRIENDS_CLASS",
                                 "CHAT_CLASS",        "PARTY_DEALER_CLASS", "PARTY_UI_CLASS",
                                 "LOBBY_CLASS",       "SWAP_WORD_CLASS",    "INTER_SCORE_BOARD",
                                 "END_GAME_CLASS",    "GAME_CLASS"};

// Everything a run of pushes leaves in the stand-ins that a later run could read.
struct Outcome {
  std::vector<std::string> calls;
  json profile;
  std::vector<std::string> dialogTexts;
  std::vector<bool> open;
  std::size_t bindings = 0;
};

void expectSame(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.calls, want.calls);
  EXPECT_EQ(got.profile, want.profile);
  EXPECT_EQ(got.dialogTexts, want.dialogTexts);
  EXPECT_EQ(got.open, want.open);
  EXPECT_EQ(got.bindings, want.bindings);
}

struct WorldReset : ::testing::Test {
  testsupport::TempDir dir{"world-reset"};
  engine::Runtime rt{testsupport::runtimeOptions(dir.path())};

  // A fixed run: chat, friend events, a waiting room, a game start and turn, a party invitation.
  Outcome drive(World& w) {
    {
      PomeloNetworker net(w.ports());
      net.setGameCallBack();
      for (const char* key : {"MAINMENU_UI_CLASS", "FRIENDS_CLASS", "PARTY_DEALER_CLASS"})
        w.setOpen(key, true);
      auto push = [&w](const json& body) {
        w.bindings.current().fire(PomeloNetworker::ON_MESSAGE, body);
      };
      push({{"msgType", "m"}, {"uid", "G5"}, {"friendUid", "G100"}, {"msg", "hi"}});
      push({{"msgType", "fr"}, {"event", {{"uid", "G6"}, {"name", "six"}}}});
      push({{"msgType", "af"}, {"event", {{"uid", "G6"}}}});
      push({{"msgType", "pi"}, {"fromUserName", "six"}});
      push({{"tl", 1}, {"users", json::array({{{"uid", "G6"}}})}});
      push({{"ps", 1}});
      push({{"s", 1}, {"users", json::array()}});
      push({{"st", 1}, {"Uid", "G100"}});
      rt.advance(6000);
    }
    Outcome out;
    out.calls = w.rec->calls;
    out.profile = {{"friends", w.profile->friendsStore},    {"msgs", w.profile->msgTable},
                   {"counts", w.profile->chatCount},        {"data", w.profile->profileData},
                   {"chatForMain", w.profile->chatForMain}, {"party", w.profile->partyChat},
                   {"friendCount", w.profile->friendCount}};
    out.dialogTexts = w.dialogs->texts;
    for (const char* key : kKeys)
      out.open.push_back(w.isOpen(key));
    out.bindings = w.bindings.made.size();
    return out;
  }
};

// A world used by another run and then reset behaves as a fresh one, so one world can serve
// every input of a fuzz run without one input reaching the next.
TEST_F(WorldReset, ResetWorldRunsAsAFreshOne) {
  World fresh;
  const Outcome expected = drive(fresh);
  ASSERT_FALSE(expected.calls.empty());

  World used;
  for (const char* key : kKeys)
    used.setOpen(key, true);
  used.setChatPartner("G5");
  used.setDrawTable(3);
  used.setEndGameChat(false);
  used.profile->level = 17;
  used.profile->profileData = {{"life", {{"count", 0}}}};
  used.profile->uid = "G5";
  drive(used);
  used.dialogs->createPopUp("any", {{"text", "left over"}}, [] {});
  used.reset();

  EXPECT_TRUE(used.rec->calls.empty());
  EXPECT_TRUE(used.bindings.made.empty());
  expectSame(drive(used), expected);
}

}  // namespace
