#include <gtest/gtest.h>

#include <testing/Driver.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"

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
