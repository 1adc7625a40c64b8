// Two players against one stand-in server: the whole app over loopback for one of them, and for
// the other a session the test drives on the server's own thread (the protocol client keeps one
// link per process, as the game does). They find each other by name, exchange friend requests,
// accept and chat in both directions.

#include "app_flow_fixture.hpp"
#include "pictorio_server/DataHandlerAccounts.hpp"
#include "scripts/class/friendsClass.hpp"
#include "scripts/class/privateChatClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "server_side_player.hpp"

namespace {

using appflow::json;
using client::friendsClass;
using client::privateChatClass;

constexpr const char* kAlice = "P700001";
constexpr const char* kBob = "P700002";

class FriendsChatFlow : public appflow::AppFlowTest {
 protected:
  FriendsChatFlow() : AppFlowTest("friends-chat-flow") {}
  void TearDown() override {
    if (driver) {
      if (auto c = privateChatClass::getInstace()) c->removeMainGrp();
      if (auto f = friendsClass::getInstace()) f->clearAll();
    }
    AppFlowTest::TearDown();
  }

  // The launched guest becomes a linked player named Alice, on the server and on its link.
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
    client::require<PomeloNetworker>().request("connector.entryHandler.updateUID",
                                               json{{"newUID", kAlice}},
                                               [&](const json&) { moved = true; });
    ASSERT_TRUE(pump([&] { return moved; }));
    // Pushes are installed for the player the link now stands for.
    client::require<PomeloNetworker>().setGameCallBack();
  }

  void connectBob() { bob.connect(*server); }
  json bobAsk(const std::string& route, const json& body) { return bob.ask(route, body); }
  std::optional<json> bobGot(const std::string& type) {
    auto all = bob.got(type);
    return all.empty() ? std::nullopt : std::optional<json>(all.front());
  }
  std::shared_ptr<friendsClass> openFriends() {
    host = engine::display::newGroup();
    auto f = friendsClass::create(host);
    f->friends_list(json{{"frommain", true}});
    f->getSuggestedFriends();
    f->positionOfGroup();
    f->show();
    f->transitionFromBottomtoTop();
    wait(400);
    return f;
  }
  bool press(const std::shared_ptr<engine::display::Group>& b) {
    if (!b || !driver->tap(*b)) return false;
    driver->step();
    return true;
  }

  flows::ServerSidePlayer bob{kBob, "Bobby", 999};
  std::shared_ptr<engine::display::Group> host;
};

TEST_F(FriendsChatFlow, TwoPlayersBefriendAndChat) {
  launch();
  becomeAlice();
  connectBob();
  auto screen = openFriends();
  ASSERT_TRUE(screen->searchField());

  // Alice finds Bob by part of his name and sends him a friend request from his card.
  driver->tap(*driver->findByName("searchtab"));
  screen->searchField()->type("bobb");
  ASSERT_TRUE(pump([&] { return !screen->cards().empty() && screen->cards()[0].uid == kBob; }));
  EXPECT_EQ(screen->cards()[0].name.lock()->text(), "Bobby");
  ASSERT_TRUE(press(screen->cards()[0].add.lock()));
  ASSERT_TRUE(pump([&] { return bobGot("fr").has_value(); }));
  client::spinnerModule::get().removeAllInstance();  // no level map ends it here
  EXPECT_EQ((*bobGot("fr"))["event"]["uid"], kAlice);
  EXPECT_EQ((*bobGot("fr"))["event"]["nametoview"], "Alice");

  // Bob sends one back; Alice's list shows the request and she accepts it on its row.
  screen->searchField()->paste("");
  press(screen->clearSearchButton());
  EXPECT_EQ(bobAsk("connector.friendsHandler.msgDifferentiator", json{{"msgType", "fr"},
                                                                      {"msg", "Request"},
                                                                      {"fromUserName", "Bobby"},
                                                                      {"friendUid", kAlice}}),
            json({{"sent", true}}));
  ASSERT_TRUE(pump([&] {
    const auto* r = screen->row(kBob);
    return r && r->accept.exists();
  }));
  ASSERT_TRUE(press(screen->row(kBob)->accept.lock()));
  ASSERT_TRUE(pump([&] { return bobGot("af").has_value(); }));
  EXPECT_EQ((*bobGot("af"))["event"]["uid"], kAlice);
  ASSERT_TRUE(pump([&] {
    const auto* r = screen->row(kBob);
    return r && !r->accept.exists() && r->invite.exists();
  }));
  const json friends = profile().getfriends()["friends"];
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0]["uid"], kBob);
  EXPECT_TRUE(profile().getfriends()["pending"].empty());

  // Alice opens the chat and writes; her line is drawn when the server echoes it.
  driver->tap(*screen->row(kBob)->base.lock());
  wait(400);
  auto chat = privateChatClass::getInstace();
  ASSERT_TRUE(chat);
  chat->field()->focus();
  chat->field()->type("hello bob");
  chat->submit();
  ASSERT_TRUE(pump([&] { return bobGot("m").has_value(); }));
  EXPECT_EQ((*bobGot("m"))["msg"], "hello bob");
  EXPECT_EQ((*bobGot("m"))["uid"], kAlice);
  auto drawn = [&] {
    auto g = chat->conversation()->messageGroup();
    return g ? g->numChildren() : 0u;
  };
  ASSERT_TRUE(pump([&] { return drawn() == 1; }));
  EXPECT_EQ(chat->conversation()->messageGroup()->child(0)->name(), "ownMessage");

  // Bob answers; the line lands in the open chat and in the stored history.
  bobAsk("connector.friendsHandler.msgDifferentiator", json{{"msgType", "m"},
                                                            {"msg", "hi alice"},
                                                            {"friendUid", kAlice},
                                                            {"fromUserName", "Bobby"},
                                                            {"uid", kBob}});
  ASSERT_TRUE(pump([&] { return drawn() == 2; }));
  EXPECT_EQ(chat->conversation()->messageGroup()->child(1)->name(), "otherMessage");
  const json history = profile().getMsgTable()[kBob];
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1]["msg"], "hi alice");
  EXPECT_EQ(driver->findText("hi alice") != nullptr, true);
}

TEST_F(FriendsChatFlow, AScriptedPlayerAcceptsAndAnswers) {
  launch();
  becomeAlice();
  auto screen = openFriends();
  // The scripted players lead the suggestions.
  ASSERT_TRUE(pump([&] { return !screen->cards().empty(); }));
  EXPECT_EQ(screen->cards()[0].uid, "P900001");
  ASSERT_TRUE(press(screen->cards()[0].add.lock()));
  ASSERT_TRUE(pump([&] { return screen->row("P900001") != nullptr; }));
  // Without a level map the request's busy indicator would stay for 9 s: taken away here.
  EXPECT_TRUE(spinnerUp());
  client::spinnerModule::get().removeAllInstance();
  driver->tap(*screen->row("P900001")->base.lock());
  wait(400);
  auto chat = privateChatClass::getInstace();
  ASSERT_TRUE(chat);
  chat->field()->type("hey Ava");
  chat->submit();
  ASSERT_TRUE(pump([&] {
    auto g = chat->conversation()->messageGroup();
    return g && g->numChildren() == 2;
  }));
  EXPECT_TRUE(driver->findTextContaining("You said: hey"));
}

}  // namespace
