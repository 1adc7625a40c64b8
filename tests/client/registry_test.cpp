/*
 * Exercises how modules are loaded by path and held under keys: the service registry, the screen
 * registry, the libraries and the loader below them. Most tests replace a path's factory through
 * state().modules.override, run the real list loader, then look at the registry and the printed
 * log. The overrides must be in place before init runs, because that is when the factories are
 * called. A last test builds a module table of its own, without the fixture, to check how repeated
 * registrations are reported.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "frame_fixture.hpp"
#include "libs/libs.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/paths.hpp"

#include <engine/storage/Preferences.hpp>

namespace {

using frame_test::FrameTest;

// Stands in for a real service. It carries its key so that a test can tell which factory produced
// the object it got back, and its type gives the typed lookups something to match or miss.
struct Service : client::Module {
  explicit Service(std::string k) : key(std::move(k)) {}
  std::string key;
};

class Registries : public FrameTest {
 protected:
  // The configuration must be made here, before a test body runs, since cfg() dereferences
  // client::config without a check.
  Registries() {
    startLogger();
    state().makeConfig();
  }
  client::CustomConfig& cfg() { return *client::config; }
};

TEST_F(Registries, FindAnswersNullAndRequireThrowsForAbsentKeys) {
  client::Registry reg;
  reg.put("A", std::make_shared<Service>("A"));
  EXPECT_EQ(reg.find("B"), nullptr);
  EXPECT_EQ(reg.find<client::Logger>("A"), nullptr);  // present, but of another kind
  EXPECT_NE(reg.find<Service>("A"), nullptr);
  // The pairs differ in how they report the same two misses: find answers null both for an absent
  // key and for a wrong type, while require throws RegistryError for both.
  EXPECT_THROW(reg.require("B"), client::RegistryError);
  EXPECT_THROW(reg.require<client::Logger>("A"), client::RegistryError);
  EXPECT_EQ(reg.require<Service>("A").key, "A");
}

TEST_F(Registries, ListsAreCompleteAndKeysUnique) {
  EXPECT_EQ(client::paths::_CLASS.size(), 23u);
  EXPECT_EQ(client::paths::_UI.size(), 37u);
  EXPECT_EQ(client::libs::NAMES.size(), 6u);
  std::set<std::string> keys;
  for (const auto& e : client::paths::_CLASS)
    keys.insert(e.key);
  for (const auto& e : client::paths::_UI)
    keys.insert(e.key);
  // 23 class entries and 37 screen entries give 60 only if no key repeats inside a list or across
  // the two; one shared key would leave 59.
  EXPECT_EQ(keys.size(), 60u);
  EXPECT_STREQ(client::paths::_CLASS.front().key, "PROFILE_MANAGER");
  EXPECT_STREQ(client::paths::_CLASS[15].key, "SYSTEM_EVENT_HANDLER");
  EXPECT_STREQ(client::paths::_CLASS[16].path, "scripts/Firebase");
  EXPECT_STREQ(client::paths::_CLASS.back().path, "scripts/network/ReconnectionClass");
}

// Each service sees, while it loads, exactly the services listed before it.
TEST_F(Registries, ServicesLoadInListOrderAndSeeOnlyEarlierEntries) {
  std::vector<std::vector<std::string>> seen;
  for (const auto& e : client::paths::_CLASS) {
    std::string key = e.key;
    // The factory runs later, inside init, so key is captured by value: the loop's own string is
    // gone by then. seen and the fixture outlive the call and are held by reference.
    state().modules.override(e.path, [&, key] {
      // The snapshot is taken before the service is returned, so a service's own key is not in its
      // own list.
      seen.push_back(cfg().class_.keys());
      return std::make_shared<Service>(key);
    });
  }
  auto scripts = state().modules.require<client::paths::PathsModule>(client::paths::kPath);
  scripts->init(cfg().class_);
  // This must stop the test on failure, because the loop below uses the same index for seen and
  // for _CLASS.
  ASSERT_EQ(seen.size(), 23u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Entry i sees i keys: the first service sees an empty registry, and the last, at index 22,
    // sees 22 keys. The inner loop then checks that they also stand in list order.
    ASSERT_EQ(seen[i].size(), i) << client::paths::_CLASS[i].key;
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_EQ(seen[i][j], client::paths::_CLASS[j].key);
  }
  EXPECT_EQ(cfg().class_.require<Service>("RECONNECTION").key, "RECONNECTION");
  EXPECT_TRUE(printed(" Loaded class:  scripts/class/ProfileManager"));
}

TEST_F(Registries, FailingOrMissingServiceLeavesKeyAbsentAndLoadingGoesOn) {
  for (const auto& e : client::paths::_CLASS) {
    std::string key = e.key;
    if (key == "DATABASE_HANDLER") {
      state().modules.override(e.path, []() -> std::shared_ptr<client::Module> {
        throw std::runtime_error("bad record");
      });
    } else if (key != "UNLOCK_MANAGER") {  // left to the module table: it finds no profile store
      // key is copied into the factory for the same reason as above: it is called after this loop
      // has ended.
      state().modules.override(e.path, [key] { return std::make_shared<Service>(key); });
    }
  }
  auto scripts = state().modules.require<client::paths::PathsModule>(client::paths::kPath);
  scripts->init(cfg().class_);
  EXPECT_TRUE(printed(" WARNING : Class could not be loaded :  DATABASE_HANDLER bad record"));
  EXPECT_TRUE(
      printed(" WARNING : Class could not be loaded :  UNLOCK_MANAGER the profile store is not "
              "loaded"));
  EXPECT_FALSE(cfg().class_.has("DATABASE_HANDLER"));
  EXPECT_FALSE(cfg().class_.has("UNLOCK_MANAGER"));
  // 23 entries less the two that failed. A failure costs its own key only, and the last entry of
  // the list is still reached.
  EXPECT_EQ(cfg().class_.size(), 21u);
  EXPECT_TRUE(cfg().class_.has("POMELO_CLIENT_CLASS"));
  EXPECT_TRUE(cfg().class_.has("RECONNECTION"));
}

TEST_F(Registries, ScreenRegistryLoadsModulesByPathAndAnswersNullWhenMissing) {
  cfg().ui = client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
  for (const auto& e : client::paths::_UI)
    EXPECT_EQ(cfg().ui.path(e.key), e.path);
  EXPECT_FALSE(cfg().ui.path("NO_SUCH_SCREEN"));

  std::shared_ptr<client::Module> live;
  int loads = 0;
  // live is captured by reference, so the screen module answers with whatever live holds at the
  // moment of asking. That lets one loaded module report no screen, then a screen, then none
  // again.
  state().modules.override("scripts/class/shopClass", [&] {
    ++loads;
    return std::make_shared<client::ScreenModule>([&] { return live; });
  });
  EXPECT_EQ(cfg().ui.instance("SHOP_CLASS"), nullptr);
  live = std::make_shared<client::Module>();
  EXPECT_EQ(cfg().ui.instance("SHOP_CLASS"), live);
  live.reset();
  EXPECT_EQ(cfg().ui.instance("SHOP_CLASS"), nullptr);
  // Addresses are compared, so this holds only if require and find hand out the same module object
  // and not an equal one.
  EXPECT_EQ(&cfg().ui.require("SHOP_CLASS"), cfg().ui.find("SHOP_CLASS"));
  EXPECT_EQ(loads, 1);  // loaded once, then the same module object
  // A screen whose module is not there.
  state().modules.override("scripts/class/addFriendToPartypopup",
                           []() -> std::shared_ptr<client::Module> {
                             throw client::ModuleNotFound("scripts/class/addFriendToPartypopup");
                           });
  // With the module missing, instance and find answer null and a warning is printed, while require
  // lets ModuleNotFound through. A key that was not in the list at all is a different error,
  // RegistryError.
  EXPECT_EQ(cfg().ui.instance("ADD_FRIENDS_TO_PARTY"), nullptr);
  EXPECT_EQ(cfg().ui.find("ADD_FRIENDS_TO_PARTY"), nullptr);
  EXPECT_TRUE(printedFragment("WARNING : Class could not be loaded :  ADD_FRIENDS_TO_PARTY"));
  EXPECT_THROW(cfg().ui.require("ADD_FRIENDS_TO_PARTY"), client::ModuleNotFound);
  EXPECT_THROW(cfg().ui.require("NO_SUCH_SCREEN"), client::RegistryError);
}

TEST_F(Registries, LibrariesLoadUnderTheirKeysAndMissingOnesAreWarned) {
  state().modules.override("libs/custom_libs/textureManager",
                           [] { return std::make_shared<Service>("tm"); });
  // A library whose module cannot be found.
  state().modules.override("libs/custom_libs/AudioManager",
                           []() -> std::shared_ptr<client::Module> {
                             throw client::ModuleNotFound("libs/custom_libs/AudioManager");
                           });
  auto libs = state().modules.require<client::libs::LibsModule>(client::libs::kPath);
  libs->init();
  EXPECT_EQ(libs->files().require<Service>("TEXTURE_MANAGER").key, "tm");
  EXPECT_TRUE(printed(" Loaded lib :  textureManager"));
  // Only the start of the message is compared, since the rest comes from the exception's own text.
  EXPECT_TRUE(printedFragment(" WARNING : Lib could not be loaded :  AudioManager module "));
  EXPECT_EQ(libs->getLib("AUDIO_MANAGER"), nullptr);
}

TEST_F(Registries, LoaderRetriesAFailedModuleAndRejectsALoadLoop) {
  int attempts = 0;
  state().modules.override("a/flaky", [&]() -> std::shared_ptr<client::Module> {
    // Call 1 throws and call 2 succeeds. The two further requires compared below get the kept
    // module, so attempts stays at 2; keeping the failure would have made the second require throw
    // too.
    if (++attempts == 1) throw std::runtime_error("first time");
    return std::make_shared<client::Module>();
  });
  EXPECT_THROW(state().modules.require("a/flaky"), std::runtime_error);
  EXPECT_NE(state().modules.require("a/flaky"), nullptr);
  EXPECT_EQ(state().modules.require("a/flaky"), state().modules.require("a/flaky"));
  EXPECT_EQ(attempts, 2);

  // The factory asks for its own path while that path is still loading. The loader has to notice
  // this and throw, as otherwise the two would call each other until the stack ran out.
  state().modules.override("a/loop", [&] { return state().modules.require("a/loop"); });
  EXPECT_THROW(state().modules.require("a/loop"), std::runtime_error);
}

}  // namespace

namespace {

TEST_F(Registries, PlainClassesAreHeldAsModules) {
  // ProfileManager comes from the real module table here, not from an override, so the typed
  // lookups below are tried on a class of the game.
  cfg().class_.put("PROFILE_MANAGER", state().modules.require("scripts/class/ProfileManager"));
  auto* store = cfg().class_.find<ProfileManager>("PROFILE_MANAGER");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(&cfg().class_.require<ProfileManager>("PROFILE_MANAGER"), store);
  EXPECT_EQ(cfg().class_.find<client::Logger>("PROFILE_MANAGER"), nullptr);
  auto prefs = state().modules.require<engine::storage::Preferences>("libs/custom_libs/preference");
  // Requiring the path yields the runtime's own service object. A separate instance would split
  // the stored preferences between two owners.
  EXPECT_EQ(prefs.get(), &rt.service<engine::storage::Preferences>());
}

}  // namespace

namespace {

TEST(ModuleTableTest, SecondRegistrationOfAPathIsRecorded) {
  client::ModuleTable table;
  table.add("x/one", [] { return std::make_shared<client::Module>(); });
  table.add("x/two", [] { return std::make_shared<client::Module>(); });
  EXPECT_TRUE(table.duplicates().empty());
  table.add("x/one", [] { return std::make_shared<client::Module>(); });
  // The repeated path is listed once, and x/two, added a single time, is not listed.
  EXPECT_EQ(table.duplicates(), std::vector<std::string>{"x/one"});
  EXPECT_TRUE(client::ModuleTable::global().duplicates().empty());  // the game's own table
}

}  // namespace
