/*
 * Runs the performance meter on a simulated runtime with a fixed frame rate, then checks the
 * listener table of ObjectBase. The meter's labels change as frames run, so the tests step or
 * advance the driver before they read a text. The listener test needs no runtime.
 */
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "libs/custom_libs/performance.hpp"
#include "libs/others/ObjectBase.hpp"

namespace {

TEST(PerformanceMeter, CountsFramesDropsAndTraffic) {
  engine::test::Driver driver;
  auto& rt = driver.runtime();
  client::performance meter(rt);
  meter.newPerformanceMeter();
  meter.bytesCount();
  driver.step();
  driver.step();
  // 30 frames a second: 33.3 ms a frame (rounded down, 29 or 30).
  const std::string& shown = meter.meterLabel()->text();
  // rfind with position 0 is a "starts with" test, as the rest of the text varies.
  EXPECT_TRUE(shown.rfind("fps : 30", 0) == 0 || shown.rfind("fps : 29", 0) == 0) << shown;
  EXPECT_NE(shown.find("TexMem: "), std::string::npos);
  EXPECT_NE(shown.find("GarbageMem: "), std::string::npos);
  driver.advance(500);
  EXPECT_EQ(meter.fpsDropCount(), 0);
  // Tapping the meter stops its updates and fades it.
  const std::string frozen = meter.meterLabel()->text();
  ASSERT_TRUE(driver.tap(*meter.meterLabel()));
  driver.advance(200);
  EXPECT_EQ(meter.meterLabel()->text(), frozen);
  EXPECT_LT(meter.meterLabel()->alpha(), 0.1);

  // The counter is a service of the runtime, and the label picks it up on the next frame: 2048 /
  // 1024 gives 2.00 KB. It still updates after the meter itself was tapped.
  rt.service<client::TrafficCounter>().bytesSent = 2048;
  driver.step();
  EXPECT_EQ(meter.bytesLabel()->text(), "bytesSent  2.00 KB");
}

TEST(PerformanceMeter, SlowFramesAreCountedUntilTheCounterIsTouched) {
  auto options = engine::test::Driver::defaultOptions();
  options.fps = 10;
  engine::test::Driver driver(options);
  client::performance meter(driver.runtime());
  meter.newPerformanceMeter();
  // At 10 frames a second this is about five frames of 100 ms. The check asks for at least three
  // drops, so it does not hang on the exact frame where counting begins.
  driver.advance(500);
  EXPECT_EQ(meter.meterLabel()->text().rfind("fps : 10", 0), 0u) << meter.meterLabel()->text();
  EXPECT_GE(meter.fpsDropCount(), 3);
  EXPECT_EQ(meter.dropLabel()->text(), "fpsDropCnt  " + std::to_string(meter.fpsDropCount()));
  ASSERT_TRUE(driver.tap(*meter.dropLabel()));
  // The tap resets the count; one is allowed because a slow frame may run with the tap itself.
  EXPECT_LE(meter.fpsDropCount(), 1);
}

TEST(ObjectEvents, ListenersByNameInOrderRemovedById) {
  client::ObjectBase object("Thing");
  std::vector<std::string> log;
  auto first = object.addEventListener("ping", [&](const nlohmann::json& e) {
    log.push_back("1:" + e.value("name", std::string()));
  });
  object.addEventListener("ping", [&](const nlohmann::json& e) {
    log.push_back("2:" + std::to_string(e.value("n", 0)));
  });
  // The result tells whether a listener was there. The event also gains its "name", which the
  // first listener logs although the sender gave only n.
  EXPECT_TRUE(object.dispatchEvent("ping", {{"n", 5}}));
  EXPECT_FALSE(object.dispatchEvent("pong"));
  EXPECT_TRUE(object.removeEventListener("ping", first));
  EXPECT_FALSE(object.removeEventListener("ping", first));
  object.dispatchEvent("ping", {{"n", 6}});
  EXPECT_EQ(log, (std::vector<std::string>{"1:ping", "2:5", "2:6"}));
  // A listener that removes itself while dispatching does not disturb the others.
  client::EventListeners::ListenerId self = 0;
  int calls = 0;
  // The id is known only once addEventListener returns, so the lambda captures self by reference
  // and reads it at dispatch.
  self = object.addEventListener("once", [&](const nlohmann::json&) {
    ++calls;
    object.removeEventListener("once", self);
  });
  object.dispatchEvent("once");
  object.dispatchEvent("once");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(object.hasEventListener("once"));
}

}  // namespace
