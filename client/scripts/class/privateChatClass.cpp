/*
 * Runs a one-to-one chat panel and keeps one live panel at a time. create() builds it hidden in
 * the caller's group; positionOfGroup, show and transitionFromLeftToRight then park, reveal and
 * slide it in. Typed text goes through onField into messageToSend, and send() relays it, while
 * lines to draw come in through createMessage, which drops those of other chats. Closing runs
 * through transitionFromRightToLeft or destroy, both guarded by closing_, and ends in teardown,
 * which frees the live slot and tofriendClass. Display objects are held by references that can
 * expire, so they are locked before use.
 */
#include "scripts/class/privateChatClass.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>

#include "Globals.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/LifeRecord.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/class/socialParts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;
using namespace social_parts;

namespace {

// Registers the factory under kPath while static objects are being set up, before anything can ask
// for the module by its path.
const RegisterModule kModule(privateChatClassModule::kPath,
                             [] { return std::make_shared<privateChatClassModule>(); });

// The slot that owns the live panel. Being a function-local static, it is made on first use and
// does not depend on the order in which other statics are set up.
std::shared_ptr<privateChatClass>& liveOne() {
  static std::shared_ptr<privateChatClass> one;
  return one;
}

std::string playerId() {
  const auto& h = socialHost();
  return h.profile->getUserID().value_or("");
}

}  // namespace

std::shared_ptr<privateChatClass> privateChatClass::getInstace() {
  auto& one = liveOne();
  // The group can be removed together with its parent without teardown having run. Such a panel is
  // dropped here, and callers get null instead of a panel with no display.
  if (one && !one->_chatGroup.exists()) one.reset();
  return one;
}

// Returns null for a missing or removed group before it touches the flag or the live slot.
std::shared_ptr<privateChatClass> privateChatClass::create(const std::shared_ptr<ed::Group>& group,
                                                           const json& userdata,
                                                           std::weak_ptr<ChatOpener> opener) {
  if (!group || !group->exists()) return nullptr;
  tofriendClass = true;
  // The panel must already be owned by a shared pointer when build runs, because the handlers made
  // there take weak_from_this(). That is why the building is not done in the constructor.
  std::shared_ptr<privateChatClass> panel(new privateChatClass());
  panel->userdata = userdata;
  panel->opener_ = std::move(opener);
  panel->friendUid_ = fields::text(userdata, "uid").value_or("");
  liveOne() = panel;
  panel->build(*group);
  return panel;
}

privateChatClass::~privateChatClass() = default;

void privateChatClass::build(ed::Group& parent) {
  auto& h = socialHost();
  // Whose avatar is whose: the friend's from the record, the player's own from the profile.
  currentAvatar = avatarOf(h, userdata, friendUid_);
  // The player's own data is put into a record of its own so that the same avatarOf call serves
  // both sides. Fields the profile lacks are simply left out.
  json me = json::object();
  if (auto a = h.profile->getcurrentavatar()) me["currentAvatar"] = *a;
  if (auto u = h.profile->getProfileURL()) me["picture"] = *u;
  currentAvatarOfMe = avatarOf(h, me, playerId());

  auto g = ed::newGroup(parent);
  g->setName("privateChat");
  // Stays hidden until show() is called, so the panel is not seen before it has been moved to its
  // starting place.
  g->setVisible(false);
  _chatGroup = g;
  // Header and message box positions count from this value, so it has to be set before buildHeader
  // and buildMessageBox run.
  top_ = h.screens->adspaceBottom();
  auto bg = art(h, *g, "friends", "menubg", screenW() / 2, screenH() / 2, screenW(), screenH());
  swallow(*bg);
  buildHeader(*g);

  // The conversation: 1 / 1.7 of the screen tall, centred at two thirds of it.
  const double viewH = screenH() / 1.7;
  // On a screen 1920 tall the view is about 1129 high and centred at 1280, so it reaches from
  // about 715 to 1845.
  conversation_ = std::make_unique<chat_bubbles::ChatConversation>(
      h.art, h.sound, chat_bubbles::ChatVariant::privateChat(), *g, screenW() / 2,
      screenH() * 2 / 3, screenW(), viewH, 40, 10);
  buildMessageBox(*g);
}

