// The main menu against the stand-in server over loopback: the lives poll and its countdown,
// and the free-treasure cooldown the server keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "app_flow_fixture.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"

namespace {

using nlohmann::json;

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class MainMenuFlow : public appflow::AppFlowTest {
 protected:
  MainMenuFlow() : AppFlowTest("main-menu-flow") {}

  // The guest's lives on the server: `count`, the last one gained `ago` seconds back.
  void setLives(int count, double ago) {
    const std::string uid = guest;
    server->call([uid, count, ago](pictorio::server::State& s) {
      s.data["lives"] = {{"refillSeconds", 600}, {"max", 5}};
      s.data["accounts"][uid]["profile"]["life"] =
          json{{"count", count}, {"lastTime", nowSeconds() - ago}}.dump();
    });
  }
  std::shared_ptr<client::mainMenuUiClass> menu() { return client::mainMenuUiClass::getInstace(); }
  std::string refill() { return menu()->lives()->rowText()->text(); }
};

TEST_F(MainMenuFlow, LivesPollRefillCountdownAndScreenshot) {
  launch();
  ASSERT_TRUE(menu());
  // A new guest has all five lives: the hearts fill and the poll stops.
  ASSERT_TRUE(pump([&] { return !menu()->lives()->polling(); }));
  EXPECT_EQ(profile().getLifeCount(), 5);
  EXPECT_FALSE(menu()->lives()->row()->isVisible());

  // Two lives left, the next one 30 s into its ten minutes: the next menu shows the countdown.
  setLives(2, 30);
  client::mainMenuUiClass::CreateParams p;
  p.group = menu()->getGroup()->parentShared();
  menu()->remove();
  client::mainMenuUiClass::create(p);
  ASSERT_TRUE(pump([&] { return menu()->lives()->counting(); }));
  EXPECT_EQ(profile().getLifeCount(), 2);
  EXPECT_TRUE(menu()->lives()->row()->isVisible());
  wait(1100);
  const std::regex shape("Refills in  09:[0-9][0-9]");
  const std::string first = refill();
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  wait(2000);
  EXPECT_NE(refill(), first);
  EXPECT_TRUE(std::regex_match(refill(), shape)) << refill();
  const json record = profile().getValOflifeTimer();
  EXPECT_EQ(record["currentLife"], 2);
  EXPECT_EQ(record["minutes"], 9);

  testsupport::TempDir shots("main-menu-flow-shot");
  ASSERT_TRUE(driver->screenshot(shots / "menu.png"));
  EXPECT_GT(std::filesystem::file_size(shots / "menu.png"), 10000u);
}

TEST_F(MainMenuFlow, FreeTreasureCooldownFromTheServer) {
  launch();
  ASSERT_TRUE(menu());
  const std::string uid = guest;
  // The server recorded a play 15 s ago with a one-minute cooldown.
  server->call([uid](pictorio::server::State& s) {
    s.data["ads"] = {{"cooldownSeconds", 60}};
    s.data["accounts"][uid]["adTime"] = nowSeconds() - 15;
  });
  client::mainMenuUiClass::CreateParams p;
  p.group = menu()->getGroup()->parentShared();
  menu()->remove();
  client::mainMenuUiClass::create(p);
  ASSERT_TRUE(pump([&] { return menu()->freeTreasure()->counting(); }));
  EXPECT_FALSE(menu()->control("rewardBtn")->visible());
  const std::string text = menu()->freeTreasure()->text()->text();
  EXPECT_TRUE(std::regex_match(text, std::regex("00:4[0-9]"))) << text;
}

}  // namespace
