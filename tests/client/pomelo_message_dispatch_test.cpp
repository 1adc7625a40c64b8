// One received message may carry several packages: each reaches its handler with its own body,
// an incomplete rest is dropped, and a handler that cleans the dispatcher ends the batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"

namespace {

using nlohmann::json;
using pomelo::Bytes;

// A DATA package around a response message with a one-byte id.
std::string reply(std::uint8_t id, const std::string& body) {
  const std::size_t n = body.size() + 2;
  std::string out{'\x04', '\x00', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
  out += '\x04';
  out += static_cast<char>(id);
  return out + body;
}

pomelo::SocketReport binaryMessage(const std::string& bytes) {
  engine::net::WebSocketEvent e;
  e.type = engine::net::WebSocketEvent::Type::Message;
  e.binary = true;
  e.data = bytes;
  return pomelo::SocketReport::of("msg", e);
}

std::uint8_t idOf(const std::optional<std::string>& id) {
  return static_cast<std::uint8_t>(std::stoi(*id));
}

TEST(PomeloMessageDispatch, BatchedPackagesReachTheirCallbacksWithTheirOwnBodies) {
  auto& registry = pomelo::CallbackHandler::instance();
  std::vector<json> replies;
  const auto a = idOf(registry.register_([&](const json& r) { replies.push_back(r); }));
  const auto b = idOf(registry.register_([&](const json& r) { replies.push_back(r); }));
  pomelo::MessageHandler mh([](const Bytes&) {});
  // Two replies (the second with bytes above 127 that are not UTF-8 in its text), then the
  // head of a third package whose body never came.
  const std::string second = "{\"t\":\"\xC3\xA9\"}";
  mh.handle(binaryMessage(reply(a, R"({"n":1})") + reply(b, second) +
                          std::string("\x04\x00\x00\x09{}", 6)));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], (json{{"n", 1}}));
  EXPECT_EQ(replies[1], json::parse(second));
  EXPECT_FALSE(registry.getCallback(a));
  EXPECT_FALSE(registry.getCallback(b));
}

TEST(PomeloMessageDispatch, AHandlerThatCleansTheDispatcherEndsTheBatch) {
  auto& registry = pomelo::CallbackHandler::instance();
  auto mh = std::make_shared<pomelo::MessageHandler>([](const Bytes&) {});
  int later = 0;
  const auto first = idOf(registry.register_([&](const json&) { mh->clean(); }));
  const auto second = idOf(registry.register_([&](const json&) { ++later; }));
  mh->handle(binaryMessage(reply(first, "{}") + reply(second, "{}")));
  EXPECT_EQ(later, 0);
  registry.unregister(std::to_string(second));
  pomelo::Dictionary::instance().clean();
}

}  // namespace
