/*
 * Loads the client's paths module and checks that the network services can then be found under
 * their service keys, idle: no link is up and the reconnection loop is not running. The fixture
 * starts the logger before making the config, and its destructor cuts the link before the base
 * fixture goes away.
 */
#include <gtest/gtest.h>

#include "../frame_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/NetworkFunctionClass.hpp"
#include "scripts/network/PhotonCallbackHelper.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/ReconnectionClass.hpp"
#include "scripts/paths.hpp"

namespace {

class NetworkServices : public frame_test::FrameTest {
 protected:
  NetworkServices() {
    startLogger();
    state().makeConfig();
  }
  ~NetworkServices() override {
    if (auto* net = client::find<PomeloNetworker>()) net->justDisconnect();
    for (int i = 0; i < 3; ++i)
      rt.runPass();
  }
};

TEST_F(NetworkServices, TheLinkServicesLoadFromTheServiceList) {
  auto scripts = state().modules.require<client::paths::PathsModule>(client::paths::kPath);
  scripts->init(client::config->class_);
  auto& services = client::config->class_;
  EXPECT_NE(services.find<PhotonCallbackHelperClass>("POMELO_CALLBACK_HELPER"), nullptr);
  auto* net = services.find<PomeloNetworker>("POMELO_NETWORKER");
  ASSERT_NE(net, nullptr);
  EXPECT_FALSE(net->isConnected());  // nothing connects at load
  auto* legacy = services.find<NetworkFunctionClassModule>("NETWORK_CLASS");
  ASSERT_NE(legacy, nullptr);
  EXPECT_STREQ(legacy->theClass->name(), "NetworkFunctionClass");
  // The legacy class must have taken the same networker the list hands out, not one of its own.
  EXPECT_EQ(NetworkFunctionClass::state().taken.networker(), net);
  auto* loop = services.find<ReconnectionClass>("RECONNECTION");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->className(), "ReconnectionClass");
  EXPECT_FALSE(loop->running());
}

}  // namespace
