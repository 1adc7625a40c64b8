/*
 * Draws a chat as a scrollable stack of bubbles with the newest message on top. For each line,
 * createMessage measures the wrapped text, moves cursor_ up by the space needed, draws there and
 * shifts the whole message group down by the same amount, so older messages slide down.
 * ChatVariant holds what differs between the private, party and post-game chats, while ChatArt and
 * SoundPort supply pictures and sounds. Scroll is shared by the touch listener and the drawing
 * code, and each new message brings the view back to the top.
 */
#include "scripts/class/chatBubbles.hpp"

#include <algorithm>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/uiParts.hpp"

namespace client::chat_bubbles {

namespace {

constexpr double kScrollTop = 50;

// Splits at line breaks; an empty text gives no line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets a trailing break yield a last empty line: "a\n" gives "a" and "". It would also
  // give one line for an empty text, hence the clear below.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (text.empty()) out.clear();
  return out;
}

}  // namespace

std::shared_ptr<ed::DisplayObject> AppChatArt::image(ed::Group& parent, const std::string& atlas,
                                                     const std::string& frame) {
  return ui_parts::atlasFrame(parent, atlas, frame);
}

std::string AppChatArt::fontFile() {
  return ui_parts::extraBoldFont().value_or("data/font/DOSIS-EXTRABOLD.ttf");
}

void AppChatArt::fetchPicture(fetchProfilePic::Request request) {
  if (auto* pics = find<fetchProfilePic>()) pics->fethUrl(std::move(request));
}

void AppChatSoundPort::playSound(const std::string& key, double /*volume*/) {
  if (auto* audio = find<AudioManager>()) audio->playSound(audioKey(key), nlohmann::json::object());
}

void AppChatSoundPort::muteAll() {
  if (auto* audio = find<AudioManager>()) audio->muteAll();
}

void AppChatSoundPort::unMuteAll() {
  if (auto* audio = find<AudioManager>()) audio->unMuteAll();
}

// On a content width of 1080 the other person's avatar is at about 37 and the own one at 1000.
ChatVariant ChatVariant::privateChat() {
  ChatVariant v;
  v.otherAvatarX = ed::contentWidth() / 29;
  v.ownAvatarX = ed::contentWidth() / 1.08;
  v.offsetX = 20;
  v.offsetY = 0;
  v.heldAfterSend = " ";
  return v;
}

ChatVariant ChatVariant::partyChat() {
  // Built on the private variant, so a change to the avatar positions or offsetX there applies
  // here too.
  ChatVariant v = privateChat();
  v.notices = true;
  v.senderName = true;
  v.offsetY = 20;
  v.heldAfterSend = "";
  return v;
}

ChatVariant ChatVariant::postGameChat(double viewWidth) {
  ChatVariant v;
  v.notices = true;
  v.senderName = true;
  v.soundAlways = true;
  v.otherAvatarX = ed::contentWidth() / 29;
  // Measured from the view's width, not the screen's: a view 1120 wide puts the own avatar at
  // 1000.
  v.ownAvatarX = viewWidth / 1.12;
  v.offsetX = 40;
  v.offsetY = 40;
  v.heldAfterSend = " ";
  return v;
}

