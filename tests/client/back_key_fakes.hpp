/*
 * Stands in for the client's panels, chat and dialog factory, so that back key handling can be
 * tested without real screens. One FakeScreen holds the state behind each fake module: whether it
 * is open, and what the factory was last asked for. Calls go to a list as "key.operation", and a
 * list shared by several screens also shows the order between them. fakeModuleFor picks the module
 * that matches a screen's key.
 */
#pragma once

// The panels and the dialog factory as the back key reaches them, each recording what it is
// asked: a panel is live while `open`, and closes when asked to.

#include <engine/display/Display.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scripts/DialogPort.hpp"
#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/popupuiClass.hpp"

namespace back_key_test {

struct FakeScreen {
  std::string key;
  // Borrowed, and it starts null; the test has to point it at a list before any call is recorded.
  std::vector<std::string>* calls = nullptr;
  bool open = false;
  std::shared_ptr<engine::display::Group> dialog;  // what the dialog factory made last
  client::popUpOptions options;                    // what it was asked for last
  nlohmann::json args;                             // the options' record, with the kind

  // Closes the screen as well as noting the call, so the module's getInstace() gives null from
  // then on.
  void record(const char* op) {
    calls->push_back(key + "." + op);
    open = false;
  }
};

// Kind is the client's own panel interface. Only destroy() is recorded; the other overrides are
// empty so that the class can be instantiated.
template <class Kind>
struct FakePanel : Kind {
  explicit FakePanel(FakeScreen& s) : screen(s) {}
  void positionOfGroup() override {}
  void show() override {}
  void transitionFromBottomtoTop() override {}
  void destroy() override { screen.record("destroy"); }
  void dropWithMenu() override {}
  // A reference, so the screen must outlive the panel; the module's shared pointer sees to that.
  FakeScreen& screen;
};
// Fills in the one method this kind has beyond the common ones. The fakes below do the same for
// theirs.
struct FakeShop : FakePanel<client::ShopPanel> {
  using FakePanel::FakePanel;
  void createButtons() override {}
};
struct FakeFriends : FakePanel<client::FriendsPanel> {
  using FakePanel::FakePanel;
  void friends_list(const nlohmann::json&) override {}
  void getSuggestedFriends() override {}
};
struct FakeParty : FakePanel<client::PartyPanel> {
  using FakePanel::FakePanel;
  void addFriendsBtn(const client::PanelGroup&) override {}
  void loadMesages() override {}
};
struct FakeProfile : FakePanel<client::ProfilePanel> {
  using FakePanel::FakePanel;
  void createScrollView() override {}
};

template <class Kind, class Panel>
struct FakePanelModule : client::ScreenModule, client::BottomPanelModule<Kind> {
  explicit FakePanelModule(std::shared_ptr<FakeScreen> s)
      : screen(std::move(s)), panel(std::make_shared<Panel>(*screen)) {}
  // The panel object lives as long as the module; open alone decides whether callers see it. A
  // test can set open again to bring back the same panel.
  std::shared_ptr<Kind> getInstace() override { return screen->open ? panel : nullptr; }
  std::shared_ptr<Kind> create(const client::PanelGroup&) override { return nullptr; }
  // Must stay above panel, whose initialiser reads *screen; members are built in order of
  // declaration.
  std::shared_ptr<FakeScreen> screen;
  std::shared_ptr<Panel> panel;
};

// The chat can be closed in three ways. Each is recorded under its own name, so a test can tell
// which one was used.
struct FakeChat : client::ChatPanel {
  explicit FakeChat(FakeScreen& s) : screen(s) {}
  void destroy() override { screen.record("destroy"); }
  void removeMainGrp() override { screen.record("removeMainGrp"); }
  void transitionFromRightToLeft() override { screen.record("transitionFromRightToLeft"); }
  void dropWithMenu() override {}
  FakeScreen& screen;
};
struct FakeChatModule : client::ScreenModule, client::ChatPanelModule {
  explicit FakeChatModule(std::shared_ptr<FakeScreen> s)
      : screen(std::move(s)), chat(std::make_shared<FakeChat>(*screen)) {}
  std::shared_ptr<client::ChatPanel> getInstace() override { return screen->open ? chat : nullptr; }
  std::shared_ptr<FakeScreen> screen;
  std::shared_ptr<FakeChat> chat;
};

struct FakePopups : client::ScreenModule, client::NullDialogPort {
  explicit FakePopups(std::shared_ptr<FakeScreen> s) : screen(std::move(s)) {}
  using client::NullDialogPort::createPopUp;
  // Keeps the whole request and a copy of its record with the kind added, so a test can check
  // both. The using line above keeps the other overloads visible, which this override would
  // otherwise hide.
  void createPopUp(const std::string& kind, const client::popUpOptions& options) override {
    screen->calls->push_back(screen->key + ".createPopUp");
    screen->options = options;
    screen->args = options.record;
    screen->args["kind"] = kind;
    if (screen->dialog) screen->dialog->removeSelf();  // one dialog at a time
    screen->dialog = engine::display::newGroup(nullptr);
  }
  // Empty until the first dialog is made. Being weak, it does not keep the dialog alive for the
  // caller.
  std::weak_ptr<const engine::Lifetime> shownDialog() override { return screen->dialog; }
  std::shared_ptr<FakeScreen> screen;
};

// The fake module for a screen key, or null for a key the back key does not reach.
inline std::shared_ptr<client::Module> fakeModuleFor(const std::shared_ptr<FakeScreen>& s) {
  using namespace client;
  // Each module shares ownership of s, so the test can keep its own pointer and read the screen's
  // state while the module is in use.
  if (s->key == ChatPanel::kKey) return std::make_shared<FakeChatModule>(s);
  if (s->key == FriendsPanel::kKey)
    return std::make_shared<FakePanelModule<FriendsPanel, FakeFriends>>(s);
  if (s->key == PartyPanel::kKey)
    return std::make_shared<FakePanelModule<PartyPanel, FakeParty>>(s);
  if (s->key == ShopPanel::kKey) return std::make_shared<FakePanelModule<ShopPanel, FakeShop>>(s);
  if (s->key == ProfilePanel::kKey)
    return std::make_shared<FakePanelModule<ProfilePanel, FakeProfile>>(s);
  if (s->key == DialogPort::kKey.name) return std::make_shared<FakePopups>(s);
  return nullptr;
}

}  // namespace back_key_test
