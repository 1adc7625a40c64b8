/*
 * Replaces the menu's bottom panels and chat with versions that write their protocol calls as
 * "name.method" into one shared journal, so a test can check the order across panels. A module's
 * create() keeps the new panel in live and raises toMainmenu; closing lowers the flag, and the
 * freed callback empties live so that create() can succeed again. Panels hold the journal by
 * reference and their callbacks point at the module, so both must outlive them.
 */
#pragma once

// Recording bottom panels and their registry modules, for the menu's tests.

#include <engine/display/Display.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Globals.hpp"
#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"

namespace panels_test {

using client::BottomPanelSlide;
using client::PanelGroup;
using nlohmann::json;
namespace display = engine::display;

struct Journal {
  std::vector<std::string> calls;
  void add(const std::string& c) { calls.push_back(c); }
};

// The common protocol steps, recorded, over the shared slide helper.
template <class Kind>
class RecPanel : public Kind {
 public:
  RecPanel(std::string name, Journal& j, PanelGroup g, std::function<void()> freed)
      : name_(std::move(name)), j_(j), slide_(std::move(g)), freed_(std::move(freed)) {}
  void positionOfGroup() override {
    j_.add(name_ + ".positionOfGroup");
    slide_.positionOfGroup();
  }
  // Only recorded: the group that create() hid is not made visible here.
  void show() override { j_.add(name_ + ".show"); }
  void transitionFromBottomtoTop() override {
    j_.add(name_ + ".transitionFromBottomtoTop");
    slide_.transitionFromBottomtoTop();
  }
  void destroy() override {
    j_.add(name_ + ".destroy");
    // The flag is lowered only if slideDown accepts the call. The callback is handed to the slide,
    // not run here.
    if (slide_.slideDown(freed_)) client::toMainmenu = false;
  }
  void dropWithMenu() override {
    j_.add(name_ + ".dropWithMenu");
    // Frees at once, with no slide and toMainmenu untouched. The callback may release the last
    // reference to this panel, so nothing that uses its members may follow.
    if (freed_) freed_();
  }
  BottomPanelSlide& slide() { return slide_; }

 protected:
  std::string name_;
  Journal& j_;
  BottomPanelSlide slide_;
  std::function<void()> freed_;
};

struct Shop : RecPanel<client::ShopPanel> {
  using RecPanel::RecPanel;
  void createButtons() override { j_.add(name_ + ".createButtons"); }
};
struct Friends : RecPanel<client::FriendsPanel> {
  using RecPanel::RecPanel;
  // The options are added as JSON after a space, so a test can match the arguments too.
  void friends_list(const json& o) override { j_.add(name_ + ".friends_list " + o.dump()); }
  void getSuggestedFriends() override { j_.add(name_ + ".getSuggestedFriends"); }
};
struct Party : RecPanel<client::PartyPanel> {
  using RecPanel::RecPanel;
  void addFriendsBtn(const PanelGroup&) override { j_.add(name_ + ".addFriendsBtn"); }
  void loadMesages() override { j_.add(name_ + ".loadMesages"); }
};
struct Profile : RecPanel<client::ProfilePanel> {
  using RecPanel::RecPanel;
  void createScrollView() override { j_.add(name_ + ".createScrollView"); }
};

template <class Kind, class Panel>
struct RecModule : client::ScreenModule, client::BottomPanelModule<Kind> {
  RecModule(std::string n, Journal& j) : name(std::move(n)), journal(j) {}
  std::shared_ptr<Kind> getInstace() override { return live; }
  std::shared_ptr<Kind> create(const PanelGroup& group) override {
    journal.add(name + ".create");
    // Refuses while a panel is live or when a test sets refuse. The attempt is already in the
    // journal, but toMainmenu is not raised.
    if (live || refuse) return nullptr;
    auto g = display::newGroup(group);
    g->setVisible(false);
    live = std::make_shared<Panel>(name, journal, g, [this] { live.reset(); });
    client::toMainmenu = true;
    return live;
  }
  std::string name;
  Journal& journal;
  std::shared_ptr<Panel> live;
  bool refuse = false;
};

// The chat has its own flag, tofriendClass, and is freed at once because it has no slide.
struct Chat : client::ChatPanel {
  Journal& j;
  std::function<void()> freed;
  Chat(Journal& jj, std::function<void()> f) : j(jj), freed(std::move(f)) {}
  void destroy() override {
    j.add("chat.destroy");
    client::tofriendClass = false;
    freed();
  }
  // Appears in the journal as chat.destroy, since it goes through destroy().
  void removeMainGrp() override { destroy(); }
  void transitionFromRightToLeft() override { j.add("chat.transitionFromRightToLeft"); }
  void dropWithMenu() override {
    j.add("chat.dropWithMenu");
    // Unlike destroy(), leaves tofriendClass as it was.
    freed();
  }
};
struct ChatModule : client::ScreenModule, client::ChatPanelModule {
  Journal& j;
  std::shared_ptr<Chat> live;
  explicit ChatModule(Journal& jj) : j(jj) {}
  std::shared_ptr<client::ChatPanel> getInstace() override { return live; }
  // Replaces any live chat without a check and leaves no line in the journal.
  void open() {
    live = std::make_shared<Chat>(j, [this] { live.reset(); });
    client::tofriendClass = true;
  }
};

using ShopModule = RecModule<client::ShopPanel, Shop>;
using FriendsModule = RecModule<client::FriendsPanel, Friends>;
using PartyModule = RecModule<client::PartyPanel, Party>;
using ProfileModule = RecModule<client::ProfilePanel, Profile>;

}  // namespace panels_test
