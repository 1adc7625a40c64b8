/*
 * Runs the friends panel: friend and request rows, a search field, a strip of suggested players
 * and the slide to a private chat. create makes the single live screen and build lays it out
 * hidden; the search field is added once the panel has slid up. friends_list delays and merges
 * calls to rebuildList, which turns the profile's stored lists into rows, and the accept and
 * decline replies change that store and then ask for a new list. Late callbacks hold weak
 * references and check that their screen is still the live one. destroy slides the panel down
 * before clearAll ends it.
 */
#include "scripts/class/friendsClass.hpp"

#include <algorithm>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <engine/transition/Transition.hpp>

#include "Globals.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/LifeRecord.hpp"
#include "libs/others/Note.hpp"
#include "scripts/class/popupText.hpp"
#include "scripts/class/privateChatClass.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/class/socialParts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;
using namespace social_parts;

namespace {

const RegisterModule kModule(friendsClassModule::kPath,
                             [] { return std::make_shared<friendsClassModule>(); });

// Holds the strong reference that keeps the screen alive between calls. Callbacks hold weak ones,
// so resetting this slot is what lets the screen go.
std::shared_ptr<friendsClass>& liveOne() {
  static std::shared_ptr<friendsClass> one;
  return one;
}

const Note note{"friendsClass"};

engine::Timers& timers() {
  return engine::Runtime::current().timers();
}

std::optional<std::string> uidOf(const json& record) {
  return fields::text(record, "uid");
}

// A missing key or a value of another type reads as an empty list, so callers can loop over the
// result without checks. The result is a copy; changes to it must be written back to the profile.
json listIn(const json& store, const char* key) {
  const json* l = fields::field(store, key);
  return l && l->is_array() ? *l : json::array();
}

// The store's pending requests but the one from uid.
json pendingWithout(const json& store, const std::optional<std::string>& uid) {
  json pending = json::array();
  for (const json& p : listIn(store, "pending")) {
    // Compares optionals: with a uid given, a record that has none differs from it and is kept.
    if (uidOf(p) != uid) pending.push_back(p);
  }
  return pending;
}

// Changes the bytes a to z and leaves all others alone, so UTF-8 text stays valid but accented
// letters still match by case: "Zoë" becomes "ZOë".
std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Blanks at the end are kept. A string of nothing but blanks gives an empty one, since substr
// accepts an index equal to the size.
std::string trimStartBlanks(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                          s[i] == '\v' || s[i] == '\f'))
    ++i;
  return s.substr(i);
}

}  // namespace

// ---- Entries

json friendsClass::buildEntries(const json& store, const json& recent,
                                const std::optional<std::string>& searchText) {
  const json friends = listIn(store, "friends");
  // Friends are ordered with the recently contacted first and the rest in store order: friends A,
  // B, C with recent ids C, A give C, A, B. Recent ids that belong to no friend are passed over.
  std::vector<json> ordered;
  std::vector<bool> taken(friends.size(), false);
  if (recent.is_array()) {
    for (const json& id : recent) {
      for (std::size_t i = 0; i < friends.size(); ++i) {
        // The taken flag keeps a friend from being listed twice when recent repeats an id.
        // Wrapping the uid in json lets it be compared with an id of any type; a number is simply
        // unequal to a string.
        if (!taken[i] && uidOf(friends[i]) && json(*uidOf(friends[i])) == id) {
          taken[i] = true;
          ordered.push_back(friends[i]);
          break;
        }
      }
    }
  }
  for (std::size_t i = 0; i < friends.size(); ++i) {
    if (!taken[i]) ordered.push_back(friends[i]);
  }
  // Works on a copy, so the stored record does not gain the flag. A record that is not an object
  // is replaced by an empty one, because setting a key on an array or a string would throw.
  // drawRow reads friend_req to choose the kind of row.
  auto mark = [](json record, bool request) {
    if (!record.is_object()) record = json::object();
    record["friend_req"] = request;
    return record;
  };
  // Requests come before friends, so they stand at the top of the list.
  json all = json::array();
  for (const json& p : listIn(store, "pending"))
    all.push_back(mark(p, true));
  json withFriends = all;
  for (const json& f : ordered)
    withFriends.push_back(mark(f, false));
  if (!searchText) return withFriends;
  // Typing " an" gives "AN", which finds both "Anna" and "Dan". If only blanks were typed, the
  // wanted text is empty and matches every friend.
  const std::string wanted = upperAscii(trimStartBlanks(*searchText));
  json matched = json::array();
  // The search covers friends in store order and leaves out pending requests.
  for (const json& f : friends) {
    const std::string name = upperAscii(fields::text(f, "nametoview").value_or(""));
    if (name.find(wanted) != std::string::npos) matched.push_back(mark(f, false));
  }
  // A search without a hit shows the full list again instead of an empty one.
  return matched.empty() ? withFriends : matched;
}

// Leaves out players who are already friends, so the strip does not offer to add them, and records
// without a uid, which could not be asked. The order of the rest is kept.
json friendsClass::stripEntries(const json& entries, const json& store) {
  json out = json::array();
  if (!entries.is_array()) return out;
  const json friends = listIn(store, "friends");
  for (const json& e : entries) {
    auto uid = uidOf(e);
    if (!uid) continue;
    bool isFriend =
        std::any_of(friends.begin(), friends.end(), [&](const json& f) { return uidOf(f) == uid; });
    if (!isFriend) out.push_back(e);
  }
  return out;
}