// The handlers hold the panel weakly: a button must not keep a closed panel alive, and a late
// press finds nothing to act on.
void privateChatClass::buildHeader(ed::Group& g) {
  auto& h = socialHost();
  std::weak_ptr<privateChatClass> weak = weak_from_this();
  art(h, g, "chat", "topbar_privatechat", screenW() / 2, top_ + 163);
  close_ = button(h, g, "friends", "menucloseup", "menuclosedown", screenW() - 70, top_ + 60,
                  "CLOSE_BTN", [weak] {
                    socialHost().analytics->buttonPress("mainmenu_privatechat_close", nullptr);
                    auto self = weak.lock();
                    if (!self) return;
                    // The opener is held weakly as well and may be gone already; the chat then
                    // closes on its own.
                    if (auto opener = self->opener_.lock()) opener->closeWithChat();
                    self->destroy();
                  });
  back_ = button(h, g, "chat", "backup", "backdown", 70, top_ + 60, "ALL_BUTTON", [weak] {
    socialHost().analytics->buttonPress("mainmenu_privatechat_backBtn", nullptr);
    if (auto self = weak.lock()) self->transitionFromRightToLeft();
  });
  const double y = top_ + 200;
  avatarInFrame(h, g, "friends", "playerframe", currentAvatar, 130, y);
  art(h, g, "chat", "titlebase", 380, y + 45);
  label(h, g, h.unlocks->getTitleText(fields::text(userdata, "currentTitle")), 36, 380, y + 45,
        kWhite);
  label(h, g, fields::text(userdata, "nametoview").value_or(""), 50, 240, y - 35, kDark,
        ed::TextAlign::Left);
  art(h, g, "chat", "trophyprivatechat", 600, y + 45);
  label(h, g, std::to_string(fields::whole(userdata, "trophies").value_or(0)), 45, 640, y + 45,
        kDark, ed::TextAlign::Left);
  invite_ = button(h, g, "chat", "invitetogameup", "invitetogamedown", screenW() - 260, y,
                   "ALL_BUTTON", [weak] {
                     socialHost().analytics->buttonPress("mainmenu_privatechat_inviteBtn", nullptr);
                     if (auto self = weak.lock()) self->invite();
                   });
  // Lies hidden at the same spot as the invite button. invite() swaps the two once an invitation
  // has been sent.
  auto sent = art(h, g, "chat", "invitesent", screenW() - 260, y);
  sent->setVisible(false);
  inviteSent_ = sent;
  menuBtn_ = button(h, g, "chat", "friendsmenuup", "friendsmenudown", screenW() - 90, y,
                    "ALL_BUTTON", [weak] {
                      socialHost().analytics->buttonPress("mainmenu_privatechat_menuBtn", nullptr);
                      auto self = weak.lock();
                      if (!self) return;
                      // One button opens and closes the menu, with _btnPressed telling which is
                      // due.
                      if (self->_btnPressed)
                        self->closeMenu();
                      else
                        self->openMenu();
                    });
}

void privateChatClass::buildMessageBox(ed::Group& g) {
  auto& h = socialHost();
  std::weak_ptr<privateChatClass> weak = weak_from_this();
  auto box = ed::newGroup(g);
  box->setName("messageUiGroup");
  messageUiGroup = box;
  const double y = top_ + 420;
  auto base = art(h, *box, "chat", "messagebox", screenW() / 2 - 70, y);
  // The inner left edge of the box, 30 in from its border. Placeholder and typed text both start
  // here, so one takes the other's place exactly.
  const double left = screenW() / 2 - 70 - base->contentWidth() / 2 + 30;
  placeholder_ = label(h, *box, chat_text::kPlaceholder, 45, left, y, kGrey, ed::TextAlign::Left);
  ed::TextOptions o;
  o.parent = box;
  o.font = h.art->fontFile();
  o.fontSize = 45;
  o.color = kBlack;
  auto view = ed::newText(o);
  view->setFillColor(kBlack);
  view->setAnchorX(0);
  view->setPosition(left, y);
  view->setName("messageField");
  _textFiled = engine::input::TextField::create(view);
  _textFiled->setListener([weak](const engine::input::TextFieldEvent& e) {
    if (auto self = weak.lock()) self->onField(e);
  });
  // The empty field is too small to tap: the box gives it the focus.
  base->setHitTestable(true);
  base->addTapListener([weak](const engine::input::TapEvent&) {
    if (auto self = weak.lock()) {
      // A hidden field is not focused, so a tap on the box does nothing while a dialog or the menu
      // has the field put away.
      if (self->_textFiled && self->fieldVisible()) self->_textFiled->focus();
    }
    return true;
  });
  send_ = button(h, *box, "chat", "sendmessageup", "sendmessagedown", screenW() - 90, y,
                 "CHAT_SEND", [weak] {
                   auto self = weak.lock();
                   if (!self) return;
                   // The field is focused before send() empties it, so the user can go on typing
                   // the next message.
                   if (self->_textFiled) self->_textFiled->focus();
                   self->send();
                 });
}

