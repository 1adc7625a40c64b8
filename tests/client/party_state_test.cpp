// The party object: invites and the party they create, join and leave pushes, the chat memory,
// accepting an invite, leaving, with a recording host in place of the link and the menu.
#include <gtest/gtest.h>

#include <deque>

#include "scripts/class/partyClass.hpp"

namespace {

using client::partyClass;
using client::PartyHost;
using client::popUpOptions;
using nlohmann::json;

// Builds one member record in the nested shape the party object reads. With no name given the
// display name is "N" plus the uid, so entry("B") is shown as "NB", which a later test reads back.
json entry(const std::string& uid, const std::string& rid = "R1", const std::string& name = "") {
  return json{
      {"uid", uid},
      {"rid", rid},
      {"details", {{"nametoview", name.empty() ? "N" + uid : name}, {"currentAvatar", "a3"}}}};
}

// Stands in for the outside world of the party object: the ports below write what they are asked
// to do into this struct and answer from its fields. Each port keeps a reference to the Recorder
// that made it, so the Recorder must stay at its address for as long as the party object may call
// its ports. Assigning a fresh Recorder to it is fine, since that changes the contents and not the
// address.
struct Recorder {
  struct Sent {
    std::string route;
    json body;
    client::ServerPort::Callback reply;
  };
  // Each request is kept with its reply callback, and nothing is answered until a test calls
  // reply. That lets a test look at the state between the question and the answer.
  std::vector<Sent> requests;
  std::vector<json> invites, notices;
  std::vector<std::pair<std::string, json>> popups;
  // Grows in step with popups, so the same index in both is the same dialog; the button callbacks
  // are reached through this one.
  std::vector<popUpOptions> popupOptions;
  // Delay in milliseconds and callback, in the order they were set. No time passes here: a test
  // checks the delay and runs the callback by hand.
  std::deque<std::pair<double, std::function<void()>>> timers;
  int partyCounts = 0, panelsClosed = 0, screenOpens = 0, redraws = 0, dialogsClosed = 0;
  // What the menu port answers to menuUp and lobbyUp. The defaults describe a player sitting in
  // the menu with no waiting room open.
  bool menu = true, lobby = false;
  std::string name = "Valentina";

  struct Server : client::NullServerPort {
    Recorder& r;
    explicit Server(Recorder& rec) : r(rec) {}
    void request(const std::string& route, const json& b, Callback cb) override {
      r.requests.push_back({route, b, std::move(cb)});
    }
  };
  struct Data : client::NullDataHandlerPort {
    Recorder& r;
    explicit Data(Recorder& rec) : r(rec) {}
    void msgDifferentiator(const json& relay, Callback) override { r.invites.push_back(relay); }
    void partyMessage(const json& relay) override { r.notices.push_back(relay); }
  };
  struct Profile : client::NullProfilePort {
    Recorder& r;
    explicit Profile(Recorder& rec) : r(rec) {}
    std::optional<std::string> getUserName() override { return r.name; }
    std::optional<std::string> getcurrentavatar() override { return "a7"; }
  };
  // The using declaration keeps the base class overloads of createPopUp visible, which the
  // override would otherwise hide.
  struct Dialogs : client::NullDialogPort {
    Recorder& r;
    explicit Dialogs(Recorder& rec) : r(rec) {}
    using client::NullDialogPort::createPopUp;
    void createPopUp(const std::string& kind, const popUpOptions& o) override {
      r.popups.emplace_back(kind, o.record);
      r.popupOptions.push_back(o);
    }
    void destroy() override { ++r.dialogsClosed; }
  };
  struct Menu : client::NullPartyMenu {
    Recorder& r;
    explicit Menu(Recorder& rec) : r(rec) {}
    bool menuUp() override { return r.menu; }
    void partyCount() override { ++r.partyCounts; }
    bool lobbyUp() override { return r.lobby; }
    void closePanels() override { ++r.panelsClosed; }
    void openOrRedrawPartyScreen() override { ++r.screenOpens; }
    void redrawPartyScreen() override { ++r.redraws; }
  };
  struct Clock : client::NullPartyRuntime {
    Recorder& r;
    explicit Clock(Recorder& rec) : r(rec) {}
    void after(double ms, std::function<void()> fn) override {
      r.timers.emplace_back(ms, std::move(fn));
    }
  };

