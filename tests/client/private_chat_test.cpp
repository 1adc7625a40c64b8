// The private chat panel: sending, the echo, history, the slide back and its race, the menu.
#include <filesystem>

#include "back_key.hpp"
#include "social_fixture.hpp"

namespace {

using client::friendsClass;
using client::privateChatClass;
using social_test::json;
using social_test::rec;

// Adds a way into friend C's chat and builders for the two message shapes to the shared fixture.
// Whatever a test wants in the chat's history goes into msgTable before openChat(), because the
// chat draws its stored lines while opening.
class PrivateChat : public social_test::SocialTest {
 protected:
  // The friends screen with friend C, and C's chat opened from its row.
  std::shared_ptr<privateChatClass> openChat() {
    // This replaces any friends the test put in the store earlier, so rows other than C and D need
    // their own setup.
    store["friends"] = {rec("C", "Cy"), rec("D", "Di")};
    screen = open();
    driver.tap(*screen->row("C")->base.lock());
    // Time has to pass after the tap so that the chat is up and its singleton can be returned.
    driver.advance(400);
    return privateChatClass::getInstace();
  }
  // friendUid names the receiver and uidOfMsgToDisplay the conversation. A line from C therefore
  // carries my uid as receiver, yet still belongs to conversation C.
  json fromFriend(const std::string& text) {
    return json{{"friendUid", me}, {"msg", text}, {"uidOfMsgToDisplay", "C"}};
  }
  // Only friendUid differs from a friend's line, and that is what makes the chat draw it as the
  // own message.
  json fromMe(const std::string& text) {
    return json{{"friendUid", "C"}, {"msg", text}, {"uidOfMsgToDisplay", "C"}};
  }
  // The conversation may have no message group yet, which counts as zero lines drawn.
  std::size_t drawn(const std::shared_ptr<privateChatClass>& c) {
    auto g = c->conversation()->messageGroup();
    return g ? g->numChildren() : 0;
  }
  // Kept by the fixture so that tests can check the friends screen behind the chat after
  // openChat() has returned only the chat.
  std::shared_ptr<friendsClass> screen;
};

TEST_F(PrivateChat, SendingTrimsAndRelaysOnlyText) {
  auto chat = openChat();
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->friendUid(), "C");
  EXPECT_TRUE(chat->placeholder()->isVisible());
  auto field = chat->field();
  field->focus();
  // Blanks on both sides, a tab included, so the relayed "hello" below shows trimming at either
  // end.
  field->type("  hello \t");
  EXPECT_FALSE(chat->placeholder()->isVisible());
  ASSERT_TRUE(tapButton(chat->sendButton()));
  auto relays = sentTo("msgDifferentiator");
  ASSERT_EQ(relays.size(), 1u);
  // The whole body is compared, so an extra key fails the test just as a missing one does.
  EXPECT_EQ(relays[0].body, json({{"msgType", "m"},
                                  {"msg", "hello"},
                                  {"friendUid", "C"},
                                  {"fromUserName", "meName"},
                                  {"uid", me}}));
  EXPECT_EQ(field->text(), "");
  // After a send the held text is a single space although the field is empty. An own echo leaves
  // it as an empty string instead, as the next test checks.
  EXPECT_EQ(chat->held().held(), " ");
  EXPECT_TRUE(chat->placeholder()->isVisible());
  EXPECT_EQ(drawn(chat), 0u);  // drawn only when the server echoes it
  EXPECT_EQ(sounds.back(), "CHAT_SEND");

  // Blanks only: nothing relayed, the event still sent, the field emptied.
  field->type("   ");
  // The last sound is already CHAT_SEND, so only a higher count can show that another one was
  // played.
  const std::size_t soundsBefore = sounds.size();
  // Goes through the submit key's path rather than the button. It raises the same button event,
  // which is why the count below is 2: one tap and one submit.
  chat->submit();
  EXPECT_EQ(sentTo("msgDifferentiator").size(), 1u);
  EXPECT_EQ(pressed("mainmenu_privatechat_sendBtn"), 2u);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(sounds.size(), soundsBefore + 1);  // the submit key plays the send sound
}