// Also false once teardown has let go of the field.
bool privateChatClass::fieldVisible() const {
  auto v = _textFiled ? _textFiled->view() : nullptr;
  return v && v->isVisible();
}

void privateChatClass::onField(const engine::input::TextFieldEvent& e) {
  if (e.phase == "began") {
    addFocusAreas();
  } else if (e.phase == "editing") {
    // When edit returns a text, the field is set back to it; otherwise what was typed stands. The
    // placeholder follows the held text, not the field.
    if (auto undo = messageToSend.edit(e.text)) _textFiled->setText(*undo);
    if (auto ph = placeholder_.lock()) ph->setVisible(messageToSend.placeholderVisible());
  } else if (e.phase == "submitted") {
    send();
    socialHost().sound->playSound("CHAT_SEND");
  } else if (e.phase == "ended") {
    removeFocusAreas();
  }
}

void privateChatClass::submit() {
  if (_textFiled) _textFiled->submit();
}

void privateChatClass::addFocusAreas() {
  // Clears any earlier areas first, so a second "began" does not leave two sets behind.
  focus_.remove();
  auto g = _chatGroup.lock();
  if (!g) return;
  std::weak_ptr<privateChatClass> weak = weak_from_this();
  focus_.add(*g, [weak] {
    if (auto self = weak.lock()) {
      // Touching outside the box ends the typing. The areas are removed here directly and do not
      // wait for the field's "ended" event.
      if (self->_textFiled) self->_textFiled->blur();
      self->focus_.remove();
    }
  });
  // The message box stays on top of the areas.
  if (auto box = messageUiGroup.lock()) box->toFront();
}

void privateChatClass::removeFocusAreas() {
  focus_.remove();
}

void privateChatClass::send() {
  auto& h = socialHost();
  h.analytics->buttonPress("mainmenu_privatechat_sendBtn", nullptr);
  // With nothing to send, no message is relayed, but the field is still emptied below. No bubble
  // is drawn here either; that is left to createMessage.
  if (auto text = messageToSend.toSend()) {
    json relay = {{"msgType", "m"},
                  {"msg", *text},
                  {"friendUid", friendUid_},
                  {"fromUserName", json(h.profile->getUserName().value_or(""))},
                  {"uid", playerId()}};
    h.data->msgDifferentiator(relay, [](const json&) {});
    messageToSend.sent();
    if (auto ph = placeholder_.lock()) ph->setVisible(true);
  }
  if (_textFiled) _textFiled->setText("");
}

void privateChatClass::createMessage(const json& message, bool live) {
  const std::string me = playerId();
  const auto to = fields::text(message, "friendUid");
  // friendUid is the receiver. For player A chatting with B, a message to B is A's own and a
  // message to A is the friend's. A message without a receiver counts as own.
  const bool own = to != me;
  if (own) {
    if (_textFiled) _textFiled->setText("");
    messageToSend.clear();
  }
  const auto msg = fields::text(message, "msg");
  // Draws only lines that have a text and belong to this friend's chat; a message that does not
  // name its chat is dropped too.
  if (!msg || fields::text(message, "uidOfMsgToDisplay") != friendUid_ || !conversation_) return;
  chat_bubbles::ChatLine line;
  line.msg = *msg;
  line.own = own;
  line.avatar = own ? currentAvatarOfMe : currentAvatar;
  conversation_->createMessage(line, live);
}

void privateChatClass::loadMesages() {
  // Clears the view first, so loading again does not show the lines twice.
  destroyChat();
  auto& h = socialHost();
  const json table = h.profile->getMsgTable();
  // The table is keyed by the friend's uid. A friend without stored messages leaves the
  // conversation empty.
  const json* list = fields::field(table, friendUid_);
  if (!list || !list->is_array()) return;
  const json copy = *list;  // drawing never changes the store, but stay on a copy
  for (const json& m : copy)
    createMessage(m, false);
}

