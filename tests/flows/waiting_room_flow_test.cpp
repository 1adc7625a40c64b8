// The waiting room in the app against the stand-in's rooms: joining fills it with the engine's
// players, the countdown runs and the game scene opens; and its row, countdown, friend-request
// and lives rules on a room the test feeds by hand.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "game_flow_fixture.hpp"
#include "libs/custom_libs/progress_bar.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popupuiClass.hpp"

namespace {

using nlohmann::json;
namespace ed = engine::display;
using client::lobbyClass;

// Fixture that starts the app as a guest on the menu. Tests either join through the server, or
// open a room directly and call its handlers with hand-made bodies, which leaves the rows under
// the test's control.
class WaitingRoom : public gameflow::GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    settings(gameflow::fastGame());
    launchGuest();
  }
  // A room on the menu's group, fed by the test.
  std::shared_ptr<lobbyClass> openRoom() {
    // Without a menu on screen the room is opened on no group. The module hands back a general
    // pointer, and the cast gives tests the room's own accessors; it is null if the live room is
    // of another type.
    auto menu = client::find<MainMenuUiScreen>();
    auto room = client::lobbyModule::get()->new_(menu ? menu->getGroup() : nullptr);
    room->create();
    return std::dynamic_pointer_cast<lobbyClass>(room);
  }
  // Name and trophies follow a fixed pattern, so a drawn row can be checked from its uid: P1 shows
  // NP1 and 4.
  static json row(const std::string& uid, bool friends = false) {
    return json{{"uid", uid},
                {"friends", friends},
                {"trophies", 4},
                {"currentAvatar", "a3"},
                {"name", "N" + uid}};
  }
  // Looks at direct children only; nested objects are not counted. Each name comparison adds 0 or
  // 1, and a missing group counts as 0.
  static int count(const std::shared_ptr<ed::Group>& g, const std::string& name) {
    int n = 0;
    if (!g) return 0;
    for (std::size_t i = 0; i < g->numChildren(); ++i)
      n += g->child(i)->name() == name;
    return n;
  }
};

TEST_F(WaitingRoom, JoinFillsTheRoomCountsDownAndOpensTheGameScene) {
  join();
  auto room = lobby();
  ASSERT_TRUE(room);
  // The reply's list: the player alone, then the engine's players as they join.
  EXPECT_EQ(room->players().at(0)["uid"], guest);
  // The guest and two engine players make three; the room shows six places, so three waiting rows
  // remain.
  ASSERT_TRUE(until([&] { return room->players().size() == 3; }));
  EXPECT_EQ(count(room->rows(), "playerRow"), 3);
  EXPECT_EQ(count(room->rows(), "waitingRow"), 3);
  // The countdown takes over the status line (a loaded machine may see only some of its
  // numbers, or none before the game scene opens).
  ASSERT_TRUE(until([&] {
    const std::string t = room->waitingText() ? room->waitingText()->text() : std::string();
    return t == "3" || t == "2" || t == "1" || client::currentSceneKey() == "GAME_SCENE";
  }));
  ASSERT_TRUE(until([] { return client::currentSceneKey() == "GAME_SCENE"; }));
  EXPECT_FALSE(lobby());
  const auto joins = sent("connector.roomHandler.joinRoom");
  // One request is expected for the whole visit: the countdown and the change of scene must not
  // join again.
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["options"]["VCode"], 1023);
  EXPECT_FALSE(events("actn_lobbyScreen").empty());
}

