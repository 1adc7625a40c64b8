/*
 * Opens and closes the main menu's bottom panels so that a press closes the other kinds before it
 * toggles its own. Each toggle finds the panel modules by key through a lookup, closes the live
 * panels of the other kinds, then either destroys its own live panel or builds one and slides it
 * up. A panel can hand its group to BottomPanelSlide, which shares the slide code in panel_slide
 * and removes the group at the end of the way down. When the menu goes, dropAll removes the live
 * panels without a slide.
 */
#include "scripts/class/bottomPanel.hpp"

#include <engine/core/Console.hpp>
#include <engine/display/Display.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/others/Note.hpp"

namespace client {

namespace display = engine::display;
namespace transition = engine::transition;

namespace {

const Note note{"bottomPanel"};

// An unknown key or a missing configuration gives null, which the toggles treat as a screen that
// does not exist yet.
Module* registryLookup(const std::string& key) {
  if (!config || !config->ui.has(key)) return nullptr;
  return config->ui.find(key);
}

}  // namespace

// Also null when the registered instance does not implement MainMenuPanelHost, so callers must
// check the result.
std::shared_ptr<MainMenuPanelHost> liveMenuForPanels() {
  if (!config) return nullptr;
  return std::dynamic_pointer_cast<MainMenuPanelHost>(config->ui.instance(MainMenuPanelHost::kKey));
}

// ---- panel_slide

namespace panel_slide {
namespace {

transition::Handle slideTo(const PanelGroup& group, double y, End onComplete, End onCancel) {
  transition::Props p;
  p.y = y;
  transition::Options o;
  o.time = kSlideMs;
  o.onComplete = std::move(onComplete);
  o.onCancel = std::move(onCancel);
  return transition::to(group, p, o);
}

}  // namespace

void placeBelow(const PanelGroup& group) {
  if (group) group->setPosition(0, display::contentHeight());
}

transition::Handle up(const PanelGroup& group, End onComplete, End onCancel) {
  return slideTo(group, 0, std::move(onComplete), std::move(onCancel));
}

transition::Handle down(const PanelGroup& group, End onComplete, End onCancel) {
  return slideTo(group, display::contentHeight(), std::move(onComplete), std::move(onCancel));
}

}  // namespace panel_slide

// ---- BottomPanelSlide

void BottomPanelSlide::positionOfGroup() {
  panel_slide::placeBelow(group_.lock());
}

void BottomPanelSlide::show() {
  if (auto g = group_.lock()) g->setVisible(true);
}

void BottomPanelSlide::transitionFromBottomtoTop() {
  if (auto menu = liveMenuForPanels()) menu->tofrontForFriend();
  auto g = group_.lock();
  if (!g || !g->exists()) return;
  panel_slide::up(g);
}

// closing_ is never set back, so one BottomPanelSlide serves a single slide-out and a new panel
// needs a new one.
bool BottomPanelSlide::slideDown(std::function<void()> freed) {
  if (closing_) return false;
  closing_ = true;
  auto g = group_.lock();
  if (!g || !g->exists()) {
    // With the group already gone there is nothing to slide, but the owner must still be freed, so
    // freed runs at once.
    if (freed) freed();
    return true;
  }
  // Stops a slide up that is still running; otherwise two transitions would set y at the same
  // time.
  transition::cancel(*g);
  panel_slide::down(g, [freed = std::move(freed)](display::DisplayObject& obj) {
    // The group leaves the display before freed runs, because freed may destroy the panel that
    // used it.
    obj.removeSelf();
    if (freed) freed();
  });
  return true;
}

// ---- BottomPanels

BottomPanels::BottomPanels(Lookup lookup)
    : lookup_(lookup ? std::move(lookup) : Lookup(registryLookup)) {}

// The cast goes sideways from Module to the panel interface, which the registered class must also
// derive from. It gives null for an absent module and for one that lacks the interface.
template <class Panel>
BottomPanelModule<Panel>* BottomPanels::module() const {
  return dynamic_cast<BottomPanelModule<Panel>*>(lookup_(Panel::kKey));
}

template <class Panel>
std::shared_ptr<Panel> BottomPanels::live() const {
  auto* m = module<Panel>();
  return m ? m->getInstace() : nullptr;
}

std::shared_ptr<ChatPanel> BottomPanels::liveChat() const {
  auto* m = dynamic_cast<ChatPanelModule*>(lookup_(ChatPanel::kKey));
  return m ? m->getInstace() : nullptr;
}

template <class Panel>
void BottomPanels::close() const {
  if (auto p = live<Panel>()) p->destroy();
}

void BottomPanels::closeChat() const {
  if (auto c = liveChat()) c->destroy();
}

template <class Panel>
std::shared_ptr<Panel> BottomPanels::open(const PanelGroup& group) const {
  auto* m = module<Panel>();
  return m ? m->create(group) : nullptr;
}

void BottomPanels::toggleShop(const PanelGroup& group) {
  // Checked before anything is closed, so a press for a missing screen leaves the open panel in
  // place.
  if (!module<ShopPanel>()) return note("no shop yet; Shop does nothing");
  close<ProfilePanel>();
  close<FriendsPanel>();
  closeChat();
  close<PartyPanel>();
  // A live panel makes this press a close. During its slide-out it still counts as live, so a
  // quick second press repeats destroy and does not open a new one.
  if (auto shop = live<ShopPanel>()) return shop->destroy();
  if (auto shop = open<ShopPanel>(group)) {
    // The group is placed below the screen before it is shown, so it does not flash at its final
    // position.
    shop->positionOfGroup();
    shop->show();
    shop->transitionFromBottomtoTop();
    shop->createButtons();
  }
}

void BottomPanels::toggleParty(const PanelGroup& group) {
  if (!module<PartyPanel>()) return note("no party screen yet; Party does nothing");
  close<ProfilePanel>();
  close<FriendsPanel>();
  close<ShopPanel>();
  closeChat();
  if (auto party = live<PartyPanel>()) return party->destroy();
  if (auto party = open<PartyPanel>(group)) {
    party->addFriendsBtn(group);
    party->positionOfGroup();
    party->show();
    party->transitionFromBottomtoTop();
    party->loadMesages();
  }
}

void BottomPanels::toggleFriends(const PanelGroup& group, const RecentChat& recentChat) {
  if (!module<FriendsPanel>()) return note("no friends screen yet; Friends does nothing");
  close<ProfilePanel>();
  closeChat();
  close<ShopPanel>();
  close<PartyPanel>();
  if (auto friends = live<FriendsPanel>()) return friends->destroy();
  // recentChat may call back later, when the menu's group is gone, so the group is held weakly.
  // Copying *this keeps the lookup usable even if this BottomPanels no longer exists.
  std::weak_ptr<display::Group> weakGroup = group;
  auto openFriends = [panels = *this, weakGroup] {
    auto g = weakGroup.lock();
    if (!g || !g->exists()) return;
    auto friends = panels.open<FriendsPanel>(g);
    if (!friends) return;
    friends->friends_list(nlohmann::json{{"frommain", true}});
    friends->getSuggestedFriends();
    friends->positionOfGroup();
    friends->show();
    friends->transitionFromBottomtoTop();
  };
  if (recentChat) {
    recentChat(openFriends);
  } else {
    openFriends();
  }
}

void BottomPanels::toggleProfile(const PanelGroup& group) {
  if (!module<ProfilePanel>()) return note("no profile screen yet; Profile does nothing");
  close<FriendsPanel>();
  closeChat();
  close<PartyPanel>();
  close<ShopPanel>();
  if (auto profile = live<ProfilePanel>()) return profile->destroy();
  if (auto profile = open<ProfilePanel>(group)) {
    profile->positionOfGroup();
    profile->show();
    profile->transitionFromBottomtoTop();
    profile->createScrollView();
  }
}

// The groups disappear together with the menu, so destroy, which needs time to slide, cannot be
// used here.
void BottomPanels::dropAll() {
  if (auto c = liveChat()) c->dropWithMenu();
  if (auto p = live<FriendsPanel>()) p->dropWithMenu();
  if (auto p = live<PartyPanel>()) p->dropWithMenu();
  if (auto p = live<ShopPanel>()) p->dropWithMenu();
  if (auto p = live<ProfilePanel>()) p->dropWithMenu();
  toMainmenu = false;
  tofriendClass = false;
}

// The template bodies are in this file, so other files can link against live only for the kinds
// instantiated here.
template std::shared_ptr<ShopPanel> BottomPanels::live<ShopPanel>() const;
template std::shared_ptr<FriendsPanel> BottomPanels::live<FriendsPanel>() const;
template std::shared_ptr<PartyPanel> BottomPanels::live<PartyPanel>() const;
template std::shared_ptr<ProfilePanel> BottomPanels::live<ProfilePanel>() const;

}  // namespace client