  // Makes a new set of ports on each call, all writing into this one Recorder. Two party objects
  // made from the same Recorder therefore share its lists and counters.
  PartyHost host() {
    PartyHost h;
    h.server = std::make_shared<Server>(*this);
    h.data = std::make_shared<Data>(*this);
    h.profile = std::make_shared<Profile>(*this);
    h.dialogs = std::make_shared<Dialogs>(*this);
    h.menu = std::make_shared<Menu>(*this);
    h.runtime = std::make_shared<Clock>(*this);
    return h;
  }
  // Runs timers in the order they were set, whatever their delays, until none is left. Timers set
  // by a running callback are run too, so a callback that keeps setting a new one would never let
  // this return.
  void runTimers() {
    while (!timers.empty()) {
      // Taken out of the queue before it runs, so the callback can add timers without the running
      // one still being counted among them.
      auto t = std::move(timers.front());
      timers.pop_front();
      t.second();
    }
  }
};

// Gives each test a new party object wired to its own Recorder. TearDown drops the shared instance
// while rec still exists, and party is declared after rec so that it is released first; the ports
// hold references into rec.
class PartyState : public ::testing::Test {
 protected:
  void SetUp() override { party = partyClass::new_(rec.host()); }
  void TearDown() override { partyClass::clearInstance(); }
  // In a party whose members are the given uids.
  void inParty(const std::vector<std::string>& uids) {
    // Enters a party the way the client does: an invite sent out of a party asks for a new one,
    // and the answer is the member list. The party object must not be in a party yet, or no
    // creation is requested and requests.back() would be some other request, or none.
    party->sendPartyInvite(json{{"f_uid", "X"}});
    json list = json::array();
    for (const auto& u : uids)
      list.push_back(entry(u));
    rec.requests.back().reply(list);
    // The answer also released the invite to "X", which is cleared so that tests count only their
    // own. The creation request stays in requests, and tests that count requests include it.
    rec.invites.clear();
  }
  std::vector<std::string> uids() { return party->getCurrentPartyUserIDs(); }

  Recorder rec;
  std::shared_ptr<partyClass> party;
};

TEST_F(PartyState, NewObjectIsAloneAndReplacesThePrevious) {
  EXPECT_FALSE(party->isInParty());
  EXPECT_EQ(party->getNumberOfUsers(), 0);
  EXPECT_TRUE(uids().empty());
  // The fixture still holds the first object, so the two pointers can be compared although the
  // shared instance has moved on.
  auto second = partyClass::new_(rec.host());
  EXPECT_EQ(partyClass::getInstance(), second);
  EXPECT_NE(second, party);
}

// The invite out of a party, by what the creation answers.
TEST_F(PartyState, InviteOutOfAPartyByCreateReply) {
  struct Case {
    const char* what;
    json reply;
    bool inParty;
    json rid;  // null: the relay has none
  };
  // A member list puts the player in the party and its entries supply the room id. A record with
  // only a rid names the room for the relay but does not enter it. With neither, the invite is
  // still relayed, without a rid.
  const Case cases[] = {
      {"member list", json::array({entry("me", "R9"), entry("B", "R9")}), true, "R9"},
      {"record with rid", json{{"rid", "R5"}}, false, "R5"},
      {"nothing", json(), false, json()},
      {"error record", json{{"code", 500}}, false, json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the lists in place. The ports of the previous party object refer to this same rec, so
    // it must be assigned to and not replaced by another object.
    rec = Recorder{};
    party = partyClass::new_(rec.host());
    party->sendPartyInvite(json{{"f_uid", "F1"}});
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].route, "connector.roomHandler.createParty");
    EXPECT_EQ(rec.requests[0].body,
              (json{{"username", "Valentina"}, {"options", {{"VCode", 1023}}}}));
    // The relay waits for the answer, because that is where its room id comes from.
    EXPECT_TRUE(rec.invites.empty());
    rec.requests[0].reply(c.reply);
    EXPECT_EQ(party->isInParty(), c.inParty);
    ASSERT_EQ(rec.invites.size(), 1u);
    json want{
        {"msgType", "pi"}, {"msg", "Invite"}, {"fromUserName", "Valentina"}, {"friendUid", "F1"}};
    // The key is left out altogether, since a rid of null would not compare equal to a missing
    // one.
    if (!c.rid.is_null()) want["rid"] = c.rid;
    EXPECT_EQ(rec.invites[0], want);
  }
  EXPECT_EQ(uids(), std::vector<std::string>{});
}