TEST_F(WaitingRoom, LeavingByTheCloseButtonTellsTheServer) {
  // Replaces the fixture's settings before joining, with a larger waitSeconds so the room stays
  // open while the dialog is answered.
  settings(gameflow::fastGame({{"waitSeconds", 400}}));
  join();
  auto room = lobby();
  ASSERT_TRUE(room && room->closeButton());
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(room->closeButton())));
  auto* dialogs = client::popupuiClass::getInstace();
  ASSERT_TRUE(dialogs);
  ASSERT_TRUE(driver->findText(lobbyClass::kLeaveQuestion));
  // The quit dialog's Yes.
  auto yes = driver->findByName("yesredup");
  ASSERT_TRUE(yes);
  driver->tap(*yes);
  driver->step();
  EXPECT_FALSE(lobby());
  // The room closes at once on Yes, but the request reaches the server later, so it has to be
  // waited for.
  ASSERT_TRUE(until([&] { return !sent("connector.roomHandler.leaveRoom").empty(); }));
  EXPECT_EQ(sent("connector.roomHandler.leaveRoom")[0], (json{{"uid", guest}}));
}

// The cases run in order on one room, each starting from what the last one left: G1 and G2, then
// G3 joins, the repeat is ignored, G1 leaves, and G2 and G3 move up to places 0 and 1. Waiting
// rows fill up to six places, so two players leave four.
TEST_F(WaitingRoom, RowsFollowJoinsAndLeavesPackedFromTheTop) {
  auto room = openRoom();
  struct Case {
    const char* what;
    std::function<void()> step;
    int players, waiting;
  } cases[] = {
      {"empty list", [&] { room->createPlayers(-1, json::array()); }, 0, 6},
      {"two",
       [&] {
         room->createPlayers(1, json::array({row("G1"), row("G2")}));
       },
       2, 4},
      {"join",
       [&] {
         room->onActorJoin(json{{"uid", "G3"}, {"details", {{"trophies", 7}}}});
       },
       3, 3},
      {"same join again",
       [&] {
         // The repeat carries no details; the trophies still being 7 further down shows that the
         // first record was kept and not overwritten.
         room->onActorJoin(json{{"uid", "G3"}});
       },
       3, 3},
      {"leave re-packs",
       [&] {
         room->onActorLeave(json{{"uid", "G1"}});
       },
       2, 4},
      {"leave of nobody",
       [&] {
         room->onActorLeave(json{{"uid", "G9"}});
       },
       2, 4},
  };
  for (auto& c : cases) {
    c.step();
    EXPECT_EQ(count(room->rows(), "playerRow"), c.players) << c.what;
    EXPECT_EQ(count(room->rows(), "waitingRow"), c.waiting) << c.what;
  }
  EXPECT_EQ(room->players().at(0)["uid"], "G2");
  EXPECT_EQ(room->players().at(1)["uid"], "G3");
  EXPECT_EQ(room->players().at(1)["trophies"], 7);
  // Two players remain, so the last index is 1; it has to follow joins and leaves along with the
  // list.
  EXPECT_EQ(*room->lastPosition(), 1);

  // Seven players fill every place; an eighth is not taken.
  json seven = json::array();
  for (int i = 0; i < 7; ++i)
    seven.push_back(row("G" + std::to_string(10 + i)));
  // Seven is one more than the six places shown for smaller rooms, so no waiting row is left. The
  // eighth join must leave both the list and the drawn rows as they are.
  room->createPlayers(6, seven);
  EXPECT_EQ(count(room->rows(), "playerRow"), 7);
  EXPECT_EQ(count(room->rows(), "waitingRow"), 0);
  room->onActorJoin(json{{"uid", "G99"}});
  EXPECT_EQ(room->players().size(), 7u);
  EXPECT_EQ(count(room->rows(), "playerRow"), 7);
}