// ---- Life

std::shared_ptr<friendsClass> friendsClass::getInstace() {
  auto& one = liveOne();
  // A screen whose runtime or group went away without a teardown is gone too.
  if (one && !one->_group.exists() && !one->closing_) one.reset();
  return one;
}

std::shared_ptr<friendsClass> friendsClass::create(const PanelGroup& group) {
  // A screen that is still sliding down counts as live, so a new one is refused until clearAll has
  // run.
  if (getInstace()) return nullptr;
  if (!group || !group->exists()) {
    note("no group to build in");
    return nullptr;
  }
  toMainmenu = true;
  std::shared_ptr<friendsClass> screen(new friendsClass());
  liveOne() = screen;
  // Building is separate from construction because build calls weak_from_this, which needs a
  // shared_ptr that already owns the object.
  screen->build(group);
  return screen;
}

friendsClass::~friendsClass() = default;

// The delays are tied to the panel's group by passing this as their owner; it is empty once the
// group has gone.
std::weak_ptr<const engine::Lifetime> friendsClass::owner() const {
  return _group.lock();
}

// A user counts as logged in when the id starts with 'P'; a missing id reads as empty and so as
// logged out.
bool friendsClass::loggedIn() const {
  const auto& h = socialHost();
  std::string uid = h.profile->getUserID().value_or("");
  return !uid.empty() && uid[0] == 'P';
}

// Looks among the requests first, then the friends, and gives null for an unknown uid. The pointer
// leads into a map that rebuildList clears, so it must not be kept past the current call.
const friendsClass::Row* friendsClass::row(const std::string& uid) const {
  auto it = requestRows_.find(uid);
  if (it != requestRows_.end()) return &it->second;
  it = friendsDetails.find(uid);
  return it == friendsDetails.end() ? nullptr : &it->second;
}

void friendsClass::build(const PanelGroup& parent) {
  const auto& h = socialHost();
  auto g = ed::newGroup(*parent);
  g->setName("friendsScreen");
  // Stays hidden until show().
  g->setVisible(false);
  _group = g;
  // Two nested groups let two movements stay apart: the outer one carries the whole panel up and
  // down, while friend_group moves sideways to make room for the chat, which is built in the outer
  // group.
  auto fg = ed::newGroup(*g);
  fg->setName("friend_group");
  friend_group = fg;
  // Set before anything is placed, since the top bar, the strip and the invite bar all measure
  // from it.
  top_ = h.screens->adspaceBottom();

  auto bg = art(h, *fg, "friends", "menubg", screenW() / 2, screenH() / 2, screenW(), screenH());
  swallow(*bg);
  buildTopBar(*fg);

  // The invite bar.
  const double inviteY = top_ + 560;
  auto inviteBase = art(h, *fg, "friends", "playernamebase", screenW() / 2, inviteY);
  auto inviteText = label(h, *fg, "Invite to Play with your Friends", 45, 40, inviteY, kDark,
                          ed::TextAlign::Left);
  std::weak_ptr<friendsClass> weak = weak_from_this();
  auto inviteBtn =
      button(h, *fg, "friends", "invitefriendsup", "invitefriendsdown", screenW() - 170, inviteY,
             "", [] { socialHost().screens->inviteFriends(); });

  // The list view: vertical scrolling only.
  listTop_ = inviteY + rowH_ / 2 + 20;
  // The view is one row taller when getRemoveAdd() is true: a row height of 100 gives 820 instead
  // of 720.
  const double viewH = rowH_ * (h.profile->getRemoveAdd() ? 8.2 : 7.2);
  auto view = ed::newContainer(*fg, screenW(), viewH);
  view->setPosition(screenW() / 2, listTop_ + viewH / 2);
  view->setName("friendsList");
  view->setHitTestable(true);
  listView_ = view;
  // Holds the finger's y and the content's y at the start of a drag. It is shared so that the
  // state lasts from one event to the next, which a plain captured copy in a const lambda could
  // not do.
  auto drag = std::make_shared<std::pair<double, double>>(0, 0);
  view->addTouchListener([weak, drag, viewH](const engine::input::TouchEvent& e) {
    auto self = weak.lock();
    // Looked up at each event because every rebuild replaces the content group.
    auto content = self ? self->listContent_.lock() : nullptr;
    if (!content) return false;
    if (e.phase == "began") {
      *drag = {e.y, content->y()};
      engine::input::current().setFocus(e.target, e.id);
    } else if (e.phase == "moved") {
      // std::clamp needs its lower bound at or below the upper one, and std::min ensures that. In
      // a view 1000 high, content of 300 gives min(-500, -300) = -500 for both bounds, so a list
      // that short does not move.
      const double minY = std::min(-viewH / 2, viewH / 2 - content->height() - viewH / 2);
      content->setY(std::clamp(drag->second + (e.y - drag->first), minY, -viewH / 2));
    } else {
      engine::input::current().setFocus(nullptr, e.id);
    }
    return true;
  });

  // Decided once, while building. loginPerks places itself by listTop_, so it has to come after
  // that is set.
  if (!loggedIn()) {
    inviteBase->setVisible(false);
    inviteText->setVisible(false);
    inviteBtn->setVisible(false);
    loginPerks();
  }
}

