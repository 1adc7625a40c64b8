// The party screen and the add-friends popup: the slot walk, leaving, the party chat's sending
// and drawing, the guest's panel, the add-more slot's lives test and the popup's rows and invites.
#include <filesystem>

#include "back_key.hpp"
#include "scripts/class/addFriendToPartypopup.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/class/partyUiClass.hpp"
#include "social_fixture.hpp"

namespace {

using client::addFriendToPartypopup;
using client::partyClass;
using client::partyUiClass;
using social_test::json;
using social_test::rec;

// One entry of the member list with which the server answers createParty. The rid is the party's
// room, which later invites carry.
json member(const std::string& uid, const std::string& name, const std::string& rid = "R1") {
  return json{
      {"uid", uid}, {"rid", rid}, {"details", {{"nametoview", name}, {"currentAvatar", "a3"}}}};
}

// Runs the real party object, screen and popup against recording ports. What the party asks of the
// server lands in partyRequests with its callback, so a test chooses the reply and its moment;
// invites land in partyInvites and chat relays in the base fixture's sent. Party, screen and popup
// are each reached through a single shared instance, so a test has to clear one before it makes
// the next.
class PartyScreen : public social_test::SocialTest {
 protected:
  // The party object's link and store, recording into the test's fields.
  struct PartyServer : client::NullServerPort {
    PartyScreen& t;
    explicit PartyServer(PartyScreen& test) : t(test) {}
    // The callback is kept and not called, which lets a test look at the state between a request
    // and its reply.
    void request(const std::string& r, const json& b, Callback cb) override {
      t.partyRequests.push_back({r, b, std::move(cb)});
    }
  };
  struct PartyData : client::NullDataHandlerPort {
    PartyScreen& t;
    explicit PartyData(PartyScreen& test) : t(test) {}
    void msgDifferentiator(const json& r, Callback) override { t.partyInvites.push_back(r); }
    // Goes into the same list as the base fixture's own traffic, with no callback since a relay
    // gets no reply here.
    void partyMessage(const json& r) override { t.sent.push_back({"partyMessage", r, nullptr}); }
  };
  struct PartyProfile : client::NullProfilePort {
    // This name and the avatar below are what the tests expect in the relayed messages. The title
    // test sets userName instead.
    std::optional<std::string> getUserName() override { return "meName"; }
    std::optional<std::string> getcurrentavatar() override { return "a2"; }
  };
  struct PartyMenu : client::NullPartyMenu {
    bool menuUp() override { return true; }
  };

  PartyScreen() {
    // The ports have to be in place before new_ is given the host.
    partyHost.server = std::make_shared<PartyServer>(*this);
    partyHost.data = std::make_shared<PartyData>(*this);
    partyHost.profile = std::make_shared<PartyProfile>();
    partyHost.menu = std::make_shared<PartyMenu>();
    party = partyClass::new_(partyHost);
  }
  ~PartyScreen() override {
    // The instances outlive a test unless they are cleared. The popup goes first, then the screen
    // it was opened over, then the party both of them use.
    if (auto p = addFriendToPartypopup::getInstace()) p->destroy();
    if (auto s = partyUiClass::getInstace()) s->clearAll();
    partyClass::clearInstance();
  }
  // In a party of these members (in slot order), through the invite's own creation.
  void inParty(const std::vector<std::pair<std::string, std::string>>& members) {
    // Starts from a new party, so members of an earlier row cannot leak in. Inviting while outside
    // a party makes the object ask for createParty, and the reply's list becomes its members in
    // that order.
    party = partyClass::new_(partyHost);
    partyRequests.clear();
    party->sendPartyInvite(json{{"f_uid", "X"}});
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(partyRequests.size(), 1u);
    json list = json::array();
    for (const auto& [uid, name] : members)
      list.push_back(member(uid, name));
    partyRequests.back().reply(list);
    // The creation request, and the invite that was waiting for its reply, are set-up. Clearing
    // both lets a test count from zero.
    partyRequests.clear();
    partyInvites.clear();
  }
  // Opened as the main menu opens it, with the slide finished.
  std::shared_ptr<partyUiClass> openScreen() {
    auto s = partyUiClass::create(root);
    s->addFriendsBtn(root);
    s->positionOfGroup();
    s->show();
    s->transitionFromBottomtoTop();
    s->loadMesages();
    // The slide-up needs this time to end, and only then does the screen make its text field.
    // Tests that use field() depend on it.
    driver.advance(400);
    return s;
  }
  // The uid doubles as the sender's name, so a test finds the sender by searching for the uid.
  // notice marks a joined or left line instead of a chat bubble.
  json push(const std::string& uid, const std::string& msg, bool notice = false) {
    return json{{"msgType", "pm"},     {"msg", msg}, {"uid", uid},
                {"fromUserName", uid}, {"fA", "a4"}, {"leftOrJoined", notice}};
  }
  std::size_t drawn(const std::shared_ptr<partyUiClass>& s) {
    // There may be no message group yet, which counts as nothing drawn.
    auto g = s->conversation()->messageGroup();
    return g ? g->numChildren() : 0;
  }