// The room keeps a table of weak references to the objects of each row. Its indices must match the
// rows on screen after every redraw, or a press would act on the wrong player.
TEST_F(WaitingRoom, TheRowTableFollowsTheDrawnRowsByPosition) {
  profile().setUserID("P-own");
  auto room = openRoom();
  json noName = row("G2");
  // With no name in the record, the row shows what the profile makes of the uid.
  noName.erase("name");
  json picture = row("P3");
  picture["currentAvatar"] = "a26";
  picture["picture"] = "http://127.0.0.1:9/p3.png";
  room->createPlayers(2, json::array({row("P1"), noName, picture}));
  // A reference, not a copy: it shows the room's current table, so checks made through it belong
  // before the next redraw.
  const auto& first = room->rowDetails();
  ASSERT_EQ(first.size(), 6u);
  auto nameAt = [&](std::size_t i) {
    // The table does not keep display objects alive, so a name may be gone; the marker text makes
    // that visible in a failure.
    auto t = room->rowDetails().at(i).name.lock();
    return t ? t->text() : std::string("<none>");
  };
  EXPECT_EQ(nameAt(0), "NP1");
  EXPECT_EQ(nameAt(1), profile().getUserNameToView(std::string("G2")));
  EXPECT_EQ(first[0].trophyCount.lock()->text(), "4");
  EXPECT_TRUE(first[0].title.lock() && first[0].frame.lock() && first[0].trophyIcon.lock());
  EXPECT_TRUE(first[0].avatar.lock());
  EXPECT_TRUE(first[2].avatar.lock());  // the picture's place, filled when it arrives
  EXPECT_TRUE(first[0].friendRequest.lock() && first[0].friendRequest.lock()->isVisible());
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_TRUE(first[i].waiting) << i;
    ASSERT_TRUE(first[i].text.lock()) << i;
    EXPECT_EQ(first[i].text.lock()->text(), lobbyClass::kWaitingRow);
    EXPECT_TRUE(first[i].frame.lock() && first[i].picture.lock()) << i;
  }
  // A strong reference taken before the redraw, so the removed row can still be asked whether it
  // exists.
  auto oldRow = first[0].row.lock();

  // The sent mark takes the button's place in the table.
  ASSERT_TRUE(press(room->rowDetails()[0].friendRequest.lock()));
  EXPECT_FALSE(room->rowDetails()[0].friendRequest.lock());
  EXPECT_TRUE(room->rowDetails()[0].requestSent.lock());

  // A leave redraws: the table is packed from 0 again and holds only the new rows.
  room->onActorLeave(json{{"uid", "P1"}});
  // P1's leaving makes two players and four waiting rows. Index 2, which held P3, must now be a
  // waiting row without a name left over from the old drawing.
  ASSERT_EQ(room->rowDetails().size(), 6u);
  EXPECT_EQ(nameAt(0), profile().getUserNameToView(std::string("G2")));
  EXPECT_FALSE(room->rowDetails()[2].name.lock());
  EXPECT_TRUE(room->rowDetails()[2].waiting);
  EXPECT_FALSE(oldRow->exists());
  room->destroy();
  EXPECT_TRUE(room->rowDetails().empty());
}

TEST_F(WaitingRoom, ASecondBuildDrawsTheFrameOnce) {
  auto room = openRoom();
  room->createPlayers(0, json::array({row("G1")}));
  // While a room is live the module returns that same room, even when asked with no group, and a
  // second create() must not draw the close button or frame again.
  auto again = client::lobbyModule::get()->new_(nullptr);
  EXPECT_EQ(again, room);
  again->create();
  EXPECT_EQ(count(room->group(), "lobbyClose"), 1);
  EXPECT_EQ(count(room->group(), "Lobbyframe"), 1);
  EXPECT_TRUE(room->heartsTimerRunning());
}

TEST_F(WaitingRoom, CountdownShowsSecondsAndHidesCloseInTheLastFour) {
  auto room = openRoom();
  struct Case {
    json t;
    const char* shown;
    // The close button shows above 4 and hides from 4 down. The 7 after the 4 checks that it comes
    // back, and the quoted "3" that a number sent as text counts too.
    bool close;
  } cases[] = {{11, "11", true}, {10, "10", true}, {5, "5", true},
               {4, "4", false},  {7, "7", true},   {"3", "3", false}};
  for (const auto& c : cases) {
    room->COUNTDOWN(json{{"t", c.t}});
    EXPECT_EQ(room->waitingText()->text(), c.shown) << c.t;
    EXPECT_EQ(room->closeButton()->isVisible(), c.close) << c.t;
  }
  // A body without a number changes nothing.
  room->COUNTDOWN(json{{"t", "soon"}});
  EXPECT_EQ(room->waitingText()->text(), "3");
}