ChatConversation::ChatConversation(std::shared_ptr<ChatArt> art, std::shared_ptr<SoundPort> sound,
                                   ChatVariant variant, ed::Group& parent, double x, double y,
                                   double width, double height, double topMargin,
                                   double bottomMargin)
    : art_(art ? std::move(art) : std::make_shared<NullChatArt>()),
      sound_(sound ? std::move(sound) : std::make_shared<NullSoundPort>()),
      variant_(std::move(variant)),
      width_(width),
      height_(height) {
  auto view = ed::newContainer(parent, width, height);
  view->setPosition(x, y);
  view->setName("msgScrollView");
  view->setHitTestable(true);
  auto content = ed::newGroup(*view);
  // The container's origin is its centre, so this moves the content's origin to the top left
  // corner, below the margin.
  content->setPosition(-width / 2, -height / 2 + topMargin);
  view_ = view;
  content_ = content;
  scroll_ = std::make_shared<Scroll>();
  scroll_->content = content;
  scroll_->height = height;
  scroll_->top = topMargin;
  scroll_->bottom = bottomMargin;
  scroll_->y = topMargin;

  // Vertical drag scrolls the content; it never scrolls sideways.
  auto drag = std::make_shared<std::pair<double, double>>(0, 0);
  // The listener lives with the view and may outlast the conversation. The weak pointer lets it
  // ignore touches from then on.
  std::weak_ptr<Scroll> weakScroll = scroll_;
  view->addTouchListener([drag, weakScroll](const engine::input::TouchEvent& e) {
    auto s = weakScroll.lock();
    if (!s) return false;
    if (e.phase == "began") {
      *drag = {e.y, s->y};
      // Focus keeps the drag coming to this view even when the finger leaves it; it must be
      // released when the touch ends.
      engine::input::current().setFocus(e.target, e.id);
    } else if (e.phase == "moved") {
      // Counted from where the drag began, so steps do not add up errors: from y 50, a finger
      // moving from 600 to 560 asks for 10.
      s->to(drag->second + (e.y - drag->first));
    } else {
      engine::input::current().setFocus(nullptr, e.id);
    }
    return true;
  });
}

void ChatConversation::Scroll::to(double wanted) {
  auto c = content.lock();
  if (!c) return;
  // With top 20, height 800, bottom 30 and content 1200, y may run from -430 to 50. Content of 300
  // would give 470 as the lower end; min brings it down to 20, since clamp needs its lower bound
  // not to exceed the upper.
  const double lowest = std::min(top, height - bottom - contentHeight);
  y = std::clamp(wanted, lowest, std::max(top, kScrollTop));
  c->setY(-height / 2 + y);
}

std::shared_ptr<ed::Text> ChatConversation::text(ed::Group& parent, const std::string& s,
                                                 double size, ed::Color color) {
  ed::TextOptions o;
  o.parent = parent;
  o.text = s;
  o.font = art_->fontFile();
  o.fontSize = size;
  o.color = color;
  auto t = ed::newText(o);
  t->setFillColor(color);
  return t;
}

// The probe has no parent, so it is measured without being shown.
double ChatConversation::measure(const std::string& wrapped) const {
  ed::Text probe(wrapped, art_->fontFile(), kFontSize, ed::TextAlign::Left, 0);
  return probe.height();
}

// Returns false and draws nothing for a line without text or when the content is gone. live marks
// a message that has just arrived, which decides about the sound.
bool ChatConversation::createMessage(const ChatLine& line, bool live) {
  if (!line.msg) return false;
  auto content = content_.lock();
  if (!content) return false;
  const std::string wrapped = chat_text::textWrap(line.msg).value_or("");
  ed::Text probe(wrapped, art_->fontFile(), kFontSize, ed::TextAlign::Left, 0);
  const double W = probe.width();
  const double h = chat_text::bubbleHeight(probe.height());

  auto message = ed::newGroup(nullptr);
  if (line.notice && variant_.notices) {
    cursor_ -= h - 5;
    auto t = text(*message, *line.msg, 60, kGreyText);
    t->setPosition(width_ / 2, cursor_);
    t->setName("notice");
  } else {
    // cursor_ must move before drawBubble, which reads it as the avatar's centre. The 70 leaves
    // room between messages.
    cursor_ -= h + 70;
    drawBubble(*message, line, wrapped, W, h);
    // Own messages make no sound. Others do when they are live, or in every case if the variant
    // sets soundAlways.
    if (!line.own && (live || variant_.soundAlways)) sound_->playSound("CHAT_RECEIVE");
  }

  auto group = group_.lock();
  if (!group) {
    group = ed::newGroup(*content);
    group->setName("_globalMsgGroup");
    group_ = group;
  }
  group->insert(message);
  // Cancels cursor_ so that the newest message lands at offsetY. With cursor_ going from -170 to
  // -290, the earlier message moves from 0 to 120 below it.
  group->setPosition(variant_.offsetX, -cursor_ + variant_.offsetY);
  scroll_->contentHeight = group->height() + 200;
  msgScrollViewPosition();
  return true;
}