  // A request as the party object sent it. Calling reply plays the server's answer.
  struct Req {
    std::string route;
    json body;
    client::ServerPort::Callback reply;
  };
  client::PartyHost partyHost;
  std::vector<Req> partyRequests;
  std::vector<json> partyInvites;
  std::shared_ptr<partyClass> party;
};

TEST_F(PartyScreen, SlotWalkPutsOtherMembersFirstAndAddMoreInTheRest) {
  using Slots = std::vector<std::optional<std::string>>;
  const auto none = std::nullopt;
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;  // empty: not in a party
    Slots expected;
  };
  // There are always six slots. The own uid is skipped and the others close up in party order, so
  // A, B, me, C gives A, B, C and three add-more slots, while a full party of seven fills all six.
  const Row rows[] = {
      {"outside a party", {}, {none, none, none, none, none, none}},
      {"alone", {{me, "meName"}}, {none, none, none, none, none, none}},
      {"with one friend", {{me, "meName"}, {"A", "Ann"}}, {"A", none, none, none, none, none}},
      {"own slot in the middle",
       {{"A", "Ann"}, {"B", "Bo"}, {me, "meName"}, {"C", "Cy"}},
       {"A", "B", "C", none, none, none}},
      {"a full party",
       {{me, "m"}, {"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}, {"F", "f"}},
       {"A", "B", "C", "D", "E", "F"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    party = partyClass::new_(partyHost);
    if (!r.members.empty()) inParty(r.members);
    auto s = partyUiClass::create(root);
    ASSERT_TRUE(s);
    s->addFriendsBtn(root);
    EXPECT_EQ(s->slots(), r.expected);
    // Every position lies on screen, the sixth too.
    for (const auto& c : s->slotGroup()->children()) {
      const auto b = c->contentBounds();
      EXPECT_GE(b.xMin, 0);
      EXPECT_LE(b.xMax, engine::display::contentWidth());
    }
    // create answers null while a screen is live, so each row has to free its own. clearAll does
    // that at once, whereas destroy first plays the slide-down.
    s->clearAll();
  }
  // A member's name is cut to 9 bytes under the avatar.
  inParty({{me, "meName"}, {"A", "Alexandrina"}});
  auto s = partyUiClass::create(root);
  s->addFriendsBtn(root);
  EXPECT_TRUE(driver.findText("Alexandri"));
  // A second create changes nothing and answers nothing, and keeps the panel flag set.
  client::toMainmenu = false;
  EXPECT_EQ(partyUiClass::create(root), nullptr);
  EXPECT_TRUE(client::toMainmenu);
  EXPECT_EQ(partyUiClass::getInstace(), s);
}

TEST_F(PartyScreen, TitleIsTheDisplayNameCutToNineBytes) {
  struct Row {
    std::string uid;
    std::optional<std::string> name;
    std::string title;
  };
  // The cut counts bytes, not letters: in Zoë-Élodie the ë and the É take two bytes each, so
  // Zoë-Élo already makes 9. Maximilianus stops at Maximilia. The uid G7 gives Guest even though a
  // name is set, and so does a missing name.
  const Row rows[] = {
      {"P1", "meName", "meName's  party"},      {"P1", "Maximilianus", "Maximilia's  party"},
      {"P1", "Zoë-Élodie", "Zoë-Élo's  party"},  // 9 bytes, no character split
      {"P1", std::nullopt, "Guest's  party"},   {"G7", "someone", "Guest's  party"},
  };
  for (const auto& r : rows) {
    me = r.uid;
    userName = r.name;
    auto s = partyUiClass::create(root);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title()->text(), r.title);
    s->clearAll();
  }
}

TEST_F(PartyScreen, LeavingSendsTheLeftNoticeOnlyWithOthers) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    bool notice;
    bool leaves;
  };
  // Leaving and telling are separate: a member who is alone still sends leaveParty but has nobody
  // to notify, and outside a party neither is sent, though the screen closes all the same.
  const Row rows[] = {
      {"outside a party", {}, false, false},
      {"alone", {{me, "meName"}}, false, true},
      {"with a friend", {{me, "meName"}, {"A", "Ann"}}, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    party = partyClass::new_(partyHost);
    if (!r.members.empty()) inParty(r.members);
    // Both lists are emptied so that dialogs[0] and the notice count belong to this row alone.
    sent.clear();
    dialogs.clear();
    auto s = openScreen();
    ASSERT_TRUE(tapButton(s->exitButton()));
    EXPECT_EQ(pressed("mainmenu_party_exit"), 1u);
    presses.clear();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].record, json({{"fromParty", true}, {"msg", partyUiClass::kLeaveMsg}}));
    EXPECT_FALSE(s->fieldVisible());  // the dialog sits above the field
    // No leaves everything as it was and the field comes back.
    dialogs[0].noFun();
    EXPECT_TRUE(s->fieldVisible());
    EXPECT_FALSE(s->closing());
    sounds.clear();
    // The recorded dialog keeps both of its callbacks, so one tap on the exit button serves for
    // trying No first and then Yes.
    dialogs[0].yesFun();
    EXPECT_EQ(sounds, std::vector<std::string>{"ALL_BUTTON"});
    auto notices = sentTo("partyMessage");
    ASSERT_EQ(notices.size(), r.notice ? 1u : 0u);
    if (r.notice) {
      // friendsUid lists every member, the leaver included, so it has to be built before the own
      // entry is gone from the party.
      EXPECT_EQ(notices[0].body, json({{"msgType", "pm"},
                                       {"msg", "meName has left the party!"},
                                       {"friendsUid", {me, "A"}},
                                       {"fromUserName", "meName"},
                                       {"friendAvatar", "a2"},
                                       {"leftOrJoined", true}}));
    }
    // inParty has cleared the creation request, so a leaveParty found at the end of the list can
    // only come from the Yes above.
    const bool left =
        !partyRequests.empty() && partyRequests.back().route == "connector.roomHandler.leaveParty";
    EXPECT_EQ(left, r.leaves);
    EXPECT_FALSE(party->isInParty());
    // Closing has begun and toMainmenu is already false, but the instance goes away only when the
    // slide has ended.
    EXPECT_TRUE(s->closing());
    EXPECT_FALSE(client::toMainmenu);
    driver.advance(400);
    EXPECT_EQ(partyUiClass::getInstace(), nullptr);
    partyRequests.clear();
  }
}

