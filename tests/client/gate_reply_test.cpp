// The gate's reply: which connector address the callback gets for each shape of reply.
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <optional>
#include <string>
#include <utility>

#include "libs/pomelo_client/pomelo_dependencies/classes/GateConnecter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using Address = std::optional<std::pair<std::string, int>>;

// The reply is built by hand and passed straight to the parser, so the test server just gives the
// gate a port to connect to. A port may be a number or text with blanks around it, but 0, 70000,
// which is above 65535, and trailing letters all give no address.
TEST(GateReply, PortAsNumberOrTextWithinRange) {
  testsupport::TempDir dir{"gate-reply"};
  engine::Runtime rt{testsupport::runtimeOptions(dir.path())};
  testsupport::WsTestServer server;
  struct Row {
    const char* body;
    Address expected;
  };
  const Row rows[] = {
      {R"({"code":200,"host":"10.0.0.7","port":3014})", std::make_pair("10.0.0.7", 3014)},
      {R"({"code":200,"host":"10.0.0.7","port":"3014"})", std::make_pair("10.0.0.7", 3014)},
      {R"({"code":200,"host":"10.0.0.7","port":" 3014 "})", std::make_pair("10.0.0.7", 3014)},
      {R"({"code":200,"host":"10.0.0.7","port":"70000"})", std::nullopt},
      {R"({"code":200,"host":"10.0.0.7","port":"3014abc"})", std::nullopt},
      {R"({"code":200,"host":"10.0.0.7","port":0})", std::nullopt},
      {R"({"code":200,"port":3014})", std::nullopt},
      {R"({"code":200,"host":7,"port":3014})", std::nullopt},
  };
  for (const Row& row : rows) {
    auto gate = std::make_shared<pomelo::GateConnecter>();
    // Two levels of optional: the outer one tells whether the callback ran, the inner one whether
    // it got an address.
    std::optional<Address> got;
    // The callback has to be registered before the reply is parsed, as the parser hands its result
    // to it.
    gate->getHostAddress([&](Address a) { got = std::move(a); }, "127.0.0.1", server.port());
    const std::string text = row.body;
    const pomelo::Bytes body(text.begin(), text.end());
    auto message =
        pomelo::Message::encode(std::uint32_t{4}, pomelo::Message::TYPE_RESPONSE, 0, {}, &body);
    ASSERT_TRUE(message);
    gate->parseTheHost(*message);
    ASSERT_TRUE(got) << row.body;  // a reply with code 200 always ends the query
    EXPECT_EQ(*got, row.expected) << row.body;
    // Ends this gate before the next row makes its own.
    gate->clean();
  }
}

}  // namespace
