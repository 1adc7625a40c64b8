#pragma once

// The profile screen on a headless run: the menu fixture's store, catalogues and recording link,
// a recording level map and the picture loader, and the screen opened as the menu opens it.

#include <engine/display/ScrollView.hpp>
#include <memory>
#include <string>

#include "menu_fixture.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/profileClass.hpp"
#include "scripts/class/spinnerClass.hpp"

namespace profile_test {

// A level map that counts the level refreshes it is asked for.
struct RecordingMap : BackGroundScreen, client::Module {
  void updateLevel() override { ++updates; }
  int updates = 0;
};
struct RecordingMapModule : client::ScreenModule, BackGroundModule {
  RecordingMapModule()
      : client::ScreenModule([this]() -> std::shared_ptr<client::Module> { return live; }) {}
  std::shared_ptr<BackGroundScreen> getInstace() override { return live; }
  std::shared_ptr<RecordingMap> live = std::make_shared<RecordingMap>();
};

class ProfileTest : public menu_test::MenuTest {
 protected:
  ProfileTest() {
    state().modules.override("scripts/class/backGroundClass", [this] {
      mapModule = std::make_shared<RecordingMapModule>();
      return mapModule;
    });
    pictures = state().modules.require<client::fetchProfilePic>(client::fetchProfilePic::kPath);
    client::config->class_.put("PROFILEPIC_DEALER", pictures);
    liveMenu();
  }
  ~ProfileTest() override {
    if (auto p = client::profileClass::getInstace()) p->clearAll();
  }

  // Opens the screen through the menu's panel protocol and lets the sections fill.
  std::shared_ptr<client::profileClass> open(double settleMs = 800) {
    client::BottomPanels panels;
    if (!group) group = engine::display::newGroup(display().stageShared());
    panels.toggleProfile(group);
    driver.advance(settleMs);
    return client::profileClass::getInstace();
  }
  int mapUpdates() const { return mapModule && mapModule->live ? mapModule->live->updates : 0; }
  bool tapNamed(const std::string& name) {
    auto o = driver.findByName(name);
    return o && driver.tap(*o);
  }
  bool visible(const std::string& name) {
    auto o = driver.findByName(name);
    return o && o->isVisible();
  }
  bool onScreenText(const std::string& s) {
    auto t = driver.findText(s);
    return t && engine::test::Driver::onScreen(*t);
  }
  // The coin confirmation's Yes and No.
  void yes() { driver.tap(540 + 250, 960 + 230); }
  void no() { driver.tap(540 - 250, 960 + 230); }
  static bool up(const std::shared_ptr<client::spinnerClass>& s) {
    auto g = s ? s->getGroup() : nullptr;
    return g && g->exists();
  }

  std::shared_ptr<engine::display::Group> group;
  std::shared_ptr<RecordingMapModule> mapModule;
  std::shared_ptr<client::fetchProfilePic> pictures;
};

}  // namespace profile_test