TEST_F(PartyScreen, SendingNeedsTextAndAnotherMember) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    std::string typed;
    std::optional<std::string> relayed;
  };
  // The text is trimmed before the test for emptiness: "  hello \t" is relayed as hello, and three
  // blanks send nothing. The field is emptied in all three cases, even when nothing goes out.
  const Row rows[] = {
      {"with a friend", {{me, "meName"}, {"A", "Ann"}}, "  hello \t", "hello"},
      {"blanks only", {{me, "meName"}, {"A", "Ann"}}, "   ", std::nullopt},
      {"alone", {{me, "meName"}}, "hello", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    party = partyClass::new_(partyHost);
    inParty(r.members);
    sent.clear();
    presses.clear();
    auto s = openScreen();
    ASSERT_TRUE(s->field());  // made when the slide-up ended
    EXPECT_TRUE(s->hint()->isVisible());
    s->field()->focus();
    s->field()->type(r.typed);
    ASSERT_TRUE(tapButton(s->sendButton()));
    EXPECT_EQ(pressed("mainmenu_party_sendMsg"), 1u);
    auto relays = sentTo("partyMessage");
    ASSERT_EQ(relays.size(), r.relayed ? 1u : 0u);
    if (r.relayed) {
      // The relay goes to the sender as well, and that is how the own message comes back as an
      // echo to be drawn.
      json uids = json::array();
      for (const auto& m : r.members)
        uids.push_back(m.first);
      EXPECT_EQ(relays[0].body, json({{"msgType", "pm"},
                                      {"msg", *r.relayed},
                                      {"friendsUid", uids},
                                      {"fromUserName", "meName"},
                                      {"friendAvatar", "a2"},
                                      {"leftOrJoined", false}}));
      EXPECT_EQ(s->held().held(), "");
      EXPECT_TRUE(s->hint()->isVisible());
    }
    EXPECT_EQ(s->field()->text(), "");
    EXPECT_EQ(drawn(s), 0u);  // drawn only when the server echoes it
    s->clearAll();
  }
  // The submit key sends too and plays its sound.
  inParty({{me, "meName"}, {"A", "Ann"}});
  sent.clear();
  auto s = openScreen();
  s->field()->focus();
  s->field()->type("go");
  sounds.clear();
  s->submit();
  EXPECT_EQ(sentTo("partyMessage").size(), 1u);
  EXPECT_EQ(sounds, std::vector<std::string>{"CHAT_SEND"});
}

