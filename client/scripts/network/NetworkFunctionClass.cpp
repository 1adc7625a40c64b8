/*
 * Registers the loader of this module and holds its single shared state. Loading fills that state
 * with the registry entries, and the two timer functions work on it: one sends a repeating ping
 * through the facade, the other ends it.
 */
#include "scripts/network/NetworkFunctionClass.hpp"

#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace {

const client::RegisterModule kModule(NetworkFunctionClass::kPath, [] {
  NetworkFunctionClass::LoadContext taken;
  if (client::config) {
    auto& services = client::config->class_;
    taken.encodeDecode = services.get("ENCODE_DECODE");
    taken.playerClass = services.get("PLAYER_CLASS");
    taken.pomeloClientClass = services.get("POMELO_CLIENT_CLASS");
    taken.preference = client::config->libs.get("PREFERENCE");
    // Looked up once at load: the getter keeps returning this pointer, so a facade registered
    // later is not picked up.
    PomeloNetworker* net = services.find<PomeloNetworker>("POMELO_NETWORKER");
    taken.networker = [net] { return net; };
  }
  return std::make_shared<NetworkFunctionClassModule>(NetworkFunctionClass::load(taken));
});

}  // namespace

NetworkFunctionClass::ModuleState& NetworkFunctionClass::state() {
  static ModuleState s;
  return s;
}

const NetworkFunctionClass* NetworkFunctionClass::load(LoadContext context) {
  static const NetworkFunctionClass theClass;
  ModuleState& s = state();
  // A repeated load starts from fresh counters and samples, while the returned class pointer stays
  // the same.
  s = ModuleState{};
  s.taken = std::move(context);
  return &theClass;
}

void startOffSetCal() {
  auto& s = NetworkFunctionClass::state();
  auto& timers = engine::Runtime::current().timers();
  // Cancelling first keeps a second start from leaving two timers sending pings.
  timers.cancel(s.offsetTimer);
  s.offsetTimer = timers.performWithDelay(
      NetworkFunctionClass::kOffsetIntervalMs,
      [](const engine::TimerEvent&) {
        auto& st = NetworkFunctionClass::state();
        PomeloNetworker* net = st.taken.networker ? st.taken.networker() : nullptr;
        // Without a facade only this tick is skipped; the timer goes on.
        if (!net) return;
        net->notify("connector.gameHandler.getPing", {{"d", 1},
                                                      {"pid", st.localPlayerId},
                                                      {"Ctimer", engine::Runtime::current().now()},
                                                      {"from", "ME"},
                                                      {"target", "*"}});
      },
      engine::Timers::kForever);
}

void stopOffSetCal() {
  auto& s = NetworkFunctionClass::state();
  // Uses currentOrNull() so that stopping also works when there is no runtime.
  if (auto* rt = engine::Runtime::currentOrNull()) rt->timers().cancel(s.offsetTimer);
  s.offsetTimer = {};
}
