/*
 * Builds a scrollable list of friends, each row with an invite button, and keeps one popup as the
 * live one. The static pointer behind liveOne is set by create, read by getInstace and cleared by
 * destroy; the touch handlers refer to the popup or its rows group weakly. build lays out the
 * dimmer, base, close button and list, then calls drawRow for each stored friend that has a uid.
 * drawRow records its display objects in friendsDetails_ under the friend's list index, and invite
 * uses that index to find the uid to send and the button to swap for a tick.
 */
#include "scripts/class/addFriendToPartypopup.hpp"

#include <algorithm>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>

#include "libs/others/JsonFields.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/class/socialParts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace social_parts;

namespace {

const RegisterModule kModule(addFriendToPartypopupModule::kPath,
                             [] { return std::make_shared<addFriendToPartypopupModule>(); });

// Holds a strong reference, so the popup stays alive although its own buttons capture it weakly
// and the caller may drop the returned pointer.
std::shared_ptr<addFriendToPartypopup>& liveOne() {
  static std::shared_ptr<addFriendToPartypopup> one;
  return one;
}

// Their ratio gives the base's height from the screen width: on a screen 1080 wide it is 1571 *
// 1080 / 1074, about 1580.
constexpr double kBaseW = 1074, kBaseH = 1571;

}  // namespace

// The group can go without destroy being called, for instance along with its parent, so a popup
// whose group no longer exists is dropped here and null is returned.
std::shared_ptr<addFriendToPartypopup> addFriendToPartypopup::getInstace() {
  auto& one = liveOne();
  if (one && !one->_group.exists()) one.reset();
  return one;
}

std::shared_ptr<addFriendToPartypopup> addFriendToPartypopup::create(
    const std::shared_ptr<ed::Group>& group, std::function<void()> onClosed) {
  // The constructor is private, which rules out make_shared. The shared pointer must exist before
  // build runs, because build and drawRow call weak_from_this.
  std::shared_ptr<addFriendToPartypopup> popup(new addFriendToPartypopup());
  popup->onClosed_ = std::move(onClosed);
  popup->build(group && group->exists() ? group : nullptr);
  liveOne() = popup;
  return popup;
}

addFriendToPartypopup::~addFriendToPartypopup() = default;

void addFriendToPartypopup::build(const std::shared_ptr<ed::Group>& parent) {
  const auto& h = socialHost();
  auto g = parent ? ed::newGroup(*parent) : ed::newGroup();
  g->setName("addFriendToPartypopup");
  _group = g;
  // The dimmer and the base take every touch: nothing below can be reached.
  auto dim = ed::newRect(*g, screenW() / 2, screenH() / 2, screenW(), screenH());
  dim->setFillColor(0, 0, 0, 0.4);
  swallow(*dim);
  const double cx = screenW() / 2, cy = screenH() / 2;
  auto base =
      art(h, *g, "party", "freindspopupbase", cx, cy, screenW(), kBaseH * screenW() / kBaseW);
  swallow(*base);
  const double baseW = base->contentWidth(), baseH = base->contentHeight();
  // A strong capture would form a cycle: popup code reachable from its own button, and the button
  // from the popup's group.
  std::weak_ptr<addFriendToPartypopup> weak = weak_from_this();
  close_ = button(h, *g, "friends", "menucloseup", "menuclosedown", cx + baseW / 2 - 80,
                  cy - baseH / 2 + 80, "CLOSE_BTN", [weak] {
                    socialHost().analytics->buttonPress("mainmenu_Party_addFriends_closeButton",
                                                        nullptr);
                    if (auto self = weak.lock()) self->destroy();
                  });

  // The list: 1 / 1.03 of the base's width, 8.8 rows tall, scrolled by dragging.
  const double viewW = baseW / 1.03, viewH = kViewRows * kRowH;
  auto view = ed::newContainer(*g, viewW, viewH);
  view->setPosition(cx, cy + 40);
  view->setName("friendsList");
  view->setHitTestable(true);
  auto content = ed::newGroup(*view);
  content->setName("rows");
  content_ = content;
  // Children are placed from the container's centre, so this shift puts the rows' origin at the
  // view's top left corner.
  content->setPosition(-viewW / 2, -viewH / 2);

  const json store = h.profile->getfriends();
  const json* list = fields::field(store, "friends");
  double y = kTopMargin + kRowH / 2;
  if (list && list->is_array()) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& record = (*list)[i];
      auto uid = fields::text(record, "uid");
      // A skipped record leaves no gap, since y moves on only after a drawn row. Its index is
      // still used up, so the keys in friendsDetails_ can have holes.
      if (!uid || uid->empty()) continue;
      drawRow(*content, i, record, y);
      y += kRowH * kRowStep;
    }
  }
  // After the loop y is the centre of the row that would come next. With 10 rows it is 166.5 + 10
  // * 168.3 = 1849.5, so the content is 1849.5 - 76.5 + 30 = 1803 tall.
  const double contentH = y - kRowH / 2 + kBottomMargin;
  // Finger y and content y at the start of the drag, shared so they last from one touch event to
  // the next.
  auto drag = std::make_shared<std::pair<double, double>>(0, 0);
  std::weak_ptr<ed::Group> weakContent = content;
  view->addTouchListener([weakContent, drag, viewH, contentH](const engine::input::TouchEvent& e) {
    auto c = weakContent.lock();
    if (!c) return false;
    if (e.phase == "began") {
      *drag = {e.y, c->y()};
      // Focus keeps the drag's later events coming here even when the finger leaves the list.
      engine::input::current().setFocus(e.target, e.id);
    } else if (e.phase == "moved") {
      // The view is 1346.4 tall, so top is -673.2; content of 1803 can go down to 673.2 - 1803 =
      // -1129.8. For a list shorter than the view, min makes both limits equal, so it can't scroll
      // and clamp never gets a low above its high.
      const double top = -viewH / 2, lowest = std::min(top, viewH / 2 - contentH);
      c->setY(std::clamp(drag->second + (e.y - drag->first), lowest, top));
    } else {
      engine::input::current().setFocus(nullptr, e.id);
    }
    return true;
  });
}

