// The shared chat drawing: bubble geometry per side, stacking, notices, sounds.
#include <engine/display/Display.hpp>

#include "assets_fixture.hpp"
#include "scripts/class/chatBubbles.hpp"
#include "scripts/class/chatText.hpp"

namespace {

namespace ed = engine::display;
using namespace client::chat_bubbles;

// Draws real chat lines into a group and reads the result back from the display tree by child name
// and position. Conversations are locals that share the fixture's screen group, and the sounds
// they ask for end up in the fixture's vector.
class ChatBubbles : public assets_test::AssetsTest {
 protected:
  // The sounds recorded instead of played.
  struct Sound : client::NullSoundPort {
    explicit Sound(std::vector<std::string>& s) : sounds(s) {}
    void playSound(const std::string& key, double) override { sounds.push_back(key); }
    std::vector<std::string>& sounds;
  };
  std::shared_ptr<ChatArt> art() { return std::make_shared<AppChatArt>(); }
  std::shared_ptr<client::SoundPort> sound() { return std::make_shared<Sound>(sounds); }
  ChatLine line(std::string text, bool own) {
    ChatLine l;
    l.msg = std::move(text);
    l.own = own;
    l.sender = own ? "me" : "pal";
    return l;
  }
  // Searches direct children only and gives the first match. Null means that nothing of that name
  // was drawn, which the tests use to show that a part is missing.
  static std::shared_ptr<ed::DisplayObject> named(ed::Group& g, const std::string& name) {
    for (auto& c : g.children())
      if (c->name() == name) return c;
    return nullptr;
  }
  std::shared_ptr<ed::Group> screen = ed::newGroup();
  std::vector<std::string> sounds;
};

TEST_F(ChatBubbles, SidesAndGeometry) {
  ChatConversation chat(art(), sound(), ChatVariant::privateChat(), *screen, 540, 1280, 1080, 1129);
  ASSERT_TRUE(chat.createMessage(line("hello there", false), true));
  auto group = chat.messageGroup();
  ASSERT_TRUE(group);
  auto other = std::static_pointer_cast<ed::Group>(group->child(0));
  // The x of the other side's avatar; the bubble's offset is measured from it.
  const double a = ed::contentWidth() / 29;
  auto bubble = named(*other, "bubble");
  ASSERT_TRUE(bubble);
  const double c = chat.cursor();
  const double h = bubble->height();
  // The cursor starts at 120 and moves up by the bubble's height plus a gap of 70: a bubble 95
  // high would leave it at 120 - 165 = -45.
  EXPECT_DOUBLE_EQ(c, 120 - (h + 70));
  // x and y are the bubble's centre, so half the width or height is taken off to reach an edge.
  EXPECT_NEAR(bubble->x() - bubble->width() / 2, a + 70, 1e-9);  // edge next to the avatar
  EXPECT_NEAR(bubble->y() - h / 2, c - 11, 1e-9);                // top edge
  auto text = std::static_pointer_cast<ed::Text>(named(*other, "line"));
  EXPECT_NEAR(bubble->width(), text->width() + 60, 1e-9);
  EXPECT_EQ(bubble->fillColor().g, kOtherBubble.g);
  EXPECT_TRUE(named(*other, "bluearrow"));
  EXPECT_NEAR(named(*other, "avatarFrame")->x(), a, 1e-9);
  EXPECT_FALSE(named(*other, "sender"));  // the private chat names nobody
  EXPECT_EQ(sounds, std::vector<std::string>{"CHAT_RECEIVE"});

  // The player's own message: mirrored on the right, amber, no sound.
  chat.createMessage(line("mine", true), true);
  auto own = std::static_pointer_cast<ed::Group>(group->child(1));
  // Own messages are anchored near the right edge instead, and their offsets are subtracted.
  const double ao = ed::contentWidth() / 1.08;
  auto ob = named(*own, "bubble");
  EXPECT_NEAR(ob->x() + ob->width() / 2, ao - 70, 1e-9);
  EXPECT_EQ(ob->fillColor().r, kOwnBubble.r);
  EXPECT_TRUE(named(*own, "orangearrow"));
  auto ot = named(*own, "line");
  // contentBounds() is in content coordinates while ao is local to the message group, whose parent
  // is shifted as messages arrive, so ao - 100 is converted before comparing.
  EXPECT_NEAR(ot->contentBounds().xMax, own->localToContent(ao - 100, 0).x, 1e-6);
  EXPECT_EQ(sounds.size(), 1u);

  // The group follows minus the cursor, so the newest stands at the top.
  EXPECT_DOUBLE_EQ(group->y(), -chat.cursor());
  EXPECT_DOUBLE_EQ(group->x(), 20);
  EXPECT_DOUBLE_EQ(chat.scrollHeight(), group->height() + 200);
}

TEST_F(ChatBubbles, ThreeMessagesStackNewestOnTopAndLinesStep) {
  ChatConversation chat(art(), sound(), ChatVariant::privateChat(), *screen, 540, 1280, 1080, 1129);
  chat.createMessage(line("first", false), false);
  // This text wraps to three lines, broken after six and after eleven.
  chat.createMessage(line("one two three four five six seven eight nine ten eleven twelve", true),
                     false);
  chat.createMessage(line("third", false), false);
  EXPECT_TRUE(sounds.empty());  // history is not live
  auto group = chat.messageGroup();
  ASSERT_EQ(group->numChildren(), 3u);
  double tops[3];
  for (int i = 0; i < 3; ++i)
    tops[i] = group->child(i)->contentBounds().yMin;
  // A smaller y is higher up, so the last message drawn must have the smallest top.
  EXPECT_LT(tops[2], tops[1]);
  EXPECT_LT(tops[1], tops[0]);
  // A bubble's bottom stands 70 above the top of the one drawn before it.
  auto b0 = named(*std::static_pointer_cast<ed::Group>(group->child(0)), "bubble");
  auto b1 = named(*std::static_pointer_cast<ed::Group>(group->child(1)), "bubble");
  EXPECT_NEAR((b0->y() - b0->height() / 2) - (b1->y() + b1->height() / 2), 70, 1e-9);
  // Three wrapped lines, 65 apart.
  std::vector<double> ys;
  // Each wrapped line is its own child named line, so collecting their y values gives the line
  // step.
  for (auto& c : std::static_pointer_cast<ed::Group>(group->child(1))->children())
    if (c->name() == "line") ys.push_back(c->y());
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_DOUBLE_EQ(ys[1] - ys[0], 65);
  EXPECT_DOUBLE_EQ(ys[2] - ys[1], 65);

  chat.destroyChat();
  EXPECT_FALSE(group->exists());
  // The old group is still held here, so its address cannot be reused and the pointer comparison
  // really shows a new group.
  chat.createMessage(line("again", false), false);
  EXPECT_NE(chat.messageGroup(), group);
}

TEST_F(ChatBubbles, NoticesNamesAndSoundsByVariant) {
  ChatConversation party(art(), sound(), ChatVariant::partyChat(), *screen, 540, 1280, 1080, 1129);
  ChatLine notice = line("pal joined", false);
  notice.notice = true;
  const double before = party.cursor();
  party.createMessage(notice, true);
  auto n = party.messageGroup()->child(0);
  auto t = std::static_pointer_cast<ed::Group>(n)->child(0);
  EXPECT_EQ(t->name(), "notice");
  EXPECT_DOUBLE_EQ(t->x(), 540);
  // A notice moves the cursor by its bubble height less 5, without the gap of 70 that messages
  // get. A measured height of 65 gives a bubble height of 95 and so a step of 90.
  EXPECT_DOUBLE_EQ(party.cursor(),
                   before - (client::chat_text::bubbleHeight(party.measure("pal joined")) - 5));
  EXPECT_TRUE(sounds.empty());  // a notice makes no sound
  party.createMessage(line("hi", false), false);
  auto m = std::static_pointer_cast<ed::Group>(party.messageGroup()->child(1));
  auto name = named(*m, "sender");
  ASSERT_TRUE(name);
  EXPECT_NEAR(name->contentBounds().xMin, m->localToContent(ed::contentWidth() / 29 + 70, 0).x,
              1e-6);
  // The party variant adds 20 to the group's offset; the private chat uses minus the cursor alone.
  EXPECT_DOUBLE_EQ(party.messageGroup()->y(), -party.cursor() + 20);
  EXPECT_TRUE(sounds.empty());  // not live

  // The post-game width of 900 takes the place of the content width in the layout: the player's
  // avatar frame belongs at 900 / 1.12, about 803.6.
  ChatConversation after(art(), sound(), ChatVariant::postGameChat(900), *screen, 540, 1280, 900,
                         1000);
  after.createMessage(line("gg", false), false);  // always sounds after a game
  EXPECT_EQ(sounds.size(), 1u);
  after.createMessage(line("gg", true), false);
  auto own = std::static_pointer_cast<ed::Group>(after.messageGroup()->child(1));
  EXPECT_NEAR(named(*own, "avatarFrame")->x(), 900 / 1.12, 1e-9);
  EXPECT_FALSE(after.createMessage(ChatLine{}, true));  // no text: nothing drawn
}

TEST_F(ChatBubbles, WithoutArtAPlainFrameStandsInAndNothingElseIsDrawn) {
  // Art that supplies no images but keeps the picture requests, so that the test can see what
  // would have been fetched.
  struct Pictures : NullChatArt {
    std::vector<client::fetchProfilePic::Request> asked;
    void fetchPicture(client::fetchProfilePic::Request r) override { asked.push_back(r); }
  };
  auto pictures = std::make_shared<Pictures>();
  // A null sound port must be accepted even for a live message from the other side, the case that
  // plays a sound when a port is given.
  ChatConversation chat(pictures, nullptr, ChatVariant::privateChat(), *screen, 540, 1280, 1080,
                        1129);
  ChatLine l = line("hi", false);
  l.avatar.url = "";  // the default sign-in picture
  l.avatar.owner = "P1";
  ASSERT_TRUE(chat.createMessage(l, true));
  auto m = std::static_pointer_cast<ed::Group>(chat.messageGroup()->child(0));
  auto frame = named(*m, "avatarFrame");
  ASSERT_TRUE(frame);
  EXPECT_DOUBLE_EQ(frame->width(), 79);
  EXPECT_TRUE(named(*m, "bubble"));
  EXPECT_FALSE(named(*m, "bluearrow"));
  ASSERT_EQ(pictures->asked.size(), 1u);
  EXPECT_DOUBLE_EQ(pictures->asked[0].width, 76);
  // The owner's id travels in the request's name field.
  EXPECT_EQ(pictures->asked[0].name, "P1");
  EXPECT_FALSE(pictures->asked[0].url);

  // No art at all is the same as none of it.
  ChatConversation bare(nullptr, nullptr, ChatVariant::privateChat(), *screen, 540, 1280, 1080,
                        1129);
  EXPECT_TRUE(bare.createMessage(line("hi", true), true));
}

// The social panels' close buttons name their sound by its constant, whose key is "CLOSE".
TEST_F(ChatBubbles, TheAppsChatSoundsPlayTheCloseButtonUnderItsKey) {
  // Uses the app's own port instead of the recording one, so the keys are read back from the
  // fixture's audio records. CLOSE_BTN is translated to CLOSE before playing, while CHAT_SEND
  // passes through unchanged.
  AppChatSoundPort sound;
  sound.playSound("CLOSE_BTN", 1);
  sound.playSound("CHAT_SEND", 1);
  const auto played = audio->records();
  EXPECT_EQ(played.count("CLOSE"), 1u);
  EXPECT_EQ(played.count("CHAT_SEND"), 1u);
  EXPECT_EQ(played.count("CLOSE_BTN"), 0u);
}

}  // namespace