void privateChatClass::destroyChat() {
  if (conversation_) conversation_->destroyChat();
}

void privateChatClass::msgScrollViewPosition() {
  if (conversation_) conversation_->msgScrollViewPosition();
}

void privateChatClass::hideTextFeild() {
  if (!_textFiled) return;
  if (auto v = _textFiled->view()) v->setVisible(false);
  if (auto ph = placeholder_.lock()) ph->setVisible(false);
}

void privateChatClass::showTextFeild() {
  if (!_textFiled) return;
  if (auto v = _textFiled->view()) v->setVisible(true);
  // The placeholder returns only if both the held text and the field are empty; otherwise it would
  // be drawn over what the user had typed.
  if (auto ph = placeholder_.lock())
    ph->setVisible(messageToSend.placeholderVisible() && _textFiled->text().empty());
}

void privateChatClass::setTextFieldVisiblility(bool visible) {
  if (visible)
    showTextFeild();
  else
    hideTextFeild();
}

// An invitation needs at least one life and a party that is up. Without a life record nothing
// happens at all, and a count that is missing or below 1 leads to the out-of-lifes dialog.
void privateChatClass::invite() {
  auto& h = socialHost();
  auto life = fields::lifeRecord(h.profile->getprofiledata());
  if (!life) return;
  hideTextFeild();
  auto count = fields::number(*life, "count");
  if (count && *count >= 1) {
    if (h.screens->partyUp()) {
      h.screens->sendPartyInvite(json{{"f_uid", friendUid_}});
      if (auto b = invite_.lock()) b->setVisible(false);
      if (auto s = inviteSent_.lock()) s->setVisible(true);
    }
  } else {
    h.dialogs->createPopUp("outOfLifes", json::object());
  }
}

void privateChatClass::openMenu() {
  auto g = _chatGroup.lock();
  if (!g) return;
  auto& h = socialHost();
  // Typing ends and the field is put away before the menu is drawn; closeMenu brings the field
  // back.
  if (_textFiled) _textFiled->blur();
  hideTextFeild();
  _btnPressed = true;
  auto menu = ed::newGroup(*g);
  menu->setName("_menuBaseGroup");
  _menuBaseGroup = menu;
  std::weak_ptr<privateChatClass> weak = weak_from_this();
  // A transparent sheet over the whole screen, under the menu's buttons. A touch that ends on it
  // closes the menu, and it holds back touches and taps from what lies below.
  auto area = ed::newRect(*menu, screenW() / 2, screenH() / 2, screenW(), screenH());
  area->setFillColor(0, 0, 0, 0);
  area->setHitTestable(true);
  area->addTouchListener([weak](const engine::input::TouchEvent& e) {
    if (e.phase == "ended") {
      if (auto self = weak.lock()) self->closeMenu();
    }
    return true;
  });
  area->addTapListener([](const engine::input::TapEvent&) { return true; });
  const double y = top_ + 330;
  art(h, *menu, "chat", "friendmenubase", screenW() - 200, y);
  block_ = button(h, *menu, "chat", "blockup", "blockdown", screenW() - 200, y - 50, "ALL_BUTTON",
                  [weak] {
                    socialHost().analytics->buttonPress("mainmenu_privatechat_blockBtn", nullptr);
                    auto self = weak.lock();
                    if (!self) return;
                    // The order matters: closeMenu shows the text field again, so it must be
                    // hidden after that and before the dialog opens. The unfriend button does the
                    // same.
                    self->closeMenu();
                    self->hideTextFeild();
                    socialHost().dialogs->blockFriendPopUp(self->userdata);
                  });
  unfriend_ =
      button(h, *menu, "chat", "unfriendup", "unfrienddown", screenW() - 200, y + 50, "ALL_BUTTON",
             [weak] {
               socialHost().analytics->buttonPress("mainmenu_privatechat_unfriendBtn", nullptr);
               auto self = weak.lock();
               if (!self) return;
               self->closeMenu();
               self->hideTextFeild();
               socialHost().dialogs->unFriendPopUp(self->userdata);
             });
  // The menu button stays above the area to close the menu again.
  if (auto b = menuBtn_.lock()) b->toFront();
}

// Also called when a menu entry is chosen. It does no harm when no menu is open, as the group
// reference is then empty.
void privateChatClass::closeMenu() {
  if (_textFiled) _textFiled->blur();
  showTextFeild();
  _btnPressed = false;
  if (auto m = _menuBaseGroup.lock()) m->removeSelf();
}

