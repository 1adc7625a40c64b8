// A party formed from the real main menu over loopback: the app's player opens the party screen
// with the menu's Party button, invites a friend from the add-friends popup, chats with him in
// the party chat, sees the Party badge count while the screen is closed, and starts one game for
// both with Play. The friend is a session the test drives on the server's thread.

#include "game_flow_fixture.hpp"
#include "pictorio_server/DataHandlerAccounts.hpp"
#include "pictorio_server/GameRooms.hpp"
#include "scripts/class/addFriendToPartypopup.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/class/partyUiClass.hpp"
#include "server_side_player.hpp"

namespace {

using client::addFriendToPartypopup;
using client::partyUiClass;
using nlohmann::json;
namespace ed = engine::display;

constexpr const char* kAlice = "P720001";
constexpr const char* kBob = "P720002";

class PartyScreenFlow : public gameflow::GameFlowTest {
 protected:
  PartyScreenFlow() : GameFlowTest("party-screen-flow") {}
  void TearDown() override {
    if (driver) {
      if (auto p = addFriendToPartypopup::getInstace()) p->destroy();
      if (auto s = partyUiClass::getInstace()) s->clearAll();
    }
    GameFlowTest::TearDown();
  }

  // The launched guest becomes Alice, a linked player, on the server and on its link.
  void becomeAlice() {
    const std::string g = guest;
    server->call([g](pictorio::server::State& s) {
      json a = s.data["accounts"][g];
      a["uid"] = kAlice;
      a["profile"]["nametoview"] = "Alice";
      s.data["accounts"][kAlice] = a;
    });
    profile().setUserID(kAlice);
    profile().setUserName("Alice");
    bool moved = false;
    net().request("connector.entryHandler.updateUID", json{{"newUID", kAlice}},
                  [&](const json&) { moved = true; });
    ASSERT_TRUE(pump([&] { return moved; }));
    net().setGameCallBack();
  }
  void connectBob() { bob.connect(*server); }
  json bobAsk(const std::string& route, const json& body) { return bob.ask(route, body); }
  std::vector<json> bobGot(const std::string& type) { return bob.got(type); }
  int roomOf(const std::string& uid) {
    int id = -1;
    server->call([&](pictorio::server::State& st) {
      auto* room = pictorio::server::game::roomsOf(*server, st)->roomOf(uid);
      if (room) id = room->id;
    });
    return id;
  }
  std::shared_ptr<client::mainMenuUiClass> menu() { return client::mainMenuUiClass::getInstace(); }
  // Presses a menu control once the menu takes presses (its level check may hold them back).
  bool pressMenu(const std::string& name) {
    if (!pump([&] {
          auto* c = menu() ? menu()->control(name) : nullptr;
          return c && c->enabled();
        }))
      return false;
    return press(menu()->control(name)->group());
  }
  std::size_t drawn(const std::shared_ptr<partyUiClass>& s) {
    auto g = s->conversation()->messageGroup();
    return g ? g->numChildren() : 0;
  }
  std::string badge() {
    auto b = menu()->badge("party");
    if (!b) return "";
    for (const auto& c : b->children()) {
      if (auto t = std::dynamic_pointer_cast<ed::Text>(c)) return t->text();
    }
    return "?";
  }
  json bobSays(const std::string& msg) {
    return json{{"msgType", "pm"},         {"msg", msg},           {"friendsUid", {kAlice, kBob}},
                {"fromUserName", "Bobby"}, {"friendAvatar", "a5"}, {"leftOrJoined", false}};
  }

  flows::ServerSidePlayer bob{kBob, "Bobby", 997};
};

TEST_F(PartyScreenFlow, InviteFromThePopupChatAndPlayOneGame) {
  settings(gameflow::fastGame());
  launch();
  ASSERT_TRUE(menu());
  becomeAlice();
  connectBob();
  profile().setfriends(
      json{{"friends",
            {{{"uid", kBob}, {"nametoview", "Bobby"}, {"currentAvatar", "a5"}, {"trophies", 4}}}},
           {"pending", json::array()}});
  ASSERT_GE(profile().getLifeCount(), 1);

  // The menu's Party button opens the party screen, every slot an add-more button.
  ASSERT_TRUE(pressMenu("partyBtn"));
  wait(400);
  auto screen = partyUiClass::getInstace();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->field());
  EXPECT_EQ(screen->slots(), std::vector<std::optional<std::string>>(6, std::nullopt));

  // An add-more slot opens the popup over it; Bob's invite creates the party and reaches him.
  ASSERT_TRUE(press(screen->slotButton(0)));
  auto popup = addFriendToPartypopup::getInstace();
  ASSERT_TRUE(popup);
  EXPECT_FALSE(screen->fieldVisible());
  ASSERT_EQ(popup->friendsDetails().size(), 1u);
  ASSERT_TRUE(press(popup->friendsDetails().at(0).invite.lock()));
  ASSERT_TRUE(pump([&] { return !bobGot("pi").empty(); }));
  const json invite = bobGot("pi")[0];
  EXPECT_EQ(invite["fromUserName"], "Alice");
  ASSERT_TRUE(invite["rid"].is_string());
  EXPECT_TRUE(popup->friendsDetails().at(0).invite_sent.lock()->isVisible());

