#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/net/IoService.hpp>
#include <testing/Driver.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/RunModules.hpp"

namespace {

// Whatever one run leaves in its flags and configuration, the next runtime starts from a fresh
// launch, with no reset call in between.
TEST(RunState, EachRuntimeStartsFromAFreshLaunch) {
  {
    engine::test::Driver first;
    first.runtime().console().setSink([](const std::string&) {});
    first.runtime().service<client::AppState>().makeConfig();
    ASSERT_NE(client::config, nullptr);
    client::toMainmenu = true;
    client::popIsActive = true;
    client::optionalUpdate = false;
    client::run().keyVerCode = 1030;
    client::run().launchArgs = {"--x"};
    EXPECT_TRUE(client::toMainmenu);
  }
  EXPECT_EQ(client::config, nullptr);  // gone with its runtime
  engine::test::Driver second;
  EXPECT_EQ(client::config, nullptr);
  EXPECT_FALSE(client::toMainmenu);
  EXPECT_FALSE(client::popIsActive);
  EXPECT_TRUE(client::optionalUpdate);
  EXPECT_EQ(client::run().keyVerCode, 0);
  EXPECT_TRUE(client::run().launchArgs.empty());
}

}  // namespace

namespace {

// What a module still finds of its run while the run releases it.
struct Seen {
  bool config = true, socketContext = false, runState = false;
};

// A module that looks around as it goes: links close on the socket context then.
struct Watcher : client::Module {
  explicit Watcher(Seen& into) : seen(into) {}
  ~Watcher() override {
    auto& rt = engine::Runtime::current();
    seen.config = client::config != nullptr;
    seen.socketContext = rt.findService<engine::net::IoService>() != nullptr;
    seen.runState = rt.findService<client::RunState>() != nullptr;
  }
  Seen& seen;
};

// However the run first reaches its modules, they go after the configuration and before the
// socket context and the run's state.
TEST(RunState, ModulesAreReleasedBeforeTheSocketContextAndAfterTheConfiguration) {
  for (bool loaderFirst : {true, false}) {
    SCOPED_TRACE(loaderFirst ? "loader reached first" : "configuration made first");
    Seen seen;
    {
      engine::test::Driver run;
      run.runtime().console().setSink([](const std::string&) {});
      client::ModuleLoader& loader =
          loaderFirst ? client::modules() : run.runtime().service<client::AppState>().modules;
      run.runtime().service<client::AppState>().makeConfig();
      EXPECT_EQ(&loader, &client::modules());
      loader.override("test/watcher", [&seen] { return std::make_shared<Watcher>(seen); });
      loader.require("test/watcher");
    }
    EXPECT_FALSE(seen.config);
    EXPECT_TRUE(seen.socketContext);
    EXPECT_TRUE(seen.runState);
  }
}

}  // namespace