void friendsClass::buildTopBar(ed::Group& g) {
  const auto& h = socialHost();
  std::weak_ptr<friendsClass> weak = weak_from_this();
  art(h, g, "friends", "topbar_friends", screenW() / 2, top_ + 200);
  button(h, g, "friends", "menucloseup", "menuclosedown", screenW() - 70, top_ + 60, "CLOSE_BTN",
         [weak] {
           socialHost().analytics->buttonPress("mainmenuScene_friends_closeButton", nullptr);
           if (auto self = weak.lock()) self->destroy();
         });

  // The search tab, its placeholder and clear button.
  const double tabX = screenW() / 2 - 60, tabY = top_ + 140;
  auto tab = art(h, g, "friends", "searchtab", tabX, tabY);
  tab->setName("searchtab");
  tab->setHitTestable(true);
  tab->addTouchListener([weak](const engine::input::TouchEvent& e) {
    if (e.phase != "began") return true;
    auto self = weak.lock();
    if (!self) return true;
    // A logged-out user is sent to the login instead of the field. Before the panel has finished
    // sliding up there is no textbox, and the touch is swallowed without effect.
    if (!self->loggedIn()) {
      socialHost().screens->openLogin(kLoginMsg, "endGameCalss");
    } else if (self->textbox) {
      if (auto v = self->textbox->view()) v->setVisible(true);
      self->textbox->focus();
    }
    return true;
  });
  placeholder_ = label(h, g, kPlaceholder, 50, tabX - tab->contentWidth() / 2 + 40, tabY, kGrey,
                       ed::TextAlign::Left);
  _close_search = button(h, g, "friends", "closesearchup", "closesearchdown",
                         tabX + tab->contentWidth() / 2 - 55, tabY, "CLOSE_BTN", [weak] {
                           if (auto self = weak.lock()) self->clearSearch();
                         });

  // The strip beside its title, 1.35 card widths wide.
  double cardW = 163;
  stripY_ = top_ + 330;
  label(h, g, kStripTitle, 40, cardW * 1.35 / 2, stripY_, kDark, ed::TextAlign::Center,
        cardW * 1.35);
  // The strip takes what the title leaves: the title is 163 * 1.35 = 220.05 wide, so on a screen
  // 1080 wide the strip gets 859.95.
  stripLeft_ = cardW * 1.35;
  stripWidth_ = screenW() - stripLeft_;
}

void friendsClass::loginPerks() {
  const auto& h = socialHost();
  auto fg = friend_group.lock();
  if (!fg) return;
  auto panel = ed::newGroup(*fg);
  panel->setName("loginPerks");
  const double y0 = listTop_ + 80;
  double y = y0;
  for (const auto& [icon, text] : kLoginPerks) {
    art(h, *panel, "login", icon, 150, y);
    label(h, *panel, text, 50, 240, y, ed::Color{0, 0, 0, 0.5}, ed::TextAlign::Left);
    y += 140;
  }
  // y already stands one step past the last perk, so with three perks the button lies 3 * 140 + 60
  // = 480 below the first one.
  button(h, *panel, "login", "loginup", "logindown", screenW() / 2, y + 60, "ALL_BUTTON",
         [] { socialHost().screens->openLogin(kLoginMsg, "endGameCalss"); });
}

void friendsClass::positionOfGroup() {
  panel_slide::placeBelow(_group.lock());
}

void friendsClass::show() {
  if (auto g = _group.lock()) g->setVisible(true);
}

void friendsClass::transitionFromBottomtoTop() {
  socialHost().screens->tofrontForFriend();
  auto g = _group.lock();
  if (!g) return;
  std::weak_ptr<friendsClass> weak = weak_from_this();
  // The field is made when the slide has ended, and then only if this screen is still live and not
  // being closed in the meantime.
  panel_slide::up(g, [weak](ed::DisplayObject&) {
    auto self = weak.lock();
    if (self && liveOne() == self && !self->closing_) self->createSearchField();
  });
}

void friendsClass::createSearchField() {
  // Keeps a second slide up from making a second field.
  if (textbox) return;
  auto fg = friend_group.lock();
  if (!fg) return;
  // The same position as the tab in buildTopBar; move both together or the typed text leaves its
  // tab.
  const double tabX = screenW() / 2 - 60, tabY = top_ + 140;
  ed::TextOptions o;
  o.parent = fg;
  o.font = socialHost().art->fontFile();
  o.fontSize = 50;
  o.color = kBlack;
  auto view = ed::newText(o);
  view->setFillColor(kBlack);
  view->setAnchorX(0);
  view->setPosition(tabX - 821.0 * 0.75 / 2 - 40, tabY);
  view->setName("searchField");
  view->setVisible(false);
  textbox = engine::input::TextField::create(view);
  std::weak_ptr<friendsClass> weak = weak_from_this();
  textbox->setListener([weak](const engine::input::TextFieldEvent& e) {
    if (auto self = weak.lock()) self->onSearchField(e);
  });
}

// Does nothing before the field exists, so destroy and invite may call it at any time.
void friendsClass::hideSearchField() {
  if (!textbox) return;
  if (auto v = textbox->view()) v->setVisible(false);
  textbox->blur();
}