TEST_F(PrivateChat, EchoesDrawTheOwnLineAndEmptyWhatWasTypedSince) {
  auto chat = openChat();
  chat->field()->type("typed since");
  // An own line coming back empties the field even if the user has typed something new in the
  // meantime.
  chat->createMessage(fromMe("hello"), true);
  EXPECT_EQ(chat->field()->text(), "");
  EXPECT_EQ(chat->held().held(), "");
  ASSERT_EQ(drawn(chat), 1u);
  EXPECT_EQ(chat->conversation()->messageGroup()->child(0)->name(), "ownMessage");
  // back() on an empty vector is undefined, so the empty case has to be tested first.
  EXPECT_TRUE(sounds.empty() || sounds.back() != "CHAT_RECEIVE");

  chat->field()->type("keep");
  chat->createMessage(fromFriend("hi back"), true);
  EXPECT_EQ(chat->field()->text(), "keep");  // the friend's line leaves the field alone
  ASSERT_EQ(drawn(chat), 2u);
  EXPECT_EQ(chat->conversation()->messageGroup()->child(1)->name(), "otherMessage");
  EXPECT_EQ(sounds.back(), "CHAT_RECEIVE");

  // A line of another conversation is never drawn here.
  chat->createMessage(json{{"friendUid", me}, {"msg", "x"}, {"uidOfMsgToDisplay", "D"}}, true);
  // The conversation matches here but msg is absent, so this line is not drawn either and the
  // count stays at 2.
  chat->createMessage(json{{"friendUid", me}, {"uidOfMsgToDisplay", "C"}}, true);
  EXPECT_EQ(drawn(chat), 2u);
}

TEST_F(PrivateChat, HistoryOfAHundredDrawsSilentlyNewestOnTop) {
  json list = json::array();
  for (int i = 0; i < 100; ++i)
    list.push_back(i % 2 ? fromMe("line " + std::to_string(i))
                         : fromFriend("line " + std::to_string(i)));
  msgTable = {{"C", list}};
  auto chat = openChat();
  ASSERT_EQ(drawn(chat), 100u);
  // Half of the lines are the friend's. Arriving live they would play the receive sound, but as
  // history they must not.
  for (const auto& s : sounds)
    EXPECT_NE(s, "CHAT_RECEIVE");
  auto g = chat->conversation()->messageGroup();
  // Children are in order of arrival and y grows downwards, so the newest line, child 99, must
  // have the smaller yMin.
  EXPECT_LT(g->child(99)->contentBounds().yMin, g->child(0)->contentBounds().yMin);
  // Loading again starts over.
  chat->loadMesages();
  // If the old lines were not cleared first, the count would be 200.
  EXPECT_EQ(drawn(chat), 100u);
}

TEST_F(PrivateChat, BackSlidesAndEndsTheSingletonAtOnce) {
  auto chat = openChat();
  ASSERT_TRUE(tapButton(chat->backButton()));
  // No time has passed since the tap, so the singleton must be gone before the slide has moved at
  // all.
  EXPECT_EQ(privateChatClass::getInstace(), nullptr);  // pushes now count as unread
  EXPECT_TRUE(screen->friendGroup()->isVisible());
  EXPECT_TRUE(client::tofriendClass);
  // Nothing but its own slide keeps the panel now.
  std::weak_ptr<engine::display::Group> group = chat->group();
  // The test's own reference has to go first. Otherwise it could be what keeps the panel alive,
  // and the next check would prove nothing about the slide.
  chat.reset();
  // At 300 the slide is still running and holds the group; at 650 in total it has ended.
  driver.advance(300);
  EXPECT_TRUE(group.lock());
  driver.advance(350);
  // Passes if the group has been freed, and also if something still holds the object but it has
  // left the display.
  EXPECT_FALSE(group.lock() && group.lock()->exists());
  EXPECT_FALSE(client::tofriendClass);
  EXPECT_EQ(screen->chat(), nullptr);
  EXPECT_DOUBLE_EQ(screen->friendGroup()->x(), 0);
}

