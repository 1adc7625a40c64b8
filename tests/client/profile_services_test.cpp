#include <gtest/gtest.h>

#include "frame_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/paths.hpp"

namespace {

class ProfileServices : public frame_test::FrameTest {
 protected:
  ProfileServices() {
    std::filesystem::remove_all(rt.dataDir());
    startLogger();
    state().makeConfig();
  }
};

}  // namespace

// The three services load from the service list and share the one profile store.
TEST_F(ProfileServices, LoadFromTheServiceListAndShareTheStore) {
  client::paths::PathsModule paths;
  paths.init(client::config->class_);
  auto profile = client::findShared<ProfileManager>();
  auto dealer = client::findShared<dbDealer>();
  auto unlock = client::findShared<unlockManager>();
  ASSERT_TRUE(profile && dealer && unlock);
  profile->initialize();
  profile->setDrawTools(nlohmann::json::array({"DD", "DE"}));
  EXPECT_TRUE(unlock->checkAllColorsUnlocked());
  EXPECT_EQ(unlock->getText(45), "Win 5 party games ");
  // Without a connected link a request is dropped and its callback never comes.
  bool called = false;
  dealer->getLevelDetails(nullptr, [&](const nlohmann::json&) { called = true; });
  rt.advance(100);
  EXPECT_FALSE(called);
}
