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

// One set of stand-ins for every input, put back as a fresh world has them after each input:
// what one input stored never reaches the next, and what an input holds at its end is always
// the same fresh state (libFuzzer checks for leaks after an input that allocates more than it
// frees).
netfakes::World& world() {
  static netfakes::World kept;
  return kept;
}

using Children = std::vector<std::shared_ptr<engine::display::DisplayObject>>;

// What the stage holds between inputs.
Children& stageAtRest() {
  static Children kept;
  return kept;
}

bool atRest(const std::shared_ptr<engine::display::DisplayObject>& child) {
  return std::find(stageAtRest().begin(), stageAtRest().end(), child) != stageAtRest().end();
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
  world().reset();
  stageAtRest() = engine::display::current().stage().children();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto& rt = runtime();
  netfakes::World& w = world();
  {
    const unsigned mask = data[0] | (data[1] << 8);
    for (std::size_t k = 0; k < std::size(kScreens); ++k) {
      if (mask & (1u << k)) w.setOpen(kScreens[k], true);
    }
    w.setChatPartner("G7");
    PomeloNetworker net(w.ports());
    net.setGameCallBack();
    const auto bodies = fuzzing::inputParts(data + 2, size - 2, 17);
    for (const auto& part : bodies) {
      if (part.empty()) continue;
      const char* key = kPushKeys[static_cast<unsigned char>(part[0]) % std::size(kPushKeys)];
      const std::string_view text = part.substr(1);
      auto body = engine::parseJson(text, "a fuzzed push");
      if (!body) continue;
      w.bindings.current().fire(key, *body);
    }
    rt.timers().fireDue(rt.now() + 10000);
  }
  rt.timers().cancelAll();
  rt.console().clearLines();
  w.reset();
  // The stand-ins' scene views sit on the stage; what an input put there goes with it (removed
  // objects are released at the end of a pass), or every later input would carry it.
  const auto& stage = engine::display::current().stage();
  if (!std::all_of(stage.children().begin(), stage.children().end(), atRest)) {
    for (const auto& child : Children(stage.children())) {
      if (!atRest(child)) child->removeSelf();
    }
    rt.runPass();
  }
  return 0;
}
