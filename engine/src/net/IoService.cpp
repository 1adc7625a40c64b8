#include "engine/net/IoService.hpp"

#include <chrono>

#include "engine/core/Runtime.hpp"
#include "net/IoServiceImpl.hpp"

namespace engine::net {

IoService::IoService(Runtime& runtime) : runtime_(runtime), impl_(std::make_unique<Impl>()) {
  hook_ = runtime_.addHook(Runtime::Stage::Network, [this] { poll(); });
  runtime_.setIdleWait([this](double maxMs) { runOneFor(maxMs); });
}

IoService::~IoService() {
  runtime_.setIdleWait(nullptr);
  runtime_.removeHook(hook_);
  impl_->guard.reset();
}

void IoService::poll() {
  auto& ioc = impl_->ioc;
  if (ioc.stopped()) ioc.restart();
  // Bounded: under a flood of pushes a full drain would hold timers, input and exit back for as
  // long as the peer keeps sending. What is left waits for the next pass (or the wait between).
  // A handler that throws leaves the loop; the guard reports it and the next poll goes on.
  runtime_.guard("network", [&] {
    for (int n = 0; n < kMaxHandlersPerPass && ioc.poll_one() > 0; ++n) {
    }
  });
}

void IoService::runOneFor(double maxMs) {
  auto& ioc = impl_->ioc;
  if (ioc.stopped()) ioc.restart();
  runtime_.guard("network", [&] {
    ioc.run_one_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double, std::milli>(maxMs)));
  });
}

}  // namespace engine::net
