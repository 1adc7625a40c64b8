// The badges on the Friends, Party and Profile buttons and the order of recent chat partners.
#include <engine/display/Display.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

constexpr double kNumberSize = 40;
constexpr double kNewSize = 30;

// Takes the badge off the display and clears the caller's pointer, so a null pointer afterwards
// means that no badge is shown. A null badge is accepted.
void drop(std::shared_ptr<ed::Group>& badge) {
  if (badge) badge->removeSelf();
  badge.reset();
}

// Every member's user id, the player's own included; none without a party state.
std::size_t partyMembers() {
  // Since the player is counted too, the callers test for more than 1 to learn whether anybody
  // else is in the party.
  auto party = menuui::party();
  if (!party) return 0;
  return party->getCurrentPartyUserIDs().size();
}

// Moves u to the front of the list; answers whether it changed.
bool toFront(json& list, const json& u) {
  // Anything but an array is replaced by an empty one. With [a, b, c], moving c gives [c, a, b],
  // and a new d gives [d, a, b, c].
  if (!list.is_array()) list = json::array();
  if (list.empty()) {
    list.push_back(u);
    return true;
  }
  // Answering false here lets the callers skip saving a list whose order stays the same.
  if (list[0] == u) return false;
  json out = json::array({u});
  for (const auto& e : list) {
    if (e != u) out.push_back(e);
  }
  list = std::move(out);
  return true;
}

}  // namespace

// Null means either an unknown name or a badge that is not drawn at present.
std::shared_ptr<ed::Group> mainMenuUiClass::badge(const std::string& which) const {
  if (which == "friends") return friendsBadge_;
  if (which == "party") return partyBadge_;
  if (which == "profile") return profileBadge_;
  return nullptr;
}

// A notification image at the upper right of the button, on top of the menu's group.
static std::shared_ptr<ed::Group> drawBadge(ed::Group& menuGroup, MenuButton* button,
                                            const std::string& text, double size, double stretch) {
  auto g = ed::newGroup(menuGroup);
  const double x = button ? button->group()->x() + 60 : 0;
  const double y = button ? button->group()->y() - 60 : 0;
  auto img = menuui::art(*g, "menunotification", x, y);
  // Only the image is stretched; the text keeps its proportions. partyCount() later finds the text
  // by the name "badgeText".
  img->setXScale(stretch);
  menuui::label(*g, text, size, x, y)->setName("badgeText");
  return g;
}

// Redraws from scratch: the old badge goes first, so a total of 0 leaves none. The number is the
// friend count plus the chat count, with setFriendCount(false) called before one
// setFriendCount(true) for each pending entry.
void mainMenuUiClass::friendsCount() {
  if (!alive_) return;
  drop(friendsBadge_);
  auto* p = menuui::profile();
  if (!p) return;
  p->setFriendCount(false);
  const json& store = p->getfriends();
  if (store.is_object() && store.contains("pending") && store["pending"].is_array()) {
    for (std::size_t i = 0; i < store["pending"].size(); ++i)
      p->setFriendCount(true);
  }
  const int total = p->getFriendCount() + p->getChatCountForMain();
  if (total > 0) {
    friendsBadge_ = drawBadge(*_group, friendsBtn_.get(), std::to_string(total), kNumberSize, 1);
    friendsBadge_->setName("friendsBadge");
  }
}

// Without a badge this returns early and leaves the profile's friend count alone.
void mainMenuUiClass::destroyFrndsChatCoount() {
  if (!friendsBadge_) return;
  drop(friendsBadge_);
  if (auto* p = menuui::profile()) p->setFriendCount(false);
}

// The number is the party chat count, plus 1 when somebody else is in the party. Three chats and
// two members show "4"; no chats and no other member show no badge.
void mainMenuUiClass::partyCount() {
  if (!alive_) return;
  drop(partyBadge_);
  partyBadgeText_.reset();
  auto* p = menuui::profile();
  int n = p ? p->getPartyChatCount() : 0;
  if (partyMembers() > 1) ++n;
  if (n > 0) {
    partyBadge_ = drawBadge(*_group, partyBtn_.get(), std::to_string(n), kNumberSize, 1);
    partyBadge_->setName("partyBadge");
    // The text object is kept so that destroyPartyCount() can rewrite the number without drawing
    // the badge again.
    for (const auto& c : partyBadge_->children()) {
      if (c->name() == "badgeText") partyBadgeText_ = std::dynamic_pointer_cast<ed::Text>(c);
    }
  }
}

void mainMenuUiClass::destroyPartyCount() {
  // With others in the party the badge stays and falls back to "1", the share that partyCount()
  // adds for the party itself.
  if (partyMembers() > 1) {
    if (partyBadge_ && partyBadgeText_) partyBadgeText_->setText("1");
    return;
  }
  if (!partyBadge_) return;
  drop(partyBadge_);
  partyBadgeText_.reset();
  if (auto* p = menuui::profile()) p->setPartyChatCount(false);
}

void mainMenuUiClass::profileNewCount() {
  if (!alive_) return;
  drop(profileBadge_);
  profileBadge_ = drawBadge(*_group, profile_.get(), "NEW", kNewSize, 1.5);
  profileBadge_->setName("profileBadge");
}

void mainMenuUiClass::RemoveProfileNewCount() {
  drop(profileBadge_);
}

void mainMenuUiClass::recentChatFun(const json& params) {
  recentChatFun(params, nullptr);
}

// Works in two ways. With a "fuid" only that user moves to the front; without one, the friends
// with a chat count above 0 are moved there.
void mainMenuUiClass::recentChatFun(const json& params, const std::function<void()>& callBack) {
  auto* p = menuui::profile();
  if (!p) {
    if (callBack) callBack();
    return;
  }
  // This is a copy, so changes reach the profile only through setRecentFriendList().
  json recent = p->getRecentFriendList();
  if (params.is_object() && params.contains("fuid") && !params["fuid"].is_null()) {
    if (!toFront(recent, params["fuid"])) return;
    p->setRecentFriendList(recent);
    if (auto friends = find<FriendsScreen>()) {
      friends->friends_list();
    }
    return;
  }
  const json& store = p->getfriends();
  const json& counts = p->getChatCount();
  bool changed = false;
  if (store.is_object() && store.contains("friends") && store["friends"].is_array()) {
    // Each match goes to the front in turn, so the last one in the store ends up first: A then B
    // gives [B, A, ...].
    for (const auto& f : store["friends"]) {
      // The type check must come before get_ref, which throws when the value is not a string.
      if (!f.is_object() || !f.contains("uid") || !f["uid"].is_string()) continue;
      const std::string& uid = f["uid"].get_ref<const std::string&>();
      if (!counts.is_object() || !counts.contains(uid)) continue;
      const json& c = counts[uid];
      auto n = c.is_object() && c.contains("count") ? menuui::numberOf(c["count"]) : std::nullopt;
      // toFront() stands left of the || so that it still runs once changed is true.
      if (n && *n > 0) changed = toFront(recent, f["uid"]) || changed;
    }
  }
  if (changed) p->setRecentFriendList(recent);
  if (callBack) callBack();
}

}  // namespace client