TEST_F(PrivateChat, AChatOpenedDuringTheSlideBackKeepsItsSingletonAndFlag) {
  auto first = openChat();
  tapButton(first->backButton());
  // Early in the slide back, so the tap on D's row arrives while the first panel is still on its
  // way out.
  driver.advance(100);
  driver.tap(*screen->row("D")->base.lock());
  // One step is enough for the second chat to take over the singleton.
  driver.step();
  auto second = privateChatClass::getInstace();
  ASSERT_TRUE(second);
  ASSERT_NE(second, first);
  driver.advance(700);  // the first panel's late teardown has run
  // The test still holds the first chat, so it can be asked for its group, which is empty once the
  // teardown is done.
  EXPECT_FALSE(first->group());
  // The first panel's teardown must leave alone what now belongs to the second chat: the
  // singleton, the flag and the screen's pointer.
  EXPECT_EQ(privateChatClass::getInstace(), second);
  EXPECT_TRUE(client::tofriendClass);
  EXPECT_EQ(screen->chat(), second);
  second->createMessage(json{{"friendUid", me}, {"msg", "hey"}, {"uidOfMsgToDisplay", "D"}}, true);
  EXPECT_EQ(drawn(second), 1u);
}

// main's own listener against the real panels: the chat slides back first, then the friends
// screen closes.
TEST_F(PrivateChat, TheBackKeyClosesTheChatThenTheFriendsScreen) {
  using back_key_test::releaseBackKey;
  ASSERT_TRUE(openChat());
  ASSERT_TRUE(client::tofriendClass);
  EXPECT_FALSE(releaseBackKey());
  EXPECT_EQ(privateChatClass::getInstace(), nullptr);
  // Long enough for the slide to end and clear tofriendClass. With toMainmenu still set, the
  // second press then closes the friends screen.
  driver.advance(700);
  EXPECT_FALSE(client::tofriendClass);
  ASSERT_TRUE(friendsClass::getInstace());
  ASSERT_TRUE(client::toMainmenu);
  EXPECT_FALSE(releaseBackKey());
  driver.advance(400);
  EXPECT_EQ(friendsClass::getInstace(), nullptr);
  EXPECT_FALSE(client::toMainmenu);
}

TEST_F(PrivateChat, MenuBlockAndRemovalAtOnce) {
  auto chat = openChat();
  ASSERT_TRUE(tapButton(chat->menuButton()));
  ASSERT_TRUE(chat->menu());
  // The menu hides the text field while it is open.
  EXPECT_FALSE(chat->fieldVisible());
  ASSERT_TRUE(tapButton(chat->blockButton()));
  EXPECT_EQ(popups, std::vector<std::string>{"block"});
  EXPECT_FALSE(chat->menu());
  EXPECT_FALSE(chat->fieldVisible());  // hidden until the dialog is answered
  chat->showTextFeild();               // answered no
  EXPECT_TRUE(chat->fieldVisible());
  // Unlike the back button there is no slide here: singleton and flag are checked without
  // advancing time.
  chat->removeMainGrp();  // answered yes, after the reply
  EXPECT_EQ(privateChatClass::getInstace(), nullptr);
  EXPECT_FALSE(client::tofriendClass);
  // removeMainGrp() takes away only the chat, so the friends list is brought back by this separate
  // call.
  screen->transition();
  driver.advance(40);
  EXPECT_TRUE(screen->friendGroup()->isVisible());
  EXPECT_DOUBLE_EQ(screen->friendGroup()->x(), 0);
}

