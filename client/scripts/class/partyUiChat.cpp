// The party screen's chat: the message box and its field, sending, and the drawn messages.
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>

#include "libs/others/JsonFields.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/class/partyUiClass.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/class/socialParts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace social_parts;

namespace {

constexpr ed::Color kHintBlue{0.35, 0.75, 0.95, 1};

// Without a party object the list is empty, which the send button and send() both take as nobody
// to write to.
std::vector<std::string> memberUids() {
  auto party = partyClass::getInstance();
  return party ? party->getCurrentPartyUserIDs() : std::vector<std::string>();
}

// Centre line of the message row: 399 is the same height as kHeaderH in partyUiClass.cpp, so the
// two must change together. With top at 100 the row lies at 589.
double boxY(double top) {
  return top + 399 + 90;
}

}  // namespace

// Reads top_, so build() has to set that first. The field itself is not made here;
// createTextfeild() adds it to this group later.
void partyUiClass::buildMessageBox(ed::Group& g) {
  const auto& h = socialHost();
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  auto box = ed::newGroup(g);
  box->setName("messageBox");
  messageBox_ = box;
  const double y = boxY(top_);
  // The box and the send button at its right end share the screen's width.
  const double sendW = 200, boxW = screenW() - sendW - 50;
  // At a screen width of 1080 boxW is 830: the box runs from 20 to 850, and the 200 wide button,
  // centred at 960, begins at 860.
  auto base = art(h, *box, "chat", "messagebox", 20 + boxW / 2, y, boxW, 110);
  base->setName("messagebox");
  const double left = 50;
  hint_ = label(h, *box, chat_text::kPlaceholder, 60, left, y, kHintBlue, ed::TextAlign::Left);
  // The empty field is too small to tap: the box gives it the focus.
  base->setHitTestable(true);
  base->addTapListener([weak](const engine::input::TapEvent&) {
    if (auto self = weak.lock()) {
      // The field is missing until the slide-up has ended and may be hidden under a popup; a tap
      // then does nothing.
      if (self->textbox && self->fieldVisible()) self->textbox->focus();
    }
    return true;
  });
  send_ = button(h, *box, "chat", "sendmessageup", "sendmessagedown", screenW() - 20 - sendW / 2, y,
                 "CHAT_SEND", [weak] {
                   socialHost().analytics->buttonPress("mainmenu_party_sendMsg", nullptr);
                   auto self = weak.lock();
                   if (!self || memberUids().empty()) return;
                   if (self->textbox) self->textbox->focus();
                   self->send();
                 });
  // A wider button is shrunk evenly: art of 250 gets the scale 0.8 and so fits the 200 kept for
  // it.
  if (auto b = send_.lock(); b && b->contentWidth() > sendW)
    b->setScale(sendW / b->contentWidth(), sendW / b->contentWidth());
}

// Makes the field once and leaves an existing one alone. It needs the box from buildMessageBox(),
// since the field is placed by the drawn box's real width and position.
void partyUiClass::createTextfeild() {
  if (textbox) return;
  auto box = messageBox_.lock();
  if (!box) return;
  const auto& h = socialHost();
  double boxW = 0, boxX = screenW() / 2 - 70;
  for (const auto& c : box->children()) {
    // This is the picture's name; the group around it is "messageBox" with a capital B, so
    // renaming either one affects this lookup.
    if (c->name() == "messagebox") {
      boxW = c->contentWidth();
      boxX = c->x();
    }
  }
  ed::TextOptions o;
  o.parent = box;
  o.font = h.art->fontFile();
  o.fontSize = 50;
  o.color = kBlack;
  o.width = boxW * 0.9;
  auto view = ed::newText(o);
  view->setFillColor(kBlack);
  view->setAnchorX(0);
  // The field is 0.9 of the box wide and anchored at its left edge, so starting 0.45 of the width
  // left of the centre leaves an equal margin on both sides.
  view->setPosition(boxX - boxW * 0.45, boxY(top_));
  view->setName("messageField");
  textbox = engine::input::TextField::create(view);
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  textbox->setListener([weak](const engine::input::TextFieldEvent& e) {
    if (auto self = weak.lock()) self->onField(e);
  });
}

bool partyUiClass::fieldVisible() const {
  auto v = textbox ? textbox->view() : nullptr;
  return v && v->isVisible();
}

// Drops the focus and the focus areas before hiding, so no touch areas stay behind for a field
// that can't be seen.
void partyUiClass::hideTextField() {
  if (!textbox) return;
  textbox->blur();
  removeFocusAreas();
  if (auto v = textbox->view()) v->setVisible(false);
}