void addFriendToPartypopup::drawRow(ed::Group& content, std::size_t key, const json& record,
                                    double y) {
  const auto& h = socialHost();
  Row row;
  row.uid = fields::text(record, "uid").value_or("");
  auto g = ed::newGroup(content);
  g->setName("row");
  row.group = g;
  const double rowW = screenW() / 1.03;
  art(h, *g, "friends", "playernamebase", rowW / 2, y, rowW, kRowH);

  // The avatar in its frame: the sign-in picture at 0.9 of the frame, an avatar image at 0.88.
  const double frameX = 100;
  auto frame = art(h, *g, "friends", "playerframe", frameX, y);
  const auto avatar = fields::text(record, "currentAvatar");
  // Either the sign-in picture is requested through fetchPicture or an avatar image is drawn
  // directly; if that image can't be had, the frame stays empty.
  if (h.unlocks->amIChooseedMyPicAsAvatar(avatar)) {
    fetchProfilePic::Request r;
    r.width = frame->contentWidth() * 0.9;
    r.height = frame->contentHeight() * 0.9;
    r.x = frameX;
    r.y = y;
    r.group = g;
    r.name = row.uid;
    if (auto pic = fields::text(record, "picture"); pic && !pic->empty()) r.url = pic;
    h.art->fetchPicture(std::move(r));
  } else if (auto pic = h.art->image(*g, "avathar", h.unlocks->getAvatarFrame(avatar))) {
    pic->setSize(frame->contentWidth() * 0.88, frame->contentHeight() * 0.88);
    pic->setPosition(frameX, y);
    pic->setName("avatar");
  }

  // The title above the name; the name in a box half the row wide.
  const double textX = 200;
  row.title = label(h, *g, h.unlocks->getTitleText(fields::text(record, "currentTitle")), 40, textX,
                    y - 40, kWhite, ed::TextAlign::Left);
  // A friend with a missing or empty nametoview is listed by uid, so the row is never nameless.
  auto name = fields::text(record, "nametoview");
  row.name = label(h, *g, name && !name->empty() ? *name : row.uid, 60, textX, y + 15, kBlack,
                   ed::TextAlign::Left, rowW / 2);
  if (auto n = row.name.lock()) n->setName("friendName");

  // The trophies with their count below the icon.
  const double trophyX = rowW * 0.68;
  art(h, *g, "friends", "trophyfriends", trophyX, y - 20);
  row.trophies = label(h, *g, std::to_string(fields::whole(record, "trophies").value_or(0)), 40,
                       trophyX, y + 40, kBlack);

  std::weak_ptr<addFriendToPartypopup> weak = weak_from_this();
  const double inviteX = rowW - 160;
  auto invite =
      button(h, *g, "friends", "inviteup", "invitedown", inviteX, y, "ALL_BUTTON", [weak, key] {
        if (auto self = weak.lock()) self->invite(key);
      });
  invite->setName("invite");
  row.invite = invite;
  // The tick shares the button's position and starts hidden; invite shows one and hides the other.
  auto tick = art(h, *g, "friends", "tick", inviteX, y);
  tick->setName("invite_sent");
  tick->setVisible(false);
  row.invite_sent = tick;
  friendsDetails_[key] = row;
}

// With no live party nothing is sent and the button stays up, so the player can tap again. The
// button press is reported in either case.
void addFriendToPartypopup::invite(std::size_t key) {
  auto it = friendsDetails_.find(key);
  if (it != friendsDetails_.end()) {
    if (auto party = client::partyClass::getInstance()) {
      party->sendPartyInvite(json{{"f_uid", it->second.uid}});
      if (auto t = it->second.invite_sent.lock()) t->setVisible(true);
      if (auto b = it->second.invite.lock()) b->setVisible(false);
    }
  }
  socialHost().analytics->buttonPress("mainmenu_Party_addFriends_inviteButton", nullptr);
}

void addFriendToPartypopup::destroy() {
  // Resetting the live pointer below may release the last other reference, so this one keeps the
  // object alive until the method returns.
  auto keep = shared_from_this();
  if (onClosed_) onClosed_();
  if (auto g = _group.lock()) g->removeSelf();
  // By now another popup may be the live one, for example one opened from onClosed_, and it must
  // not be cleared.
  if (liveOne().get() == this) liveOne().reset();
}

addFriendToPartypopupModule::addFriendToPartypopupModule()
    : ScreenModule(
          []() -> std::shared_ptr<Module> { return addFriendToPartypopup::getInstace(); }) {}

}  // namespace client