TEST_F(PartyScreen, MessagesDrawnWithNoticesSendersAndTheEchoClearingTheField) {
  inParty({{me, "meName"}, {"A", "Ann"}});
  // Stored chat drawn when the menu opens the screen, without sound.
  party->setChat(push("A", "stored"));
  auto s = openScreen();
  EXPECT_EQ(drawn(s), 1u);
  EXPECT_FALSE(s->inviteButton()->isVisible());  // hidden by the first entry
  EXPECT_FALSE(s->inviteText()->isVisible());
  EXPECT_TRUE(std::find(sounds.begin(), sounds.end(), "CHAT_RECEIVE") == sounds.end());

  s->field()->type("half typed");
  sounds.clear();
  s->createMessage(push("A", "live one"), true);
  EXPECT_EQ(sounds, std::vector<std::string>{"CHAT_RECEIVE"});
  EXPECT_EQ(s->field()->text(), "half typed");  // another's message leaves the field
  EXPECT_TRUE(driver.findText("A"));            // the sender over the bubble
  s->createMessage(push("A", "Ann has joined the party", true), true);
  EXPECT_TRUE(driver.findByName("notice"));
  sounds.clear();
  // A message with the own uid is the echo of something sent: it plays no sound and empties the
  // field, unlike one from another member.
  s->createMessage(push(me, "mine"), true);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(s->field()->text(), "");  // the echo empties the field
  // Passes only for a held text that is present and empty. A missing one would become "x" and
  // fail.
  EXPECT_FALSE(s->held().held().value_or("x").size());
  s->createMessage(json{{"uid", "A"}}, true);  // nothing to draw
  // The four are the stored message, the live one, the notice and the echo. The record with only a
  // uid adds nothing.
  EXPECT_EQ(drawn(s), 4u);
  // Newest on top: the cursor only goes up.
  EXPECT_LT(s->conversation()->cursor(), client::chat_bubbles::kCursorStart);
}