void ChatConversation::drawBubble(ed::Group& message, const ChatLine& line,
                                  const std::string& wrapped, double W, double h) {
  const double a = line.own ? variant_.ownAvatarX : variant_.otherAvatarX;
  const double c = cursor_;
  // Mirrors the layout: own messages grow to the left from the avatar, others to the right.
  const double side = line.own ? -1 : 1;  // towards the bubble
  message.setName(line.own ? "ownMessage" : "otherMessage");

  // Avatar in its frame.
  double frameW = 79, frameH = 79;
  // Without the frame picture a grey square of 79 takes its place, and the avatar is sized from
  // whichever is used.
  std::shared_ptr<ed::DisplayObject> frame = art_->image(message, "friends", "playerframe");
  if (frame) {
    frame->setSize(frame->width() / 2, frame->height() / 2);
    frameW = frame->width();
    frameH = frame->height();
  } else {
    frame = ed::newRect(message, 0, 0, frameW, frameH);
    frame->setFillColor(0.9, 0.9, 0.9, 1);
  }
  frame->setPosition(a, c);
  frame->setName("avatarFrame");
  // A present but empty url still goes through fetchPicture, with the request's url left unset;
  // the atlas picture is used when there is no url at all.
  if (line.avatar.url) {
    fetchProfilePic::Request r;
    r.width = frameW - 3;
    r.height = frameH - 3;
    r.x = a;
    r.y = c;
    r.group = std::static_pointer_cast<ed::Group>(message.shared_from_this());
    r.name = line.avatar.owner;
    if (!line.avatar.url->empty()) r.url = line.avatar.url;
    r.maskScale = 0.5;
    art_->fetchPicture(std::move(r));
  } else if (auto pic = art_->image(message, "avathar", line.avatar.frame)) {
    pic->setSize(frameW - 3, frameH - 3);
    pic->setPosition(a, c);
    pic->setName("avatar");
  }

  // Pointer towards the avatar.
  const char* arrow = line.own ? "orangearrow" : "bluearrow";
  if (auto pointer = art_->image(message, "chat", arrow)) {
    pointer->setPosition(a + side * 60, c);
    pointer->setName(arrow);
  }

  // The bubble: its edge next to the avatar at a +- 70, its top at c - 11.
  const double bw = W + 60;
  const double nearEdge = a + side * 70;
  const double centreX = nearEdge + side * bw / 2;
  auto bubble = ed::newRect(message, centreX, c - 11 + h / 2, bw, h);
  bubble->setFillColor(line.own ? kOwnBubble : kOtherBubble);
  bubble->setName("bubble");

  // One text object a line: left edge at a + 100, or right edge at a - 100.
  const ed::Color colour = line.own ? kOwnText : kOtherText;
  double top = c + 1;
  for (const auto& l : linesOf(wrapped)) {
    auto t = text(message, l, kFontSize, colour);
    // Own lines are anchored at their right edge, so lines of different length align on the side
    // of the avatar.
    t->setAnchor(line.own ? 1 : 0, 0);
    t->setPosition(a + side * 100, top);
    t->setName("line");
    top += kLineStep;
  }

  if (variant_.senderName && line.sender) {
    auto name = text(message, *line.sender, 40, kGreyText);
    name->setAnchor(line.own ? 1 : 0, 0.5);
    name->setPosition(nearEdge, c - 41);
    name->setName("sender");
  }
}

// cursor_ keeps its value. createMessage builds a new group on demand and offsets it by cursor_,
// so the next message still appears at the top.
void ChatConversation::destroyChat() {
  if (auto g = group_.lock()) g->removeSelf();
  group_.reset();
}

void ChatConversation::msgScrollViewPosition() {
  auto c = content_.lock();
  if (!c) return;
  // Set at once, although the transition takes 10 ms, so that a drag starting meanwhile counts
  // from the final position.
  scroll_->y = kScrollTop;
  engine::transition::Options o;
  o.time = 10;
  engine::transition::to(c, engine::transition::Props{.y = -height_ / 2 + kScrollTop}, o);
}

}  // namespace client::chat_bubbles
