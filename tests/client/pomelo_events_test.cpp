/*
 * Checks the two tables through which the client finds its callbacks: requests by numeric id, and
 * events by name. A request callback gets a short id that is reused after a wrap and is dropped
 * once its response has run. Events hold one listener per name, and the emitter keeps server
 * pushes in a table apart from internal events.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventDispatcher.hpp"
#include "libs/others/EventEmitter.hpp"

namespace {

using nlohmann::json;
using pomelo::CallbackHandler;
using pomelo::EventDispatcher;
using pomelo::EventRecord;

TEST(PomeloCallbackHandler, IdsRunFromOneTo126AndWrap) {
  CallbackHandler registry;
  std::vector<int> ran;
  // A null callback gets no id and uses none up, so the next registration still receives "1".
  EXPECT_FALSE(registry.register_(nullptr));
  EXPECT_EQ(registry.count(), 0);
  EXPECT_EQ(*registry.register_([&](const json&) { ran.push_back(1); }), "1");
  for (int i = 2; i <= 126; ++i)
    EXPECT_EQ(*registry.register_([](const json&) {}), std::to_string(i));
  // The 127th takes "1" and replaces the first request's callback.
  EXPECT_EQ(*registry.register_([&](const json&) { ran.push_back(127); }), "1");
  registry.getCallback(1)(json());
  EXPECT_EQ(ran, std::vector<int>{127});
  // Number and text find the same entry; a response runs once.
  EXPECT_TRUE(registry.getCallback(5));
  registry.unregister(5);
  EXPECT_FALSE(registry.getCallback("5"));
  registry.callback("1", json());
  // The first call removed the entry, so this one finds nothing and ran keeps two values.
  registry.callback("1", json());
  EXPECT_EQ(ran, (std::vector<int>{127, 127}));
  // 126 entries less id 5, which was unregistered, and id 1, which was answered.
  EXPECT_EQ(registry.size(), 124u);
  // Only the ids as issued name an entry.
  for (const char* other : {"", "0", "02", "2 ", "+2", "127", "1000", "abc"})
    EXPECT_FALSE(registry.getCallback(other)) << other;
  EXPECT_FALSE(registry.take(std::uint64_t{127}));
  EXPECT_FALSE(registry.getCallback(0));
  // take hands out the callback and removes it in one step, so the same id given as text finds
  // nothing afterwards.
  EXPECT_TRUE(registry.take(std::uint64_t{2}));
  EXPECT_FALSE(registry.take("2"));
  EXPECT_EQ(registry.size(), 123u);
}

TEST(PomeloEvents, OneListenerPerNameAndRemovalByName) {
  EventDispatcher table;
  std::vector<std::string> heard;
  table.addEventListener("onChat", [&](const EventRecord&) { heard.push_back("first"); });
  table.addEventListener("onChat", [&](const EventRecord& e) { heard.push_back(e.name); });
  table.dispatchEvent({"onChat", json()});
  EXPECT_EQ(heard, std::vector<std::string>{"onChat"});
  table.removeEventListener("onChat", nullptr);
  EXPECT_TRUE(table.hasEventListener("onChat"));
  // Removal goes by name: this function was never registered, yet it clears the entry. A null one,
  // as above, leaves it alone.
  table.removeEventListener("onChat", [](const EventRecord&) {});
  EXPECT_FALSE(table.hasEventListener("onChat"));
  table.dispatchEvent({"", json()});
}

TEST(PomeloEvents, EmitterKeepsPushesApartFromItsOwnEvents) {
  auto& emitter = pomelo::EventEmitter::instance();
  std::vector<std::string> heard;
  emitter.register_("7", [&](const EventRecord& e) { heard.push_back("event " + e.name); });
  emitter.register_("onc", [&](const EventRecord&) { heard.push_back("internal onc"); });
  emitter.registerPush("onChat",
                       [&](const EventRecord& e) { heard.push_back("push " + e.data.dump()); });
  // The number 7 reaches the listener registered under the text "7".
  emitter.emit(7);
  emitter.emitPush("onc", json{{"x", 1}});  // a push named like an internal event
  emitter.emitPush("onChat", json{{"m", 1}});
  EXPECT_EQ(heard, (std::vector<std::string>{"event 7", "push {\"m\":1}"}));
  // The emitter is one shared instance and the listeners capture a local vector, so they must be
  // removed before the test returns.
  const pomelo::EventEmitter::Listener any = [](const EventRecord&) {};
  emitter.unregister("7", any);
  emitter.unregister("onc", any);
  emitter.unregisterPush("onChat", any);
}

}  // namespace
