#pragma once

// The panels the main menu opens one at a time from its bottom bar (shop, friends, party,
// profile) and the private chat panel that the friends screen opens over itself.
//
// How a panel plugs in:
//  1. Its live object derives from the panel kind below (ShopPanel, FriendsPanel, PartyPanel,
//     ProfilePanel), which is a BottomPanel plus the calls the menu makes after opening it.
//  2. Its screen-registry module (the module under the kind's kKey) derives from
//     client::ScreenModule and from BottomPanelModule<Kind>: getInstace() answers the live panel
//     (still live during its 300 ms slide-out), create({group}) builds it inside the menu's
//     group, makes it the live one and sets toMainmenu; while one is live it builds nothing.
//  3. The panel lays its header out below the live menu's ad strip (MainMenuPanelHost::adspaceY).
//  4. BottomPanelSlide does positionOfGroup, show, the slide up (raising the menu's bottom bar
//     first) and the slide down that frees the panel; a panel may use it or do the same itself.
// The menu looks the modules up at each press; a kind whose module is absent is skipped.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <engine/display/DisplayObject.hpp>
#include <engine/transition/Transition.hpp>

namespace client {

class Module;
using PanelGroup = std::shared_ptr<engine::display::Group>;

class BottomPanel {
 public:
  virtual ~BottomPanel() = default;
  // x 0, y the viewable content height: just below the screen.
  virtual void positionOfGroup() = 0;
  virtual void show() = 0;
  // tofrontForFriend() of the live menu, then the group to y 0 in 300 ms.
  virtual void transitionFromBottomtoTop() = 0;
  // toMainmenu false, the native text field hidden and unfocused, the group down to the
  // content height in 300 ms, then the panel frees itself and clears its live instance. A
  // second call during the slide does nothing.
  virtual void destroy() = 0;
  // The menu is going and takes the panel's group with it: free the panel now (no slide), hide
  // its native text field and clear its live instance, so the next menu can open it again.
  virtual void dropWithMenu() = 0;
};

class ShopPanel : public BottomPanel {
 public:
  static constexpr const char* kKey = "SHOP_CLASS";
  // No argument: the shop chooses its opening page.
  virtual void createButtons() = 0;
};

class FriendsPanel : public BottomPanel {
 public:
  static constexpr const char* kKey = "FRIENDS_CLASS";
  // options: {frommain = true} from the menu.
  virtual void friends_list(const nlohmann::json& options) = 0;
  virtual void getSuggestedFriends() = 0;
};

class PartyPanel : public BottomPanel {
 public:
  static constexpr const char* kKey = "PARTY_UI_CLASS";
  virtual void addFriendsBtn(const PanelGroup& group) = 0;
  virtual void loadMesages() = 0;
};

class ProfilePanel : public BottomPanel {
 public:
  static constexpr const char* kKey = "PROFILE_CLASS";
  virtual void createScrollView() = 0;
};

// The private chat panel: the menu never opens it, it only closes it with the others.
class ChatPanel {
 public:
  static constexpr const char* kKey = "CHAT_CLASS";
  virtual ~ChatPanel() = default;
  virtual void destroy() = 0;
  // Immediate removal (the back key's and the block dialog's call); clears tofriendClass.
  virtual void removeMainGrp() = 0;
  // Slides back to the friends list (the back key's call while the chat is open over it).
  virtual void transitionFromRightToLeft() = 0;
  // As BottomPanel::dropWithMenu.
  virtual void dropWithMenu() = 0;
};

template <class Panel>
struct BottomPanelModule {
  virtual ~BottomPanelModule() = default;
  virtual std::shared_ptr<Panel> getInstace() = 0;
  // Null while a panel of this kind is live.
  virtual std::shared_ptr<Panel> create(const PanelGroup& group) = 0;
};

struct ChatPanelModule {
  virtual ~ChatPanelModule() = default;
  virtual std::shared_ptr<ChatPanel> getInstace() = 0;
};

// What the panels use of the live main menu.
class MainMenuPanelHost {
 public:
  static constexpr const char* kKey = "MAINMENU_UI_CLASS";
  virtual ~MainMenuPanelHost() = default;
  // Raises the bottom bar and the badges above an open panel.
  virtual void tofrontForFriend() = 0;
  // Vertical position of the ad strip; a panel puts its header just below it.
  virtual double adspaceY() = 0;
  virtual double adspaceHeight() = 0;
};
// The live main menu, or null.
std::shared_ptr<MainMenuPanelHost> liveMenuForPanels();

// The one slide of every bottom panel: up from just below the screen to y 0, and back down,
// each in kSlideMs with the default (linear) easing. What runs at either end is the panel's own.
namespace panel_slide {
inline constexpr double kSlideMs = 300;
using End = std::function<void(engine::display::DisplayObject&)>;
// x 0, y the viewable content height: just below the screen.
void placeBelow(const PanelGroup& group);
// The group to y 0.
engine::transition::Handle up(const PanelGroup& group, End onComplete = {}, End onCancel = {});
// The group to y the content height.
engine::transition::Handle down(const PanelGroup& group, End onComplete = {}, End onCancel = {});
}  // namespace panel_slide

// The protocol's display steps for a panel's group.
class BottomPanelSlide {
 public:
  static constexpr double kSlideMs = panel_slide::kSlideMs;

  explicit BottomPanelSlide(PanelGroup group) : group_(group) {}
  const std::weak_ptr<engine::display::Group>& group() const { return group_; }

  void positionOfGroup();
  void show();
  void transitionFromBottomtoTop();
  // Slides the group out and then calls freed (after removing the group). Answers false, and
  // does nothing, while a slide-out already runs.
  bool slideDown(std::function<void()> freed);
  bool closing() const { return closing_; }

 private:
  std::weak_ptr<engine::display::Group> group_;
  bool closing_ = false;
};

// The menu's side of the protocol: which panels a press closes first and how it opens its own.
// Modules are looked up at each call; an absent one is skipped with a console line.
class BottomPanels {
 public:
  using Lookup = std::function<Module*(const std::string& key)>;
  // recentChat runs the menu's recentChatFun with the callback that opens the friends screen.
  using RecentChat = std::function<void(std::function<void()> open)>;

  // Without a lookup, the screen registry of the run's configuration.
  explicit BottomPanels(Lookup lookup = {});

  void toggleShop(const PanelGroup& group);
  void toggleParty(const PanelGroup& group);
  void toggleFriends(const PanelGroup& group, const RecentChat& recentChat);
  void toggleProfile(const PanelGroup& group);

  // The menu's teardown: every live panel dropped at once, both flags cleared.
  void dropAll();

  template <class Panel>
  std::shared_ptr<Panel> live() const;
  std::shared_ptr<ChatPanel> liveChat() const;

 private:
  template <class Panel>
  BottomPanelModule<Panel>* module() const;
  template <class Panel>
  void close() const;
  void closeChat() const;
  template <class Panel>
  std::shared_ptr<Panel> open(const PanelGroup& group) const;

  Lookup lookup_;
};

}  // namespace client