// Does nothing once the closing slide has begun, so a popup or dialog that ends late can't bring
// the field back on a leaving screen.
void partyUiClass::showTextField() {
  if (!textbox || closing_) return;
  if (auto v = textbox->view()) v->setVisible(true);
}

void partyUiClass::onField(const engine::input::TextFieldEvent& e) {
  if (e.phase == "began") {
    addFocusAreas();
  } else if (e.phase == "ended") {
    removeFocusAreas();
  } else if (e.phase == "editing") {
    // edit() hands back a text when the field has to be put back to it; otherwise what was typed
    // stands.
    if (auto undo = messageToSend.edit(e.text)) textbox->setText(*undo);
    if (auto hint = hint_.lock()) hint->setVisible(messageToSend.placeholderVisible());
  } else if (e.phase == "submitted") {
    send();
    socialHost().sound->playSound("CHAT_SEND");
  }
}

void partyUiClass::addFocusAreas() {
  // Old areas go first, so a second "began" doesn't stack another set.
  focus_.remove();
  auto g = party_group.lock();
  if (!g) return;
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  focus_.add(*g, [weak] {
    if (auto self = weak.lock()) {
      if (self->textbox) self->textbox->blur();
      self->focus_.remove();
    }
  });
  // The message box stays on top of the areas.
  if (auto box = messageBox_.lock()) box->toFront();
}

void partyUiClass::removeFocusAreas() {
  focus_.remove();
}

void partyUiClass::submit() {
  if (textbox) textbox->submit();
}

// Shared by the send button and the field's "submitted" event. The text comes from messageToSend,
// which onField() keeps up to date, and not from the field.
void partyUiClass::send() {
  auto& h = socialHost();
  const auto uids = memberUids();
  // The id list counts the player too, so a message needs at least two ids to have a receiver.
  if (auto text = messageToSend.toSend(); text && uids.size() > 1) {
    auto avatar = h.profile->getcurrentavatar();
    h.data->partyMessage(json{{"msgType", "pm"},
                              {"msg", *text},
                              {"friendsUid", uids},
                              {"fromUserName", h.profile->getUserName().value_or("")},
                              {"friendAvatar", avatar ? json(*avatar) : json()},
                              {"leftOrJoined", false}});
    messageToSend.sent();
    if (auto hint = hint_.lock()) hint->setVisible(true);
  }
  if (textbox) textbox->setText("");
}

// Draws one chat line, either a new one or one replayed by loadMesages(). The first message also
// hides the invite button and its prompt, which share the screen with the chat.
void partyUiClass::createMessage(const json& message, bool live) {
  auto invite = fbInviteBtn.lock();
  if (invite && invite->isVisible()) {
    invite->setVisible(false);
    if (auto t = inviteText_.lock()) t->setVisible(false);
  }
  const auto& h = socialHost();
  const std::string me = ownUid();
  const auto uid = fields::text(message, "uid");
  const bool own = uid && *uid == me;
  if (own && textbox) {
    textbox->setText("");
    messageToSend.clear();
  }
  if (!conversation_) return;
  chat_bubbles::ChatLine line;
  line.msg = fields::text(message, "msg");
  line.own = own;
  // A missing flag is an empty optional, which is not equal to true, so the line counts as an
  // ordinary message.
  line.notice = fields::flag(message, "leftOrJoined") == true;
  line.sender = fields::text(message, "fromUserName");
  if (!line.sender || line.sender->empty()) line.sender = uid.value_or("");
  // The push carries no picture link: an own-picture avatar shows the default picture.
  json record = json::object();
  if (own) {
    if (auto a = h.profile->getcurrentavatar()) record["currentAvatar"] = *a;
  } else if (auto fa = fields::text(message, "fA")) {
    record["currentAvatar"] = *fa;
  }
  line.avatar = avatarOf(h, record, uid.value_or(""));
  conversation_->createMessage(line, live);
}

// Clears the drawn chat before replaying the party's messages, so calling it again doesn't double
// them.
void partyUiClass::loadMesages() {
  destroyChat();
  auto party = partyClass::getInstance();
  if (!party) return;
  // The loop runs over its own copy, so it doesn't depend on the party's list staying unchanged
  // while lines are drawn.
  const std::vector<json> copy = party->getChat();
  for (const json& m : copy)
    createMessage(m, false);
}

void partyUiClass::destroyChat() {
  if (conversation_) conversation_->destroyChat();
}

void partyUiClass::msgScrollViewPosition() {
  if (conversation_) conversation_->msgScrollViewPosition();
}

}  // namespace client
