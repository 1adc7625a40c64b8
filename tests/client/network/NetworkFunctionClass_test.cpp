#include "scripts/network/NetworkFunctionClass.hpp"

#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>

#include "scripts/Module.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

TEST(NetworkFunctionClass, LoadTakesItsEntriesAndMakesNoInstance) {
  testsupport::TempDir dir("legacy");
  engine::Runtime rt(testsupport::runtimeOptions(dir.path()));
  NetworkFunctionClass::LoadContext taken;
  taken.pomeloClientClass = std::make_shared<client::Module>();
  const NetworkFunctionClass* cls = NetworkFunctionClass::load(taken);
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls->name(), "NetworkFunctionClass");
  EXPECT_EQ(NetworkFunctionClass::load(taken), cls);  // the class, not a new instance

  auto& s = NetworkFunctionClass::state();
  EXPECT_EQ(s.taken.encodeDecode, nullptr);
  EXPECT_EQ(s.taken.playerClass, nullptr);
  EXPECT_EQ(s.taken.pomeloClientClass, taken.pomeloClientClass);
  EXPECT_TRUE(s.pingSamples.empty() && s.clockOffsets.empty() && s.rangeBuckets.empty());
  EXPECT_EQ(rt.timers().size(), 0u);  // loading starts nothing

  // The two global functions exist; started without a facade they only tick, and stop cleanly.
  startOffSetCal();
  rt.advance(1100);
  stopOffSetCal();
  EXPECT_EQ(rt.timers().size(), 0u);
  EXPECT_NE(client::ModuleTable::global().find(NetworkFunctionClass::kPath), nullptr);
}

}  // namespace
