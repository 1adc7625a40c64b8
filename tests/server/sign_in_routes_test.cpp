// The stand-in's sign-in routes, called straight on its route table.
#include <gtest/gtest.h>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {
// Declared by hand, so the signature and namespace must match the definition or the test will not
// link.
void registerBuiltinRoutes(RouteTable& table);
}

namespace {

using nlohmann::json;
using namespace pictorio::server;

TEST(SignInRoutes, UserNamesAreUniqueAcrossAccounts) {
  Server server;
  RouteTable table;
  registerBuiltinRoutes(table);
  State state;
  auto handler = table.find("connector.gameHandler.usernameAuth");
  ASSERT_TRUE(handler);
  // Every call shares one `State`, which is how names are remembered. The session is null, so the
  // route has to work without one, and a missing reply becomes JSON null.
  auto ask = [&](const json& body) {
    Request req{server, nullptr, state, "connector.gameHandler.usernameAuth", body, false, {}};
    return handler(req).value_or(json());
  };
  struct Row {
    json body, reply;
  } rows[] = {
      {{{"username", "ab.c"}, {"uid", "P1"}, {"platform", "android"}}, {{"valid", true}}},
      {{{"username", "ab.c"}, {"uid", "P2"}, {"platform", "android"}}, {{"valid", false}}},
      {{{"username", "ab.c"}, {"uid", "P1"}, {"platform", "ios"}}, {{"valid", true}}},
      {{{"username", "other"}, {"uid", "P1"}}, {{"valid", true}}},
      // P1 moved on: its earlier name is free.
      {{{"username", "ab.c"}, {"uid", "P2"}}, {{"valid", true}}},
  };
  // The row order matters: P2 is refused "ab.c" while P1 holds it, and gets it once P1 has taken
  // "other".
  for (const auto& r : rows)
    EXPECT_EQ(ask(r.body), r.reply) << r.body;
  EXPECT_TRUE(ask(json{{"uid", "P1"}}).contains("error"));
  EXPECT_TRUE(ask(nullptr).contains("error"));
}

}  // namespace