TEST_F(PartyState, CreatedPartyFillsSlotsFromZero) {
  party->sendPartyInvite(json{{"f_uid", "F1"}});
  // The null in the middle takes no slot: "B" lands in slot 1 and not in slot 2.
  rec.requests[0].reply(json::array({entry("me", "R9"), nullptr, entry("B", "R9")}));
  EXPECT_EQ(uids(), (std::vector<std::string>{"me", "B"}));
  // The count is one less than the number of uids: two members give 1, and a full party of seven
  // gives 6. Without a party it is 0.
  EXPECT_EQ(party->getNumberOfUsers(), 1);
  EXPECT_EQ(party->GetCurrentPartyDetails()[1]->name, "NB");
}

TEST_F(PartyState, InvitesDuringAnUnansweredCreationJoinOneParty) {
  party->sendPartyInvite(json{{"f_uid", "F1"}});
  party->sendPartyInvite(json{{"f_uid", "F2"}});
  ASSERT_EQ(rec.requests.size(), 1u);  // one creation for both
  // One answer releases both waiting invites, in the order they were made and with the same room
  // id.
  rec.requests[0].reply(json::array({entry("me", "R3")}));
  ASSERT_EQ(rec.invites.size(), 2u);
  EXPECT_EQ(rec.invites[0]["friendUid"], "F1");
  EXPECT_EQ(rec.invites[1]["friendUid"], "F2");
  EXPECT_EQ(rec.invites[0]["rid"], "R3");
  EXPECT_EQ(rec.invites[1]["rid"], "R3");
}

TEST_F(PartyState, InviteFromAPartyTakesSlotOneElseSlotZero) {
  inParty({"me"});
  // The two entries carry different room ids only so that the relay shows which slot was read.
  party->SetCurrentPartyDetails(json::array({entry("me", "R0"), entry("B", "R1")}));
  party->sendPartyInvite(json{{"f_uid", "F"}});
  ASSERT_EQ(rec.invites.size(), 1u);
  EXPECT_EQ(rec.invites[0]["rid"], "R1");
  party->SetCurrentPartyDetails(json::array({entry("me", "R0")}));
  party->sendPartyInvite(json{{"f_uid", "F"}});
  EXPECT_EQ(rec.invites.back()["rid"], "R0");
  // Both ids are empty. The player counts as being in a party all the same, so the invite is
  // dropped and does not fall back to creating a new one.
  party->SetCurrentPartyDetails(json::array({entry("me", ""), entry("B", "")}));
  party->sendPartyInvite(json{{"f_uid", "F"}});
  EXPECT_EQ(rec.invites.size(), 2u);   // no room id: nothing sent
  EXPECT_EQ(rec.requests.size(), 1u);  // and no new party asked for
}

