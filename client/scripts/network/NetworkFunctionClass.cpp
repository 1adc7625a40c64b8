#include "scripts/network/NetworkFunctionClass.hpp"

#include <engine/core/Runtime.hpp>

#include "scripts/network/PomeloNetworker.hpp"

NetworkFunctionClass::ModuleState& NetworkFunctionClass::state() {
  static ModuleState s;
  return s;
}

const NetworkFunctionClass* NetworkFunctionClass::load(LoadContext context) {
  static const NetworkFunctionClass theClass;
  ModuleState& s = state();
  s = ModuleState{};
  s.taken = std::move(context);
  return &theClass;
}

void startOffSetCal() {
  auto& s = NetworkFunctionClass::state();
  auto& timers = engine::Runtime::current().timers();
  timers.cancel(s.offsetTimer);
  s.offsetTimer = timers.performWithDelay(
      NetworkFunctionClass::kOffsetIntervalMs,
      [](const engine::TimerEvent&) {
        auto& st = NetworkFunctionClass::state();
        PomeloNetworker* net = st.taken.networker ? st.taken.networker() : nullptr;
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
  if (auto* rt = engine::Runtime::currentOrNull()) rt->timers().cancel(s.offsetTimer);
  s.offsetTimer = {};
}
