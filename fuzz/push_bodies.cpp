// Server pushes through the push dispatcher of the game's listener set: the first two bytes say
// which screens are open, the rest is split at 0x01 bytes into bodies, each raised on one of the
// push keys (a body's first byte picks it). The screens and the profile are the tests' recording
// stand-ins, so every handler the bodies select runs, delayed steps included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <engine/core/JsonText.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "InputParts.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "support/NetFakes.hpp"

namespace {

engine::Runtime& runtime() {
  static engine::Runtime rt([] {
    engine::RuntimeOptions o;
    o.virtualClock = true;
    o.dataDir = std::filesystem::temp_directory_path() / "pictorio-fuzz-push";
    return o;
  }());
  return rt;
}

constexpr const char* kScreens[] = {"MAINMENU_UI_CLASS", "BACKGROUND_CLASS",   "FRIENDS_CLASS",
                                    "CHAT_CLASS",        "PARTY_DEALER_CLASS", "PARTY_UI_CLASS",
                                    "LOBBY_CLASS",       "SWAP_WORD_CLASS",    "INTER_SCORE_BOARD",
                                    "END_GAME_CLASS",    "GAME_CLASS"};

constexpr const char* kPushKeys[] = {ListenerKeys::ON_MESSAGE, ListenerKeys::ON_ACTOR_JOIN,
                                     ListenerKeys::ON_ACTORS_JOIN, ListenerKeys::ON_ACTOR_LEAVE};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime().console().setSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto& rt = runtime();
  auto& stage = engine::display::current().stage();
  const std::vector<std::shared_ptr<engine::display::DisplayObject>> before = stage.children();
  {
    // A fresh world per input: what one input stored never reaches the next.
    netfakes::World world;
    const unsigned mask = data[0] | (data[1] << 8);
    for (std::size_t k = 0; k < std::size(kScreens); ++k) {
      if (mask & (1u << k)) world.setOpen(kScreens[k], true);
    }
    world.setChatPartner("G7");
    PomeloNetworker net(world.ports());
    net.setGameCallBack();
    const auto bodies = fuzzing::inputParts(data + 2, size - 2, 17);
    for (const auto& text : bodies) {
      if (text.empty()) continue;
      const char* key = kPushKeys[static_cast<unsigned char>(text[0]) % std::size(kPushKeys)];
      auto body = engine::parseJson(text.substr(1), "a fuzzed push");
      if (!body) continue;
      world.bindings.current().fire(key, *body);
    }
    rt.timers().fireDue(rt.now() + 10000);
    world.rec->take();
  }
  rt.timers().cancelAll();
  rt.console().clearLines();
  // The stand-ins' scene views sit on the stage; what an input put there goes with it (removed
  // objects are released at the end of a pass), or every later input would carry it.
  bool removed = false;
  for (const auto& child : std::vector(stage.children())) {
    if (std::find(before.begin(), before.end(), child) != before.end()) continue;
    child->removeSelf();
    removed = true;
  }
  if (removed) rt.runPass();
  return 0;
}