void friendsClass::onSearchField(const engine::input::TextFieldEvent& e) {
  auto ph = placeholder_.lock();
  if (e.phase == "began") {
    if (ph) ph->setVisible(false);
    return;
  }
  if (e.phase == "editing") {
    // The placeholder returns as soon as the text has been emptied.
    if (ph) ph->setVisible(e.text.empty());
    // The length is in bytes, not characters. Text at or over the limit is ignored, and the list
    // stays as the last accepted text left it.
    if (!loggedIn() || e.text.size() >= kSearchTooLong) return;
    searchText_ = e.text;
    // Each edit restarts the wait, so typing "a", "an", "ann" quickly filters the list once, for
    // "ann".
    timers().cancel(searchTimer_);
    std::weak_ptr<friendsClass> weak = weak_from_this();
    const std::string text = searchText_;
    searchTimer_ = timers().performWithDelay(
        kSearchWaitMs,
        [weak, text](const engine::TimerEvent&) {
          if (auto self = weak.lock()) self->friends_list(json{{"searchText", text}});
        },
        1, owner());
    // Longer text is also looked up on the server. Its results go to the strip, while the timer
    // above filters the player's own friends in the list.
    if (searchText_.size() > kServerSearch) {
      replaceSpinner(_text_X, _text_Y, _group.lock(), false);
      socialHost().data->searchFriends(json{{"searchText", text}}, [weak](const json& reply) {
        auto self = weak.lock();
        // The reply may come after the screen was closed or another one opened; it is then
        // dropped.
        if (!self || liveOne() != self) return;
        json entries = json::array();
        if (reply.is_array()) {
          for (const json& p : reply) {
            // The server's nametoview is stored as name, the key search_result reads. Absent
            // fields are left out here, and search_result skips the incomplete entry.
            json entry = json::object();
            if (auto u = fields::field(p, "uid")) entry["uid"] = *u;
            if (auto n = fields::field(p, "nametoview")) entry["name"] = *n;
            if (auto a = fields::field(p, "currentAvatar")) entry["currentAvatar"] = *a;
            entries.push_back(entry);
          }
        } else {
          note("a search reply that is not a list");
        }
        // Reached with an empty list after a malformed reply too, so the spinner still ends and
        // the strip shows its notice.
        self->removeSpinner();
        self->search_result(entries);
      });
    }
    return;
  }
  if (e.phase == "ended" || e.phase == "submitted") {
    if (e.text.size() >= kSearchTooLong) return;
    // Finishing the input filters the list without the typing delay and sends no server search.
    searchText_ = e.text;
    friends_list(json{{"searchText", searchText_}});
  }
}

void friendsClass::clearSearch() {
  socialHost().analytics->buttonPress("mainmenuScene_friends_closesearch", nullptr);
  if (textbox) {
    textbox->setText("");
    textbox->blur();
  }
  if (auto ph = placeholder_.lock()) ph->setVisible(true);
  // Without options the list comes back unfiltered, and the suggestions take the place of any
  // search results in the strip.
  friends_list();
  getSuggestedFriends();
}

void friendsClass::setClearEnabled(bool enabled) {
  if (auto b = _close_search.lock()) setEnabled(*b, enabled);
}

// ---- Busy indicator

void friendsClass::replaceSpinner(double x, double y, const std::shared_ptr<ed::Group>& group,
                                  bool nomask) {
  // Removes the earlier indicator first, so the screen holds at most one and _spinnerObj refers to
  // the one in view.
  removeSpinner();
  _spinnerObj = socialHost().spinner->newSpinner({.x = x, .y = y, .nomask = nomask}, group);
}

void friendsClass::removeSpinner() {
  if (!_spinnerObj) return;
  // _spinnerObj is the function that takes the indicator away. It is moved out and the member
  // cleared before the call, so a nested removeSpinner finds nothing left to do.
  auto remove = std::move(_spinnerObj);
  _spinnerObj = nullptr;
  remove();
}

// ---- The list

void friendsClass::friends_list(const json& options) {
  // Calls that come close together end in one rebuild, and the last options win: a search followed
  // at once by a call without options shows the full list.
  timers().cancel(friendsListTimer);
  std::weak_ptr<friendsClass> weak = weak_from_this();
  friendsListTimer = timers().performWithDelay(
      kRebuildMs,
      [weak, options](const engine::TimerEvent&) {
        auto self = weak.lock();
        if (self && liveOne() == self && !self->closing_) self->rebuildList(options);
      },
      1, owner());
}

void friendsClass::rebuildList(const json& options) {
  auto view = listView_.lock();
  if (!view) return;
  ++rebuilds_;
  const auto& h = socialHost();
  const json store = h.profile->getfriends();
  const json recent = h.profile->getRecentFriendList();
  const json entries = buildEntries(store, recent, fields::text(options, "searchText"));

  // The rows go with their old group, so the maps that refer to them are emptied as well before
  // new rows are drawn.
  if (auto old = listContent_.lock()) old->removeSelf();
  friendsDetails.clear();
  requestRows_.clear();
  rowOrder_.clear();
  auto content = ed::newGroup(*view);
  // The container's origin is its centre, so half its size is taken off to start at the top left:
  // a view of 1080 by 1440 puts the content at -540, -720. This also returns the list to its top
  // after each rebuild.
  content->setPosition(-view->width() / 2, -view->height() / 2);
  listContent_ = content;
  // Rows are placed by their centres, with a gap of a twentieth of a row: a height of 200 gives
  // 100, 310, 520.
  double y = rowH_ / 2;
  for (const json& e : entries) {
    drawRow(*content, e, y);
    y += rowH_ + rowH_ / 20;
  }
  // Kept so that openChat can refresh the badges without building the list again.
  lastEntries_ = entries;
  // Must follow the drawing, because refreshBadge looks the rows up in friendsDetails.
  chatCountFunc(entries);
  h.screens->friendsCount();
}