TEST_F(PartyState, MemberListCapsAtSevenAndOnlyInAParty) {
  json eight = json::array();
  for (int i = 0; i < 8; ++i)
    eight.push_back(entry("u" + std::to_string(i)));
  party->SetCurrentPartyDetails(eight);
  EXPECT_TRUE(uids().empty());  // not in a party: ignored
  inParty({"me"});
  party->SetCurrentPartyDetails(eight);
  EXPECT_EQ(uids().size(), 7u);
  EXPECT_EQ(party->getNumberOfUsers(), 6);
  // Called without a list it ends the party, so isInParty turns false and the slots are emptied.
  party->SetCurrentPartyDetails();
  EXPECT_FALSE(party->isInParty());
  EXPECT_TRUE(uids().empty());
}

TEST_F(PartyState, JoinPushAddsOnceAndAlwaysRefreshesTheMenu) {
  json outside = entry("B");
  // The push has a name of its own next to the one in details. The own name wins, so the slot
  // shows "Bob" and not "NB".
  outside["name"] = "Bob";
  party->onActorJoin(outside);
  EXPECT_TRUE(uids().empty());
  EXPECT_EQ(rec.panelsClosed, 0);

  inParty({"me"});
  party->onActorJoin(outside);
  // The second push for the same uid adds no member, yet the menu is refreshed again, hence the
  // counters at 2.
  party->onActorJoin(outside);
  EXPECT_EQ(uids(), (std::vector<std::string>{"me", "B"}));
  EXPECT_EQ(party->GetCurrentPartyDetails()[1]->name, "Bob");  // the push's own name
  EXPECT_EQ(rec.panelsClosed, 2);
  EXPECT_EQ(rec.screenOpens, 2);
  EXPECT_EQ(rec.partyCounts, 2);

  // Without the menu the member is still stored, but no screen is opened: three uids, with
  // screenOpens still at 2.
  rec.menu = false;
  party->onActorJoin(entry("C"));
  EXPECT_EQ(uids().size(), 3u);
  EXPECT_EQ(rec.screenOpens, 2);
}

