// A party over loopback: the app's player invites a second player, who joins; the party chats and
// starts one game, and the stand-in puts both into one waiting room. The second player is a session
// the test drives on the server's thread (the protocol client keeps one link per process).

#include "game_flow_fixture.hpp"
#include "pictorio_server/DataHandlerAccounts.hpp"
#include "pictorio_server/GameRooms.hpp"
#include "scripts/class/partyClass.hpp"
#include "server_side_player.hpp"

namespace {

using client::partyClass;
using nlohmann::json;

constexpr const char* kBob = "P710002";

class PartyFlow : public gameflow::GameFlowTest {
 protected:
  PartyFlow() : GameFlowTest("party-flow") {}
  void connectBob() { bob.connect(*server); }
  json bobAsk(const std::string& route, const json& body) { return bob.ask(route, body); }
  std::optional<json> bobGot(const std::string& type) {
    auto all = bob.got(type);
    return all.empty() ? std::nullopt : std::optional<json>(all.front());
  }
  int roomOf(const std::string& uid) {
    int id = -1;
    server->call([&](pictorio::server::State& st) {
      auto* room = pictorio::server::game::roomsOf(*server, st)->roomOf(uid);
      if (room) id = room->id;
    });
    return id;
  }
  flows::ServerSidePlayer bob{kBob, "Bobby", 998};
};

TEST_F(PartyFlow, TwoPlayersFormAPartyChatAndStartOneGame) {
  settings(gameflow::fastGame());
  launchGuest();
  connectBob();
  auto party = partyClass::getInstance();
  if (!party) party = partyClass::new_();

  // The invite creates the party and reaches Bob with its room id.
  party->sendPartyInvite(json{{"f_uid", kBob}});
  ASSERT_TRUE(pump([&] { return bobGot("pi").has_value(); }));
  EXPECT_TRUE(party->isInParty());
  EXPECT_EQ(party->getCurrentPartyUserIDs(), std::vector<std::string>{guest});
  const json invite = *bobGot("pi");
  EXPECT_EQ(invite["msg"], "Invite");
  EXPECT_EQ(invite["uid"], guest);
  const json rid = invite["rid"];
  ASSERT_TRUE(rid.is_string());

  // Bob joins: his reply lists both, and the app's party gains him from the join push.
  const json members =
      bobAsk("connector.roomHandler.joinParty", json{{"rid", rid}, {"options", {{"VCode", 1023}}}});
  ASSERT_TRUE(members.is_array());
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1]["uid"], kBob);
  EXPECT_EQ(members[1]["details"]["nametoview"], "Bobby");
  ASSERT_TRUE(pump([&] { return party->getNumberOfUsers() == 1; }));
  EXPECT_EQ(party->getCurrentPartyUserIDs(), (std::vector<std::string>{guest, kBob}));
  EXPECT_EQ(party->GetCurrentPartyDetails()[1]->name, "Bobby");

  // Bob writes to the party; the line is kept in the app's party chat.
  bobAsk("connector.friendsHandler.partyMessage", json{{"msgType", "pm"},
                                                       {"msg", "ready?"},
                                                       {"friendsUid", {guest, kBob}},
                                                       {"fromUserName", "Bobby"}});
  ASSERT_TRUE(pump([&] { return party->getChat().size() == 1; }));
  EXPECT_EQ(party->getChat()[0]["msg"], "ready?");
  EXPECT_EQ(party->getChat()[0]["uid"], kBob);

  // The party game: one waiting room for both, opened in the app by the "tl" push, the party kept.
  party->startPartyGame();
  ASSERT_TRUE(pump([&] { return lobby() != nullptr; }));
  ASSERT_NE(roomOf(guest), -1);
  EXPECT_EQ(roomOf(guest), roomOf(kBob));
  EXPECT_TRUE(party->isInParty());
  bool bobListed = false;
  for (const auto& p : lobby()->players())
    bobListed = bobListed || p.value("uid", "") == kBob;
  EXPECT_TRUE(bobListed);
}

TEST_F(PartyFlow, APartyAloneIsToldTooFewAndLeavingEndsIt) {
  settings(gameflow::fastGame());
  launchGuest();
  connectBob();
  auto party = partyClass::getInstance();
  if (!party) party = partyClass::new_();
  party->sendPartyInvite(json{{"f_uid", kBob}});
  ASSERT_TRUE(pump([&] { return bobGot("pi").has_value(); }));
  const json rid = (*bobGot("pi"))["rid"];

  // Alone in the party, a start is refused with "al", which clears the local party.
  party->startPartyGame();
  ASSERT_TRUE(pump([&] { return !party->isInParty(); }));
  EXPECT_EQ(lobby(), nullptr);

  // The server's party is gone with its only member after leaving: Bob's join finds no one.
  bool left = false;
  party->leaveParty([&](const json&) { left = true; });
  ASSERT_TRUE(pump([&] { return left; }));
  EXPECT_EQ(bobAsk("connector.roomHandler.joinParty", json{{"rid", rid}}), json::array());
}

TEST_F(PartyFlow, AScriptedPlayerAcceptsAnInviteAndJoins) {
  settings(gameflow::fastGame());
  launchGuest();
  // The scripted players exist once the friends handler has been asked anything.
  bool asked = false;
  net().request("connector.friendsHandler.removeBlockFriend", json{{"f_UID", "nobody"}},
                [&](const json&) { asked = true; });
  ASSERT_TRUE(pump([&] { return asked; }));
  auto party = partyClass::getInstance();
  if (!party) party = partyClass::new_();
  party->sendPartyInvite(json{{"f_uid", "P900001"}});
  ASSERT_TRUE(pump([&] { return party->getNumberOfUsers() == 1; }));
  EXPECT_EQ(party->getCurrentPartyUserIDs(), (std::vector<std::string>{guest, "P900001"}));
  EXPECT_EQ(party->GetCurrentPartyDetails()[1]->name, "Ava");
}

}  // namespace