void friendsClass::drawRow(ed::Group& content, const json& entry, double y) {
  const auto& h = socialHost();
  auto uid = uidOf(entry);
  if (!uid) {
    note("a list entry without a uid; skipped");
    return;
  }
  // value() throws on anything but an object; the mark step in buildEntries ensures that each
  // entry is one.
  const bool request = entry.value("friend_req", false);
  std::weak_ptr<friendsClass> weak = weak_from_this();
  Row r;
  r.record = entry;
  auto g = ed::newGroup(content);
  g->setPosition(screenW() / 2, y);
  g->setName("row:" + *uid);
  r.group = g;
  auto base = art(h, *g, "friends", request ? "friendrequestbase" : "base", 0, 0);
  r.base = base;
  if (!request) {
    base->setHitTestable(true);
    // The listener outlives the list that entry refers into, so it takes its own copy of the
    // record.
    const json record = entry;
    base->addTapListener([weak, record](const engine::input::TapEvent&) {
      if (auto self = weak.lock()) self->openChat(record);
      return true;
    });
  }
  // The row's group sits at the middle of the screen, so its left edge is at minus half the width:
  // at 1080 that is -540, and the avatar lands at -430.
  const double left = -screenW() / 2;
  avatarInFrame(h, *g, "friends", "playerframe", avatarOf(h, entry, *uid), left + 110, 0);
  // A friend without a name is shown by uid, so the row can still be told apart.
  auto name = fields::text(entry, "nametoview").value_or(*uid);
  r.name = label(h, *g, name, 50, left + 220, -25, kDark, ed::TextAlign::Left);
  label(h, *g,
        request ? std::string(kRequestText)
                : h.unlocks->getTitleText(fields::text(entry, "currentTitle")),
        38, left + 220, 30, kGrey, ed::TextAlign::Left);
  if (!request) {
    art(h, *g, "friends", "trophyfriends", 150, 0);
    auto trophies = fields::whole(entry, "trophies");
    label(h, *g, std::to_string(trophies.value_or(0)), 45, 190, 0, kDark, ed::TextAlign::Left);
    const std::string u = *uid;
    auto inv = button(h, *g, "friends", "inviteup", "invitedown", screenW() / 2 - 110, 0,
                      "ALL_BUTTON", [weak, u] {
                        if (auto self = weak.lock()) self->invite(u);
                      });
    // The flag is optional, so comparing with true shows the button both for false and for a
    // missing value.
    inv->setVisible(fields::flag(entry, "isInParty") != true);
    r.invite = inv;
    // Lies on the same spot as the invite button; invite() shows one and hides the other.
    auto tick = art(h, *g, "friends", "tick", screenW() / 2 - 110, 0);
    tick->setVisible(false);
    // Once shown it takes the touches and taps meant for the row.
    tick->addTouchListener([](const engine::input::TouchEvent&) { return true; });
    tick->addTapListener([](const engine::input::TapEvent&) { return true; });
    r.tick = tick;
  } else {
    const std::string u = *uid;
    r.accept = button(h, *g, "friends", "acceptup", "acceptdown", screenW() / 2 - 300, 0,
                      "ALL_BUTTON", [weak, u] {
                        if (auto self = weak.lock()) self->accept(u);
                      });
    r.decline = button(h, *g, "friends", "declineup", "declinedown", screenW() / 2 - 120, 0,
                       "ALL_BUTTON", [weak, u] {
                         if (auto self = weak.lock()) self->decline(u);
                       });
  }
  auto badge = art(h, *g, "friends", "messagecount", left + 165, -50);
  // Hidden until refreshBadge finds a count above zero. That method searches friendsDetails alone,
  // so a request row keeps its badge hidden.
  badge->setVisible(false);
  r.badge = badge;
  auto count = label(h, *g, "0", 32, left + 165, -50, kWhite);
  count->setVisible(false);
  r.badgeText = count;
  (request ? requestRows_ : friendsDetails)[*uid] = r;
  rowOrder_.push_back(*uid);
}

void friendsClass::refreshBadge(const std::string& uid, const json& counts) {
  auto it = friendsDetails.find(uid);
  if (it == friendsDetails.end()) return;
  const json* entry = fields::field(counts, uid);
  // Without an entry or a number for this friend the badge keeps its present state; an explicit 0
  // hides it.
  if (!entry) return;
  auto count = fields::number(*entry, "count");
  if (!count) return;
  auto badge = it->second.badge.lock();
  auto text = it->second.badgeText.lock();
  const bool show = *count > 0;
  if (badge) badge->setVisible(show);
  if (text) {
    text->setVisible(show);
    // Cast to a whole number so that 3 is shown as "3", without decimals.
    if (show) text->setText(std::to_string(static_cast<long long>(*count)));
  }
}

void friendsClass::chatCountFunc() {
  const auto& h = socialHost();
  // Reads the stored friends instead of the drawn entries; a friend without a row is skipped by
  // refreshBadge.
  chatCountFunc(listIn(h.profile->getfriends(), "friends"));
}

void friendsClass::chatCountFunc(const json& list) {
  const auto& h = socialHost();
  const json counts = h.profile->getChatCount();
  if (!list.is_array()) return;
  for (const json& record : list) {
    if (auto uid = uidOf(record)) refreshBadge(*uid, counts);
  }
}