TEST_F(WaitingRoom, FriendRequestButtonOnlyForOtherLinkedPlayersOfALinkedPlayer) {
  profile().setUserID("P-own");
  profile().setfriends(json{{"friends", json::array({json{{"uid", "P-friend"}}})}});
  auto room = openRoom();
  room->createPlayers(
      3, json::array({row("P-own"), row("P-friend", true), row("G-guest"), row("P-other")}));
  // A null entry means no button was made, as for a friend; for the player's own row and for
  // guests a button exists but is hidden.
  auto buttons = room->friendButtons();
  EXPECT_TRUE(buttons[0] && !buttons[0]->isVisible());  // own row
  EXPECT_FALSE(buttons[1]);                             // a friend: no button at all
  EXPECT_TRUE(buttons[2] && !buttons[2]->isVisible());  // a guest
  ASSERT_TRUE(buttons[3]);
  EXPECT_TRUE(buttons[3]->isVisible());
  // A guest sees none.
  profile().setUserID("G-me");
  room->createPlayers(0, json::array({row("P-other")}));
  EXPECT_FALSE(room->friendButtons()[0]->isVisible());
  // The join of a friend reads the friends list.
  profile().setUserID("P-own");
  room->onActorJoin(json{{"uid", "P-friend"}});
  // The join body holds just a uid, so this true can come only from the profile's friends list set
  // above.
  EXPECT_EQ(room->players().back()["friends"], true);
  // Pressing sends the relay and leaves the sent mark.
  room->createPlayers(0, json::array({row("P-other")}));
  ASSERT_TRUE(press(room->friendButtons()[0]));
  // Pressing takes the button out of the list, so the same request cannot be sent twice from that
  // row.
  EXPECT_FALSE(room->friendButtons()[0]);
  EXPECT_TRUE(driver->findByName("friendrequestsent"));
  EXPECT_EQ(events("lobby_friendReq").size(), 1u);
}

TEST_F(WaitingRoom, HeartsFromTheLivesRecordOrAllEmptyWithoutOne) {
  profile().setValOflifeTimer(json());
  auto none = openRoom();
  ASSERT_FALSE(none->hearts().empty());
  for (const auto& h : none->hearts())
    EXPECT_EQ(h->getProgress(), 0);
  // Destroying the room clears the module's live one; otherwise the next openRoom() would get this
  // room back, with its empty hearts.
  none->destroy();
  EXPECT_FALSE(client::lobbyModule::get()->live());

  profile().setValOflifeTimer(json{
      {"currentLife", 3}, {"previousLife", 3}, {"percentage", 40}, {"timeRemainingTOProgress", 0}});
  auto room = openRoom();
  ASSERT_EQ(room->hearts().size(), 5u);
  wait(200);
  // With 3 lives at 40 percent, hearts 0 to 2 are full, heart 3 shows the 40 towards the next life
  // and heart 4 stays empty.
  EXPECT_EQ(room->hearts()[0]->getProgress(), 100);
  EXPECT_EQ(room->hearts()[2]->getProgress(), 100);
  EXPECT_EQ(room->hearts()[3]->getProgress(), 40);
  EXPECT_EQ(room->hearts()[4]->getProgress(), 0);
}

TEST_F(WaitingRoom, ScreenshotWithPlayersAndWaitingRows) {
  profile().setValOflifeTimer(json{{"currentLife", 5}, {"previousLife", 5}});
  auto room = openRoom();
  room->createPlayers(2, json::array({row("G1"), row("P2"), row("G3")}));
  room->COUNTDOWN(json{{"t", 8}});
  ASSERT_TRUE(shot("waiting_room"));
  // The panel's middle is drawn over the dimmed menu.
  EXPECT_NE(driver->pixel(540, 960), 0u);
}

}  // namespace