TEST_F(PartyScreen, TouchesAwayFromTheFocusedFieldDropTheKeyboard) {
  auto s = openScreen();
  // Counts the live objects named focusArea anywhere under the screen's group. The walker is a
  // std::function because it has to call itself. The two areas exist only while the field has
  // focus.
  auto count = [&] {
    int n = 0;
    std::function<void(const engine::display::DisplayObject&)> walk =
        [&](const engine::display::DisplayObject& o) {
          n += o.name() == "focusArea" && o.exists();
          if (auto* g = dynamic_cast<const engine::display::Group*>(&o))
            for (const auto& c : g->children())
              walk(*c);
        };
    walk(*s->group());
    return n;
  };
  EXPECT_EQ(count(), 0);
  s->field()->focus();
  EXPECT_EQ(count(), 2);
  // A point low on the screen and away from the field, so the touch has to reach one of the focus
  // areas.
  driver.tap(engine::display::contentWidth() / 2, engine::display::contentHeight() * 0.9);
  driver.step();
  EXPECT_FALSE(s->field()->hasFocus());
  EXPECT_EQ(count(), 0);
}

TEST_F(PartyScreen, InviteButtonOpensTheShareSheetUntilTheFirstEntry) {
  auto s = openScreen();
  ASSERT_TRUE(s->inviteButton()->isVisible());
  EXPECT_TRUE(driver.findText(partyUiClass::kInvitePrompt));
  sounds.clear();
  // This button only opens the share sheet; unlike the others on the screen it plays no sound and
  // logs no press.
  ASSERT_TRUE(tapButton(s->inviteButton()));
  EXPECT_EQ(shares, 1);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(presses.empty());
}

TEST_F(PartyScreen, GuestSeesThePerksAndIsAskedToSignIn) {
  // Has to be set before the screen is opened, because the panel, the hidden message box and the
  // missing field are decided while it is built.
  me = "G5";
  auto s = openScreen();
  EXPECT_TRUE(s->guestPanel());
  EXPECT_FALSE(s->messageBox()->isVisible());
  EXPECT_FALSE(s->inviteButton()->isVisible());
  EXPECT_FALSE(s->field());  // no field for a guest
  for (const char* line : {"Add friends & chat with them", "All your stats & progress saved",
                           "Invite friends to play along", "Challenge your friends",
                           "Climb your way up the leaderboard"})
    EXPECT_TRUE(driver.findText(line)) << line;
  ASSERT_TRUE(
      tapButton(std::dynamic_pointer_cast<engine::display::Group>(driver.findByName("loginup"))));
  // A guest's tap on an add-more slot is still logged as a press, but it leads to the login prompt
  // and not to the popup.
  ASSERT_TRUE(tapButton(s->slotButton(0)));
  EXPECT_EQ(logins,
            (std::vector<std::string>{partyUiClass::kChatLoginMsg, partyUiClass::kAddLoginMsg}));
  EXPECT_EQ(loginsFrom, (std::vector<std::string>{"endGameCalss", "partyUIClass"}));
  EXPECT_EQ(pressed("mainmenu_party_addMoreFriends"), 1u);
  EXPECT_EQ(addFriendToPartypopup::getInstace(), nullptr);
}