// ---- Row actions

void friendsClass::openChat(const json& record) {
  // Forgets an earlier chat first, since transitiontoRight does nothing while chatClass still
  // refers to a living one.
  chatClass.reset();
  auto& h = socialHost();
  auto uid = uidOf(record);
  if (uid) {
    json counts = h.profile->getChatCount();
    // Opening a chat marks it as read, but only where a count exists, so no entry is made for
    // friends without one. The changed copy has to be written back before the badges are
    // refreshed, because they read it from the profile.
    if (counts.is_object() && counts.contains(*uid)) {
      counts[*uid]["count"] = 0;
      h.profile->setChatCount(counts);
      chatCountFunc(lastEntries_);
    }
  }
  transitiontoRight(record);
  h.sound->playSound("ALL_BUTTON");
}

void friendsClass::backFromChat() {
  // The slide to the chat ended by hiding this group, so it has to be visible again before it
  // slides back.
  if (auto fg = friendGroup()) fg->setVisible(true);
  transitiontoLeft();
  // Counts may have changed while the chat was open.
  chatCountFunc();
}

void friendsClass::transitiontoRight(const json& record) {
  if (chatClass.lock()) return;
  auto g = _group.lock();
  auto fg = friend_group.lock();
  if (!g || !fg) return;
  // The chat goes into the outer group so that it does not move away with the friends list.
  auto chat = privateChatClass::create(g, record, weak_from_this());
  if (!chat) return;
  chatClass = chat;
  chat->positionOfGroup();
  chat->show();
  chat->transitionFromLeftToRight();
  chat->loadMesages();
  // Stops a slide that is still running, so two of them do not pull at x together.
  tr::cancel(*fg);
  tr::Options o;
  o.time = kSlideMs;
  // Hidden only once it has moved a full screen width to the right, so the movement stays visible.
  o.onComplete = [](ed::DisplayObject& obj) { obj.setVisible(false); };
  tr::to(fg, tr::Props{.x = screenW()}, o);
}

void friendsClass::transitiontoLeft() {
  auto fg = friend_group.lock();
  if (!fg) return;
  std::weak_ptr<friendsClass> weak = weak_from_this();
  tr::cancel(*fg);
  tr::Options o;
  o.time = kSlideMs;
  o.onComplete = [weak](ed::DisplayObject& obj) {
    obj.setVisible(true);
    // The chat is forgotten when the slide back ends; from then on transitiontoRight accepts a new
    // one.
    if (auto self = weak.lock()) self->chatClass.reset();
  };
  tr::to(fg, tr::Props{.x = 0}, o);
}

void friendsClass::transition() {
  auto fg = friend_group.lock();
  if (!fg) return;
  tr::cancel(*fg);
  fg->setVisible(true);
  tr::Options o;
  // One millisecond: this puts the group back in place practically at once instead of sliding it.
  o.time = 1;
  tr::to(fg, tr::Props{.x = 0}, o);
}

void friendsClass::accept(const std::string& uid) {
  auto& h = socialHost();
  h.analytics->buttonPress("mainmenuScene_friends_acceptFriendBtn", nullptr);
  const Row* r = row(uid);
  if (!r) return;
  auto btn = r->accept.lock();
  if (btn) btn->setVisible(false);
  auto content = listContent_.lock();
  if (btn && content) {
    // The button's centre is converted through screen coordinates into those of the list, because
    // the spinner is added to the list's content and scrolls along with it.
    auto p = content->contentToLocal(btn->localToContent(0, 0).x, btn->localToContent(0, 0).y);
    replaceSpinner(p.x, p.y, content, false);
  }
  const json store = h.profile->getfriends();
  // The local store is asked first, which saves a server request for someone who is already a
  // friend.
  for (const json& f : listIn(store, "friends")) {
    if (uidOf(f) == uid) {
      // Already a friend: nothing to ask; the row gets its button back.
      removeSpinner();
      if (btn) btn->setVisible(true);
      return;
    }
  }
  std::weak_ptr<friendsClass> weak = weak_from_this();
  h.server->request(
      "connector.friendsHandler.checkFriendListAndAccept", json{{"f_UID", uid}},
      [weak, uid](const json& reply) {
        auto& host = socialHost();
        auto accepted = uidOf(reply);
        if (accepted && !reply.contains("error")) {
          json relay = {{"msgType", "af"},
                        {"msg", "AcceptRequest"},
                        {"fromUserName", json(host.profile->getUserName().value_or(""))},
                        {"friendUid", uid}};
          host.data->msgDifferentiator(relay, [](const json&) {});
        }
        const int level = host.profile->getLevel();
        if (host.unlocks->didIneedToFetchLevelDetails(level).value_or(false) &&
            host.screens->levelMapUp()) {
          host.screens->updateLevel(nullptr);
        }
        if (accepted && !reply.contains("error")) {
          // Read again here, not taken from the store above, because it may have changed while the
          // request was under way.
          json s = host.profile->getfriends();
          if (!s.is_object()) s = json::object();
          json friends = listIn(s, "friends");
          bool known = std::any_of(friends.begin(), friends.end(),
                                   [&](const json& f) { return uidOf(f) == accepted; });
          // Guards against a second record for the same friend. The new friend and the shortened
          // pending list are stored in one write.
          if (!known) {
            friends.push_back(reply);
            s["friends"] = friends;
            s["pending"] = pendingWithout(s, accepted);
            host.profile->setfriends(s);
          }
        }
        // The profile has been updated by now even if the panel is closed; what follows is for the
        // display and needs the live screen.
        auto self = weak.lock();
        if (!self || liveOne() != self) return;
        self->removeSpinner();
        // Runs after a failure too: the request is then still in the store and its row is drawn
        // anew with both buttons visible.
        self->friends_list();
      });
}