  // Bob accepts: his join reaches Alice's party and her open screen shows him in the first slot.
  const json members = bobAsk("connector.roomHandler.joinParty",
                              json{{"rid", invite["rid"]}, {"options", {{"VCode", 1023}}}});
  ASSERT_TRUE(members.is_array());
  ASSERT_TRUE(pump([&] {
    auto s = partyUiClass::getInstace();
    return s && !s->slots().empty() && s->slots()[0] == std::optional<std::string>(kBob);
  }));
  screen = partyUiClass::getInstace();
  EXPECT_TRUE(driver->findText("Bobby"));
  ASSERT_TRUE(press(addFriendToPartypopup::getInstace()->closeButton()));
  EXPECT_TRUE(screen->fieldVisible());

  // Alice writes: the server relays it to both, and her own line is drawn from its echo.
  screen->field()->focus();
  screen->field()->type("hi team");
  ASSERT_TRUE(press(screen->sendButton()));
  ASSERT_TRUE(pump([&] { return drawn(screen) == 1; }));
  // The relay names both (Bob's test-driven session takes only the data handler's pushes).
  const auto relays = sent("connector.friendsHandler.partyMessage");
  ASSERT_EQ(relays.size(), 1u);
  EXPECT_EQ(relays[0]["msg"], "hi team");
  EXPECT_EQ(relays[0]["friendsUid"], json({kAlice, kBob}));
  EXPECT_FALSE(screen->inviteButton()->isVisible());

  // Bob writes: the line appears on Alice's open screen.
  bobAsk("connector.friendsHandler.partyMessage", bobSays("ready?"));
  ASSERT_TRUE(pump([&] { return drawn(screen) == 2; }));
  EXPECT_TRUE(driver->findText("ready?"));
  EXPECT_EQ(profile().getPartyChatCount(), 0);

  // With the screen closed, Bob's next line counts on the Party badge (one more for the party).
  ASSERT_TRUE(press(screen->closeButton()));
  wait(400);
  ASSERT_FALSE(partyUiClass::getInstace());
  bobAsk("connector.friendsHandler.partyMessage", bobSays("you there?"));
  ASSERT_TRUE(pump([&] { return profile().getPartyChatCount() == 1; }));
  EXPECT_EQ(badge(), "2");

  // Play in a party with Bob: the start-party dialog's Yes puts both into one waiting room.
  ASSERT_TRUE(pressMenu("play"));
  ASSERT_TRUE(pump([&] {
    return driver->findText(
               "Do you want to start a game with the players in your "
               "current party?") != nullptr;
  }));
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("yesredup"))));
  ASSERT_TRUE(pump([&] { return lobby() != nullptr; }));
  ASSERT_NE(roomOf(kAlice), -1);
  EXPECT_EQ(roomOf(kAlice), roomOf(kBob));
  EXPECT_TRUE(client::partyClass::getInstance()->isInParty());
  EXPECT_EQ(sent("connector.roomHandler.startPartyGame").size(), 1u);
  EXPECT_EQ(sent("connector.roomHandler.joinRoom").size(), 0u);
}

TEST_F(PartyScreenFlow, AcceptingAnInviteOpensTheScreenWithTheHost) {
  settings(gameflow::fastGame());
  launch();
  ASSERT_TRUE(menu());
  becomeAlice();
  connectBob();
  ASSERT_GE(profile().getLifeCount(), 1);
  // Bob makes a party and invites Alice; the invite reaches her as a dialog.
  const json made = bobAsk("connector.roomHandler.createParty",
                           json{{"username", "Bobby"}, {"options", {{"VCode", 1023}}}});
  ASSERT_TRUE(made.is_array() && !made.empty());
  bobAsk("connector.friendsHandler.msgDifferentiator", json{{"msgType", "pi"},
                                                            {"msg", "Invite"},
                                                            {"fromUserName", "Bobby"},
                                                            {"friendUid", kAlice},
                                                            {"rid", made[0]["rid"]}});
  ASSERT_TRUE(pump([&] { return driver->findText("Bobby") != nullptr; }));
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("acceptbuttonup"))));
  // The join answers with both; the party screen opens with Bob in its first slot.
  ASSERT_TRUE(pump([&] {
    auto s = partyUiClass::getInstace();
    return s && !s->slots().empty() && s->slots()[0] == std::optional<std::string>(kBob);
  }));
  EXPECT_EQ(client::partyClass::getInstance()->getCurrentPartyUserIDs(),
            (std::vector<std::string>{kBob, kAlice}));
  // The joined notice follows to both members, 200 ms (of the app's clock) later.
  ASSERT_TRUE(pump([&] {
    wait(50);
    return !sent("connector.friendsHandler.partyMessage").empty();
  }));
  const json notice = sent("connector.friendsHandler.partyMessage")[0];
  EXPECT_EQ(notice["msg"], "Alice has joined the party");
  EXPECT_EQ(notice["leftOrJoined"], true);
  EXPECT_EQ(notice["friendsUid"], json({kBob, kAlice}));
  // Its echo is drawn as a notice on the open screen.
  ASSERT_TRUE(pump([&] { return driver->findByName("notice") != nullptr; }));
}

}  // namespace