TEST_F(PartyState, JoinPushWithEverySlotTakenIsIgnored) {
  inParty({"a", "b", "c", "d", "e", "f", "g"});
  // Seven slots are taken, so the eighth member is dropped and nobody is overwritten.
  party->onActorJoin(entry("h"));
  EXPECT_EQ(uids(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(party->getNumberOfUsers(), 6);
}

TEST_F(PartyState, LeavePushRepacksAndRedraws) {
  inParty({"me", "B", "C", "D"});
  // "D" moves down from slot 3 to slot 2, so the slots stay without gaps and the count goes from 3
  // to 2.
  party->onActorLeave("C");
  EXPECT_EQ(uids(), (std::vector<std::string>{"me", "B", "D"}));
  EXPECT_EQ(party->getNumberOfUsers(), 2);
  // An unknown uid changes no slot but still redraws, so there is one redraw and one count refresh
  // for each of the two pushes.
  party->onActorLeave("nobody");
  EXPECT_EQ(uids(), (std::vector<std::string>{"me", "B", "D"}));
  EXPECT_EQ(rec.redraws, 2);
  EXPECT_EQ(rec.partyCounts, 2);
}

TEST_F(PartyState, ChatMemoryKeepsTheLastHundredOnlyInAParty) {
  party->setChat(json{{"msg", "lost"}});
  EXPECT_TRUE(party->getChat().empty());
  inParty({"me", "B"});
  // Messages 0 to 100 are 101 in number. The oldest, 0, falls out, which leaves 1 at the front and
  // 100 at the back.
  for (int i = 0; i < 101; ++i)
    party->setChat(json{{"msg", i}});
  ASSERT_EQ(party->getChat().size(), 100u);
  EXPECT_EQ(party->getChat().front()["msg"], 1);
  EXPECT_EQ(party->getChat().back()["msg"], 100);
  party->leaveParty();
  EXPECT_TRUE(party->getChat().empty());
}

TEST_F(PartyState, LeavingClearsAtOnceWhateverTheServerSays) {
  inParty({"me", "B"});
  bool answered = false;
  // The party is cleared before any answer arrives. The reply only reaches the callback given
  // here, and even an error does not bring the party back.
  party->leaveParty([&](const json&) { answered = true; });
  EXPECT_FALSE(party->isInParty());
  EXPECT_TRUE(uids().empty());
  EXPECT_EQ(rec.partyCounts, 1);
  EXPECT_EQ(rec.requests.back().route, "connector.roomHandler.leaveParty");
  EXPECT_EQ(rec.requests.back().body, json::object());
  rec.requests.back().reply(json{{"code", 500}});
  EXPECT_TRUE(answered);
  EXPECT_FALSE(party->isInParty());
}

TEST_F(PartyState, StartAndMigrateSendEmptyBodies) {
  party->startPartyGame();
  party->migrateToNormal();
  ASSERT_EQ(rec.requests.size(), 2u);
  EXPECT_EQ(rec.requests[0].route, "connector.roomHandler.startPartyGame");
  EXPECT_EQ(rec.requests[1].route, "connector.roomHandler.migrateToNormal");
  EXPECT_EQ(rec.requests[1].body, json::object());
  // A caller that waits hears "refused" only from an explicit error; anything else started.
  const std::pair<json, bool> replies[] = {
      {json{{"code", 200}}, true},    {json::object(), true},       {json(), true},
      {json::array(), true},          {json{{"code", 500}}, false}, {json{{"error", "x"}}, false},
      {json{{"code", "500"}}, false},
  };
  for (const auto& [reply, started] : replies) {
    // Starts empty so that a callback that is never run fails the check too; a plain bool could
    // match by chance.
    std::optional<bool> heard;
    party->startPartyGame([&](bool ok) { heard = ok; });
    rec.requests.back().reply(reply);
    EXPECT_EQ(heard, started) << reply.dump();
  }
}

TEST_F(PartyState, InviteDialogShowsOnlyWhenFree) {
  const json invite{{"rid", "R7"}, {"fromUserName", "Bob"}};
  struct Case {
    const char* what;
    bool menu, lobby;
    std::vector<std::string> members;  // empty: not in a party
    bool shown;
  };
  // The dialog needs the menu up, no waiting room, and no other members in the party. Being alone
  // in a party does not stand in the way.
  const Case cases[] = {
      {"free", true, false, {}, true},
      {"alone in a party", true, false, {"me"}, true},
      {"no menu", false, false, {}, false},
      {"waiting room open", true, true, {}, false},
      {"party with others", true, false, {"me", "B"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec = Recorder{};
    party = partyClass::new_(rec.host());
    // Must come after new_, since inParty works only on an object that is not in a party yet.
    if (!c.members.empty()) inParty(c.members);
    rec.menu = c.menu;
    rec.lobby = c.lobby;
    party->showPartyPopUp(invite);
    ASSERT_EQ(rec.popups.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(rec.popups[0].first, "chat");
    }
  }
}

TEST_F(PartyState, AcceptJoinsOpensTheScreenThenSendsTheJoinedNotice) {
  rec.name = "Valentinaé";  // the 7-byte cut falls inside no character here: "Valenti"
  party->showPartyPopUp(json{{"rid", "R7"}, {"fromUserName", "Bob"}});
  // Plays the tap on the dialog's yes button, which sends the join request.
  rec.popupOptions[0].yesFun();
  ASSERT_EQ(rec.requests.size(), 1u);
  EXPECT_EQ(rec.requests[0].route, "connector.roomHandler.joinParty");
  EXPECT_EQ(rec.requests[0].body, (json{{"rid", "R7"}, {"options", {{"VCode", 1023}}}}));
  rec.requests[0].reply(json::array({entry("B", "R7"), entry("me", "R7")}));
  EXPECT_TRUE(party->isInParty());
  EXPECT_EQ(uids(), (std::vector<std::string>{"B", "me"}));
  ASSERT_EQ(rec.timers.size(), 1u);
  EXPECT_EQ(rec.timers[0].first, 100);
  // Run in place and removed afterwards. The callback may append to the deque meanwhile, which
  // leaves references to its elements valid, and pop_front then removes the one that ran.
  rec.timers.front().second();
  rec.timers.pop_front();
  EXPECT_EQ(rec.panelsClosed, 1);
  EXPECT_EQ(rec.screenOpens, 1);
  EXPECT_TRUE(rec.notices.empty());
  party->onActorJoin(entry("C", "R7"));  // the notice goes to the members as they stand then
  ASSERT_EQ(rec.timers.size(), 1u);
  EXPECT_EQ(rec.timers[0].first, 200);
  rec.runTimers();
  // The message text uses the name cut to seven bytes, while fromUserName carries it whole.
  ASSERT_EQ(rec.notices.size(), 1u);
  EXPECT_EQ(rec.notices[0], (json{{"msgType", "pm"},
                                  {"msg", "Valenti has joined the party"},
                                  {"friendsUid", {"B", "me", "C"}},
                                  {"fromUserName", "Valentinaé"},
                                  {"friendAvatar", "a7"},
                                  {"leftOrJoined", true}}));
}

TEST_F(PartyState, AcceptingAGonePartyShowsOops) {
  party->showPartyPopUp(json{{"rid", "R7"}, {"fromUserName", "Bartholomew"}});
  rec.popupOptions[0].yesFun();
  // An empty member list means the party is gone. The player stays out of it, and "Bartholomew" is
  // cut to the seven bytes "Barthol" in the message.
  rec.requests[0].reply(json::array());
  EXPECT_FALSE(party->isInParty());
  EXPECT_EQ(rec.dialogsClosed, 1);
  ASSERT_EQ(rec.popups.size(), 2u);
  EXPECT_EQ(rec.popups[1].first, "popups");
  EXPECT_EQ(rec.popups[1].second["okPopUp"], true);
  EXPECT_EQ(rec.popups[1].second["headLinetext"], "Party");
  EXPECT_EQ(rec.popups[1].second["text"], "Oops, Barthol has left the party!");
  EXPECT_EQ(rec.popups[1].second["msgg"], "none_inParty");
  rec.popupOptions[1].okFun();
  EXPECT_EQ(rec.dialogsClosed, 2);
  // No timer is set, so neither the party screen nor the joined notice follows.
  EXPECT_TRUE(rec.timers.empty());
}

TEST_F(PartyState, JoinWithoutRoomIdSendsNothing) {
  // A null room id and an empty one are both turned away before any request is made.
  party->joinParty(json(), "Bob", nullptr);
  party->joinParty("", "Bob", nullptr);
  EXPECT_TRUE(rec.requests.empty());
}

TEST(PartyNames, ByteCutsEndOnACharacter) {
  struct Case {
    const char* in;
    std::size_t n;
    const char* out;
  };
  // A cut that would split a character backs up to its start. In "Renée" the é takes bytes 4 and
  // 5, so a limit of 4 leaves three bytes; three-byte characters under a limit of 7 leave two of
  // them, 6 bytes.
  const Case cases[] = {
      {"Bob", 7, "Bob"},          {"Valentina", 7, "Valenti"},
      {"Zoë Smith", 7, "Zoë Sm"},  // ë is two bytes
      {"Renée", 4, "Ren"},         // the cut would split é
      {"日本語です", 7, "日本"},   // three-byte characters
  };
  for (const auto& c : cases)
    EXPECT_EQ(partyClass::cutBytes(c.in, c.n), c.out) << c.in;
}

}  // namespace