void friendsClass::decline(const std::string& uid) {
  auto& h = socialHost();
  h.analytics->buttonPress("mainmenuScene_friends_rejectFriendBtn", nullptr);
  const Row* r = row(uid);
  if (!r) return;
  auto btn = r->decline.lock();
  if (btn) btn->setVisible(false);
  auto content = listContent_.lock();
  if (btn && content) {
    auto at = btn->localToContent(0, 0);
    auto p = content->contentToLocal(at.x, at.y);
    replaceSpinner(p.x, p.y, content, false);
  }
  std::weak_ptr<friendsClass> weak = weak_from_this();
  h.server->request("connector.friendsHandler.removeFriendReq", json{{"f_UID", uid}},
                    [weak](const json& reply) {
                      auto& host = socialHost();
                      // The uid to drop is taken from the reply, so nothing leaves the store
                      // unless the server names it and reports no error.
                      auto removed = fields::text(reply, "f_UID");
                      if (removed && !reply.contains("error")) {
                        json s = host.profile->getfriends();
                        if (!s.is_object()) s = json::object();
                        s["pending"] = pendingWithout(s, removed);
                        host.profile->setfriends(s);
                      }
                      auto self = weak.lock();
                      if (!self || liveOne() != self) return;
                      self->removeSpinner();
                      // A refused removal leaves the request in the store, and the rebuilt row
                      // gets its decline button back.
                      self->friends_list();
                    });
}

void friendsClass::invite(const std::string& uid) {
  auto& h = socialHost();
  h.analytics->buttonPress("mainmenuScene_friends_inviteParty", nullptr);
  if (const Row* r = row(uid)) {
    if (auto t = r->tick.lock()) t->setVisible(true);
    if (auto b = r->invite.lock()) b->setVisible(false);
  }
  auto life = fields::lifeRecord(h.profile->getprofiledata());
  if (!life) return;
  hideSearchField();
  auto count = fields::number(*life, "count");
  // Sending an invite needs at least one life; a record without a count is treated like zero and
  // opens the popup.
  if (count && *count >= 1) {
    if (h.screens->partyUp()) h.screens->sendPartyInvite(json{{"f_uid", uid}});
  } else {
    h.dialogs->createPopUp("outOfLifes", json::object());
  }
}

// ---- Suggestions

void friendsClass::getSuggestedFriends() {
  if (!loggedIn()) {
    // An empty list makes the strip show its notice, which asks a logged-out user to log in.
    search_result(json::array());
    return;
  }
  std::weak_ptr<friendsClass> weak = weak_from_this();
  socialHost().data->suggestedFriends(json::object(), [weak](const json& reply) {
    auto self = weak.lock();
    if (!self || liveOne() != self) return;
    if (!reply.is_array()) note("a suggestions reply that is not a list");
    self->search_result(reply.is_array() ? reply : json::array());
  });
}

void friendsClass::search_result(const json& given) {
  auto fg = friend_group.lock();
  if (!fg) return;
  const auto& h = socialHost();
  if (auto old = _main_group.lock()) old->removeSelf();
  // Cleared together with the strip, because the add buttons hold indexes into this list.
  searchDetails.clear();
  auto strip = ed::newGroup(*fg);
  strip->setName("_main_group");
  _main_group = strip;
  // Remembered as the place for the spinner of a later server search.
  _text_X = stripLeft_ + stripWidth_ / 2 - stripWidth_ / 10;
  _text_Y = stripY_;
  const json entries = stripEntries(given, h.profile->getfriends());
  if (entries.empty()) {
    std::string text = std::string("   No  suggestions  \n ") +
                       (loggedIn() ? "Check  back  later" : "Please  login");
    notice_ = label(h, *strip, text, 45, stripLeft_ + stripWidth_ / 2, stripY_, kGrey);
    return;
  }
  std::weak_ptr<friendsClass> weak = weak_from_this();
  int k = 0;
  for (const json& e : entries) {
    auto uid = uidOf(e);
    auto name = fields::text(e, "name");
    // Tested before k goes up, so an incomplete entry leaves no gap between the cards.
    if (!uid || !name || !fields::field(e, "currentAvatar")) continue;
    // Drawn just to measure how wide the frame is, then removed at once.
    std::shared_ptr<ed::DisplayObject> probe = art(h, *strip, "friends", "suggestedframe", 0, 0);
    const double w = probe->contentWidth();
    probe->removeSelf();
    ++k;
    // The term is the right edge of card k from the strip's left. With cards 163 wide and a strip
    // of 860, the fourth ends at 163 * 4.9 = 798.7 and fits; the fifth would end at 1010.6, so the
    // loop stops.
    if (!(w * (1 + 1.3 * (k - 1)) < stripWidth_)) break;
    const double x = stripLeft_ + w / 2 + 1.3 * w * (k - 1);
    auto card = ed::newGroup(*strip);
    card->setName("card:" + *uid);
    avatarInFrame(h, *card, "friends", "suggestedframe", avatarOf(h, e, *uid), x, stripY_ - 40);
    Card c;
    c.uid = *uid;
    // The place this card will take: each card that gets this far is pushed at the end of the
    // loop.
    const std::size_t index = searchDetails.size();
    auto add = button(h, *card, "friends", "addrandomup", "addrandomdown", x, stripY_ + 70,
                      "ALL_BUTTON", [weak, index] {
                        if (auto self = weak.lock()) self->sendRequest(index);
                      });
    // The add button is as wide as its card at most.
    if (add->contentWidth() > w) add->setScale(w / add->contentWidth(), w / add->contentWidth());
    c.add = add;
    auto sent = art(h, *card, "friends", "inviterandomsent", x, stripY_ + 70);
    if (sent->contentWidth() > w)
      sent->setScale(w / sent->contentWidth(), w / sent->contentWidth());
    sent->setVisible(false);
    c.sent = sent;
    c.name =
        label(h, *card, popup_text::cutUtf8(*name, kCardNameBytes), 36, x, stripY_ + 130, kDark);
    // A picture arriving later goes below the add button.
    add->toFront();
    sent->toFront();
    searchDetails.push_back(c);
  }
}