TEST_F(PrivateChat, TheFieldUndoesEditsOverTheLimit) {
  auto chat = openChat();
  auto field = chat->field();
  // Exactly 200 characters are accepted; the "b" that follows would be number 201 and is undone.
  field->type(std::string(200, 'a'));
  field->type("b");
  EXPECT_EQ(field->text(), std::string(200, 'a'));
  field->backspace();
  EXPECT_EQ(field->text(), std::string(200, 'a'));
  chat->submit();
  EXPECT_EQ(sentTo("msgDifferentiator").back().body["msg"], std::string(200, 'a'));
}

TEST_F(PrivateChat, InviteWithoutLivesOpensTheDialogAndKeepsTheButton) {
  // The life entry is JSON kept as text inside the details, hence the dump().
  details = {{"life", json{{"count", 0}}.dump()}};
  auto chat = openChat();
  ASSERT_TRUE(tapButton(chat->inviteButton()));
  EXPECT_EQ(popups, std::vector<std::string>{"outOfLifes"});
  EXPECT_TRUE(chat->inviteButton()->isVisible());
  EXPECT_FALSE(chat->fieldVisible());
  // Changed while the same chat stays open, so the second tap succeeding shows that lives are
  // looked up on the tap and not when the chat opens.
  details = {{"life", json{{"count", 2}}.dump()}};
  tapButton(chat->inviteButton());
  // One invite in total: the tap without lives sent none.
  EXPECT_EQ(invites, std::vector<json>{json({{"f_uid", "C"}})});
  EXPECT_FALSE(chat->inviteButton()->isVisible());
}

TEST_F(PrivateChat, CloseButtonClosesTheFriendsScreenToo) {
  auto chat = openChat();
  ASSERT_TRUE(tapButton(chat->closeButton()));
  // Covers both the chat's and the friends screen's closing, after which neither singleton nor
  // either flag may remain.
  driver.advance(700);
  EXPECT_EQ(friendsClass::getInstace(), nullptr);
  EXPECT_EQ(privateChatClass::getInstace(), nullptr);
  EXPECT_FALSE(client::tofriendClass);
  EXPECT_FALSE(client::toMainmenu);
}

// Looked at by hand: the list, the search with suggestions, a chat with bubbles.
TEST_F(PrivateChat, Screenshots) {
  const auto dir = std::filesystem::temp_directory_path() / "pictorio-social";
  std::filesystem::create_directories(dir);
  store = {{"friends", {rec("C", "Cy"), rec("D", "Dina"), rec("E", "Eve")}},
           {"pending", {rec("A", "Alfred")}}};
  chatCount = {{"D", {{"count", 2}}}};
  screen = open();
  EXPECT_TRUE(driver.screenshot(dir / "friends_list.png"));
  driver.tap(*driver.findByName("searchtab"));
  screen->searchField()->type("ev");
  json found = json::array();
  for (const char* n : {"Evan", "Evelyn", "Steve", "Kevin", "Bevan"})
    found.push_back({{"uid", std::string("S") + n}, {"name", n}, {"currentAvatar", "a4"}});
  screen->search_result(found);
  driver.advance(600);
  EXPECT_TRUE(driver.screenshot(dir / "friends_search.png"));
  screen->searchField()->paste("");
  screen->friends_list();
  driver.advance(40);
  // The lines cover a short text, two that are long enough to wrap, and 45 characters without a
  // space to break at.
  msgTable = {{"C",
               {fromFriend("hi"), fromMe("hello there, how are you doing today?"),
                fromFriend("one two three four five six seven eight nine ten eleven twelve"),
                fromMe(std::string(45, 'x'))}}};
  // The row is tapped directly because openChat() would replace the store and open another screen.
  driver.tap(*screen->row("C")->base.lock());
  driver.advance(400);
  EXPECT_TRUE(driver.screenshot(dir / "private_chat.png"));
}

}  // namespace