// ---- Slides and teardown

void privateChatClass::positionOfGroup() {
  // One screen width to the left, just out of sight. transitionFromLeftToRight slides from here to
  // x 0, so this has to come first.
  if (auto g = _chatGroup.lock()) g->setPosition(-screenW(), 0);
}

void privateChatClass::show() {
  if (auto g = _chatGroup.lock()) g->setVisible(true);
}

void privateChatClass::transitionFromLeftToRight() {
  socialHost().screens->tofrontForFriend();
  auto g = _chatGroup.lock();
  if (!g) return;
  std::weak_ptr<privateChatClass> weak = weak_from_this();
  tr::Options o;
  o.time = kSlideMs;
  // If something else cancels the slide, the panel is taken down rather than left halfway. The
  // closing methods set closing_ before they cancel, so their own cancel does not end up here.
  o.onCancel = [weak](ed::DisplayObject&) {
    auto self = weak.lock();
    if (self && !self->closing_) self->teardown();
  };
  show_transition = tr::to(g, tr::Props{.x = 0}, o);
}

void privateChatClass::transitionFromRightToLeft() {
  // A second press on back during the slide is ignored.
  if (closing_) return;
  closing_ = true;
  // Once the live slot is emptied below, this may be the last owner, and the panel has to last
  // until the timer holds it.
  auto keep = shared_from_this();
  // Pushes from now on count as unread.
  if (liveOne().get() == this) liveOne().reset();
  if (_textFiled) _textFiled->blur();
  if (auto opener = opener_.lock()) opener->backFromChat();
  auto g = _chatGroup.lock();
  if (!g) return teardown();
  // Stops a slide-in that is still running, as both would move x.
  tr::cancel(show_transition);
  tr::Options o;
  o.time = kSlideMs;
  tr::to(g, tr::Props{.x = -screenW()}, o);
  // A timer, not the slide's end: the slide goes without a word when the friends screen's
  // group is removed first, and the panel must still end.
  // Held by the timer: once the singleton has ended nothing else keeps the panel.
  engine::Runtime::current().timers().performWithDelay(
      kSlideMs, [self = shared_from_this()](const engine::TimerEvent&) {
        // destroy() returns at once while closing_ is set, so it is cleared first. destroy() then
        // runs its own slide of 300 ms, so teardown comes about 600 ms after the press; if the
        // group has gone by then, it follows at once.
        self->closing_ = false;
        self->destroy();
      });
}

void privateChatClass::destroy() {
  if (closing_) return;
  // Has to be set before the cancel below, or onCancel would tear the panel down at once and there
  // would be no slide out.
  closing_ = true;
  auto keep = shared_from_this();
  tr::cancel(show_transition);
  auto g = _chatGroup.lock();
  if (!g) return teardown();
  tr::Options o;
  o.time = kSlideMs;
  tr::to(g, tr::Props{.y = g->y() + screenW()}, o);
  // The timer's own shared pointer keeps the panel alive until teardown, even if the live slot is
  // emptied or given to another panel meanwhile.
  engine::Runtime::current().timers().performWithDelay(
      kSlideMs, [self = shared_from_this()](const engine::TimerEvent&) { self->teardown(); });
}

void privateChatClass::removeMainGrp() {
  teardown();
}

void privateChatClass::teardown() {
  // Emptying the live slot below could otherwise destroy the panel in the middle of this method.
  auto keep = shared_from_this();
  removeFocusAreas();
  // The steps check what is still there, so a second teardown, such as removeMainGrp followed by
  // the timer, finds nothing left to remove.
  if (_textFiled) {
    _textFiled->blur();
    _textFiled.reset();
  }
  if (auto box = messageUiGroup.lock()) box->removeSelf();
  destroyChat();
  if (auto g = _chatGroup.lock()) g->removeSelf();
  // The slot is emptied only if it still holds this panel, so one that ends late does not throw
  // out its successor.
  if (liveOne().get() == this) liveOne().reset();
  // A panel opened meanwhile keeps the flag.
  if (!liveOne()) tofriendClass = false;
}

// Hands the base a lookup instead of a panel, because the live panel changes from chat to chat and
// may be null.
privateChatClassModule::privateChatClassModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return privateChatClass::getInstace(); }) {}

}  // namespace client