void friendsClass::sendRequest(std::size_t index) {
  // The strip may have been rebuilt with fewer cards since the button was made.
  if (index >= searchDetails.size()) return;
  auto& h = socialHost();
  h.analytics->buttonPress("mainmenuScene_friends_friendReqBtn", nullptr);
  Card& c = searchDetails[index];
  auto add = c.add.lock();
  auto strip = _main_group.lock();
  if (add && strip) replaceSpinner(add->x(), add->y(), strip, true);
  // Only this request's indicator may be removed by its own follow-ups.
  std::weak_ptr<void> mine;
  // The token shows whether this request's spinner is still up. After this method returns, the
  // wrapped removal function alone owns it, so removing or replacing the spinner makes mine
  // expire.
  auto token = std::make_shared<int>(0);
  mine = token;
  if (_spinnerObj) {
    auto inner = std::move(_spinnerObj);
    _spinnerObj = [inner, token] { inner(); };
  }
  // The search cannot be cleared during a request, as that would rebuild the strip the spinner
  // sits in; finish allows it again.
  setClearEnabled(false);
  if (add) add->setVisible(false);
  if (auto s = c.sent.lock()) s->setVisible(true);
  std::weak_ptr<friendsClass> weak = weak_from_this();
  // May run twice, after the level update and after the fixed delay. The second run finds the
  // token expired and leaves a newer spinner alone.
  auto finish = [weak, mine] {
    auto self = weak.lock();
    if (!self) return;
    if (!mine.expired()) self->removeSpinner();
    self->setClearEnabled(true);
  };
  json relay = {{"msgType", "fr"},
                {"msg", "Request"},
                {"fromUserName", json(h.profile->getUserName().value_or(""))},
                {"friendUid", c.uid}};
  h.data->msgDifferentiator(relay, [weak, finish](const json&) {
    auto& host = socialHost();
    if (host.screens->levelMapUp()) {
      host.screens->updateLevel([weak, finish] {
        auto self = weak.lock();
        if (!self) return;
        timers().performWithDelay(
            kLevelSpinnerMs, [finish](const engine::TimerEvent&) { finish(); }, 1, self->owner());
      });
    }
  });
  // Does not depend on the reply, so the spinner ends and the clear button works again even when
  // no answer comes.
  timers().performWithDelay(
      kRequestSpinnerMs, [finish](const engine::TimerEvent&) { finish(); }, 1, owner());
}

// ---- Closing

void friendsClass::destroy() {
  toMainmenu = false;
  hideSearchField();
  chatClass.reset();
  // Stops pending rebuilds so that the list does not change during the slide down.
  timers().cancel(friendsListTimer);
  timers().cancel(searchTimer_);
  // A second call during the slide must not start another one.
  if (closing_) return;
  auto g = _group.lock();
  if (!g) {
    clearAll();  // the menu's group went first: the instance still ends
    return;
  }
  closing_ = true;
  std::weak_ptr<friendsClass> weak = weak_from_this();
  tr::cancel(*g);
  // The screen stays in the live slot until the slide has ended, and clearAll then removes it.
  panel_slide::down(g, [weak](ed::DisplayObject&) {
    if (auto self = weak.lock()) self->clearAll();
  });
}

// Ends the screen at once, without the slide that destroy uses.
void friendsClass::dropWithMenu() {
  hideSearchField();
  clearAll();
}

void friendsClass::clearAll() {
  auto keep = shared_from_this();  // the live reference may be the last one
  removeSpinner();
  // The runtime may already be gone during teardown, and timers() would need one; without it there
  // is nothing to cancel.
  if (auto engineRt = engine::Runtime::currentOrNull()) {
    engineRt->timers().cancel(friendsListTimer);
    engineRt->timers().cancel(searchTimer_);
  }
  if (textbox) {
    textbox->blur();
    textbox.reset();
  }
  if (auto g = _group.lock()) g->removeSelf();
  // Empties the slot only if it still holds this screen, so a late call cannot end a newer one.
  if (liveOne().get() == this) liveOne().reset();
}

// ---- Module

friendsClassModule::friendsClassModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return friendsClass::getInstace(); }) {}

}  // namespace client