TEST_F(PartyScreen, AddMoreTestsTheLivesAndBringsTheFieldBack) {
  struct Row {
    const char* what;
    json details;
    bool popup;
    const char* dialog;  // empty: none
    bool fieldHidden;    // right after the tap
  };
  // The life value is JSON text inside the JSON record, hence the dump calls. When it is missing
  // or cannot be parsed the tap opens nothing and the field stays; a count of 0 brings the dialog
  // and 1 the popup.
  const Row rows[] = {
      {"no lives record", json::object(), false, "", false},
      {"unreadable record", {{"life", "not json"}}, false, "", false},
      {"no life left", {{"life", json{{"count", 0}}.dump()}}, false, "outOfLifes", true},
      {"a life", {{"life", json{{"count", 1}}.dump()}}, true, "", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    details = r.details;
    popups.clear();
    auto s = openScreen();
    ASSERT_TRUE(s->fieldVisible());
    ASSERT_TRUE(tapButton(s->slotButton(0)));
    EXPECT_EQ(addFriendToPartypopup::getInstace() != nullptr, r.popup);
    EXPECT_EQ(popups, *r.dialog ? std::vector<std::string>{r.dialog} : std::vector<std::string>{});
    EXPECT_EQ(!s->fieldVisible(), r.fieldHidden);
    if (*r.dialog) {
      // The field stays hidden while the dialog is up and comes back once it has closed.
      dialogShown = true;
      driver.advance(500);
      EXPECT_FALSE(s->fieldVisible());
      // The screen gets no call when the dialog closes here; it notices the changed flag by itself
      // within the next 200 ms.
      dialogShown = false;
      driver.advance(200);
      EXPECT_TRUE(s->fieldVisible());
    }
    // With the popup up and no dialog shown, 500 ms pass without the field returning, so the wait
    // used for the dialog must not run in this case.
    if (r.popup) {
      driver.advance(500);
      EXPECT_FALSE(s->fieldVisible());  // only the popup brings it back
      ASSERT_TRUE(tapButton(addFriendToPartypopup::getInstace()->closeButton()));
      EXPECT_EQ(pressed("mainmenu_Party_addFriends_closeButton"), 1u);
      EXPECT_EQ(addFriendToPartypopup::getInstace(), nullptr);
      EXPECT_TRUE(s->fieldVisible());
    }
    s->clearAll();
  }
}

TEST_F(PartyScreen, TheBackKeyClosesTheOpenScreen) {
  auto s = openScreen();
  ASSERT_TRUE(client::toMainmenu);
  // The key starts the same slide-down as the close button, so the instance is gone only after the
  // advance.
  EXPECT_FALSE(back_key_test::releaseBackKey());
  driver.advance(400);
  EXPECT_EQ(partyUiClass::getInstace(), nullptr);
  EXPECT_FALSE(client::toMainmenu);
}

TEST_F(PartyScreen, ClosingSlidesDownOnceAndFreesTheScreen) {
  // Holding s keeps the object alive after the instance is dropped, so its empty group can still
  // be checked.
  auto s = openScreen();
  ASSERT_TRUE(tapButton(s->closeButton()));
  EXPECT_EQ(pressed("mainmenu_party_menuclose"), 1u);
  EXPECT_EQ(sounds.back(), "CLOSE_BTN");
  EXPECT_FALSE(client::toMainmenu);
  EXPECT_FALSE(s->fieldVisible());
  s->destroy();                              // a second call during the slide does nothing more
  EXPECT_EQ(partyUiClass::getInstace(), s);  // live until the slide has ended
  driver.advance(400);
  EXPECT_EQ(partyUiClass::getInstace(), nullptr);
  EXPECT_FALSE(s->group());

  // Closed during its slide-up: no field is made for a screen on its way out.
  auto t = partyUiClass::create(root);
  // Opened step by step because openScreen would wait for the slide to end. destroy comes 100 ms
  // into it, and the 600 ms that follow outlast the rest of the slide-up, when the field would
  // have been made.
  t->positionOfGroup();
  t->show();
  t->transitionFromBottomtoTop();
  driver.advance(100);
  t->destroy();
  driver.advance(600);
  EXPECT_FALSE(t->field());
  EXPECT_EQ(partyUiClass::getInstace(), nullptr);
}

TEST_F(PartyScreen, PopupListsFriendsWithUidsAndInvitesThroughTheParty) {
  store["friends"] = {rec("A", "Ann"), json{{"nametoview", "nobody"}},  // no uid: no row
                      json{{"uid", "B"}, {"currentAvatar", "a5"}}, rec("C", "Cy")};
  auto s = openScreen();
  auto popup = addFriendToPartypopup::create(root);
  const auto& rows = popup->friendsDetails();
  // Rows are keyed by the friend's index in the stored list, so the entry without a uid leaves a
  // gap: the keys are 0, 2 and 3.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.count(1), 0u);
  // Rows close up over the missing one.
  const double step =
      rows.at(2).group.lock()->contentBounds().yMin - rows.at(0).group.lock()->contentBounds().yMin;
  // Row 2 sits one row step below row 0, not two, since positions count the drawn rows and not the
  // keys.
  EXPECT_NEAR(step, addFriendToPartypopup::kRowH * addFriendToPartypopup::kRowStep, 1);
  EXPECT_EQ(rows.at(2).name.lock()->text(), "B");  // listed by uid
  EXPECT_EQ(rows.at(2).title.lock()->text(), "NO TITLE");
  EXPECT_EQ(rows.at(2).trophies.lock()->text(), "0");
  EXPECT_EQ(rows.at(0).trophies.lock()->text(), "3");
  for (const auto& [key, row] : rows) {
    EXPECT_TRUE(row.invite.lock()->isVisible());
    EXPECT_FALSE(row.invite_sent.lock()->isVisible());
  }

  // The first invite creates the party; the second, after its reply, takes the party's room.
  sounds.clear();
  ASSERT_TRUE(tapButton(rows.at(0).invite.lock()));
  EXPECT_EQ(sounds, std::vector<std::string>{"ALL_BUTTON"});
  EXPECT_TRUE(rows.at(0).invite_sent.lock()->isVisible());
  EXPECT_FALSE(rows.at(0).invite.lock()->isVisible());
  ASSERT_EQ(partyRequests.size(), 1u);
  EXPECT_EQ(partyRequests[0].route, "connector.roomHandler.createParty");
  // The first invite waits for this reply, because only the reply tells the room, R9, that it must
  // carry. The next invite finds the party already there, so no second request is made.
  partyRequests[0].reply(json::array({member(me, "meName", "R9")}));
  ASSERT_EQ(partyInvites.size(), 1u);
  EXPECT_EQ(partyInvites[0]["rid"], "R9");
  ASSERT_TRUE(tapButton(rows.at(3).invite.lock()));
  ASSERT_EQ(partyInvites.size(), 2u);
  EXPECT_EQ(partyInvites[1]["friendUid"], "C");
  EXPECT_EQ(partyInvites[1]["rid"], "R9");
  EXPECT_EQ(partyRequests.size(), 1u);
  EXPECT_EQ(pressed("mainmenu_Party_addFriends_inviteButton"), 2u);

  // Without a party object the tap sends nothing and the row keeps its button.
  partyClass::clearInstance();
  ASSERT_TRUE(tapButton(rows.at(2).invite.lock()));
  EXPECT_TRUE(rows.at(2).invite.lock()->isVisible());
  EXPECT_EQ(partyInvites.size(), 2u);
  EXPECT_EQ(pressed("mainmenu_Party_addFriends_inviteButton"), 3u);
  (void)s;
}

// Looked at by hand: the party screen with members and chat, the add-friends popup, a guest.
TEST_F(PartyScreen, Screenshots) {
  const auto dir = std::filesystem::temp_directory_path() / "pictorio-party";
  std::filesystem::create_directories(dir);
  inParty({{me, "meName"}, {"A", "Annabelle"}, {"B", "Bo"}});
  party->setChat(push("A", "Annabelle has joined the party", true));
  party->setChat(push("A", "ready for a round?"));
  party->setChat(push(me, "one two three four five six seven eight nine ten eleven twelve"));
  auto s = openScreen();
  EXPECT_TRUE(driver.screenshot(dir / "party_screen.png"));
  store["friends"] = {rec("A", "Annabelle"), rec("C", "Cy"), rec("D", "Dina")};
  addFriendToPartypopup::create(root);
  driver.advance(40);
  EXPECT_TRUE(driver.screenshot(dir / "party_add_friends.png"));
  addFriendToPartypopup::getInstace()->destroy();
  // Without this the guest's openScreen would get a null screen from create.
  s->clearAll();
  me = "G5";
  openScreen();
  EXPECT_TRUE(driver.screenshot(dir / "party_guest.png"));
}

}  // namespace
