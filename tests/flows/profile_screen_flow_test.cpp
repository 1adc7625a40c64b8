// The profile screen against the stand-in server over loopback: opened from the menu's Profile
// button, an avatar bought with coins and chosen, a saved drawing shared.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <engine/display/ScrollView.hpp>

#include "app_flow_fixture.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"
#include "scripts/class/profileClass.hpp"

namespace {

using client::profileClass;
using nlohmann::json;

class ProfileScreenFlow : public appflow::AppFlowTest {
 protected:
  ProfileScreenFlow() : AppFlowTest("profile-screen-flow") {}

  json account() {
    json out;
    const std::string uid = guest;
    server->call([&out, uid](pictorio::server::State& s) { out = s.data["accounts"][uid]; });
    return out;
  }
  // The menu's Profile button, pressed until the screen is up with its sections (a loaded
  // machine may hold the menu's lock a moment longer).
  std::shared_ptr<profileClass> openFromMenu() {
    auto menu = client::mainMenuUiClass::getInstace();
    EXPECT_TRUE(menu);
    if (!menu) return nullptr;
    auto* button = menu->control("profile");
    EXPECT_TRUE(button);
    if (!button) return nullptr;
    const bool up = pump([&] {
      if (!profileClass::getInstace()) {
        driver->tap(*button->group());
        wait(100);
      }
      auto p = profileClass::getInstace();
      return p && p->avatarStrip && p->drawingStrip;
    });
    EXPECT_TRUE(up);
    wait(400);  // the slide-up
    return profileClass::getInstace();
  }
  bool tapNamed(const std::string& name) {
    auto o = driver->findByName(name);
    const bool hit = o && driver->tap(*o);
    driver->step();
    return hit;
  }
};

TEST_F(ProfileScreenFlow, BuyingAnAvatarChangesTheRecord) {
  launch();
  ASSERT_EQ(profile().getCoinsCount(), 1000);
  auto p = openFromMenu();
  ASSERT_TRUE(p);
  wait(2000);  // past the menu's own first look at the level
  const std::size_t levelAsks = sent("connector.dataBaseHandler.getLevelDetails").size();
  ASSERT_TRUE(tapNamed("buyAvatar_a1"));  // 900 coins
  driver->tap(540 + 250, 960 + 230);      // the confirmation's Yes
  ASSERT_TRUE(
      pump([&] { return profile().getcurrentavatar() == std::optional<std::string>("a1"); }));
  const json a = account();
  EXPECT_EQ(a["profile"]["coins"], 100);
  EXPECT_EQ(a["profile"]["currentAvatar"], "a1");
  EXPECT_NE(a["profile"]["avatar"].get<std::string>().find("a1"), std::string::npos);
  EXPECT_EQ(profile().getCoinsCount(), 100);
  EXPECT_EQ(p->coinscountTxt->text(), "100");
  EXPECT_TRUE(p->avatarTiles["a1"].tick->isVisible());
  // The choice counts towards the level: the map asks the server again.
  ASSERT_TRUE(pump([&] {
    wait(50);
    return sent("connector.dataBaseHandler.getLevelDetails").size() > levelAsks;
  }));
  wait(300);
  EXPECT_FALSE(spinnerUp());
}

TEST_F(ProfileScreenFlow, SharingADrawingTellsTheServer) {
  launch();
  const auto file =
      driver->display().pathFor(profileClass::drawingFile(0), engine::display::BaseDir::Documents);
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(engine::test::writePng(file, 8, 8, std::vector<std::uint32_t>(64, 0xff204080)));
  auto p = openFromMenu();
  ASSERT_TRUE(p);
  p->page->setContentPosition(0, p->page->minY());
  driver->step();
  const std::size_t levelAsks = sent("connector.dataBaseHandler.getLevelDetails").size();
  ASSERT_TRUE(tapNamed("share_0"));
  ASSERT_TRUE(pump([&] { return account().value("shares", 0) == 1; }));
  ASSERT_TRUE(pump([&] {
    wait(50);
    return sent("connector.dataBaseHandler.getLevelDetails").size() > levelAsks;
  }));
  EXPECT_FALSE(profile().getFaceNGmailIsLive());
  EXPECT_EQ(events("mainmenu_profile_share").size(), 1u);
}

}  // namespace
