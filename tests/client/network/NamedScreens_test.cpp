#include <gtest/gtest.h>

#include "../frame_fixture.hpp"
#include "scripts/network/AppNetworkPorts.hpp"
#include "scripts/paths.hpp"

namespace {

using nlohmann::json;

// A screen module that offers its operations by name only.
struct NamedLobbyScreen {
  std::vector<std::string> calls;
  std::shared_ptr<client::Module> instance;
  bool open = true;
};

class NamedScreens : public frame_test::FrameTest {
 protected:
  NamedScreens() {
    startLogger();
    state().makeConfig();
    client::config->ui =
        client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
  }
};

TEST_F(NamedScreens, TheLinkReachesScreensThatOfferOperationsByName) {
  auto screen = std::make_shared<NamedLobbyScreen>();
  screen->instance = std::make_shared<client::Module>();
  for (const char* name : {"COUNTDOWN", "createPlayers", "destroy"}) {
    std::string n = name;
    NamedLobbyScreen* self = screen.get();  // no cycle through the instance
    screen->instance->expose(n, [self, n](const client::Call& c) {
      self->calls.push_back(n + " " + c.args.dump());
      return client::Reply{};
    });
  }
  // The inner function reads open on each request for the instance, so clearing the flag later
  // closes the screen for a module already handed out.
  state().modules.override("scripts/class/lobbyClass", [screen] {
    return std::make_shared<client::ScreenModule>(
        [screen] { return screen->open ? screen->instance : nullptr; });
  });

  NetworkPorts ports = appNetworkPorts();
  auto lobbyModule = std::dynamic_pointer_cast<LobbyModule>(ports.screenModule("LOBBY_CLASS"));
  ASSERT_NE(lobbyModule, nullptr);
  auto lobby = lobbyModule->getinstance();
  ASSERT_NE(lobby, nullptr);
  lobby->COUNTDOWN(json{{"t", 4}});
  lobby->createPlayers(1, json::array({1, 2}));
  lobby->destroy();
  // One object argument arrives as it is, two arguments are packed into an array, so 1 and [1,2]
  // become [1,[1,2]], and no arguments arrive as an empty object.
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"COUNTDOWN {\"t\":4}",
                                                     "createPlayers [1,[1,2]]", "destroy {}"}));
  screen->open = false;
  EXPECT_EQ(lobbyModule->getinstance(), nullptr);
  EXPECT_EQ(lobbyModule->new_(nullptr), nullptr);  // a named module cannot be built here

  // A screen whose module is not there is simply not open.
  EXPECT_EQ(ports.screenModule("FRIENDS_CLASS"), nullptr);
  EXPECT_EQ(ports.screenModule("NO_SUCH_KEY"), nullptr);
}

}  // namespace
