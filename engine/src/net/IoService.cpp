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
  // A handler that throws leaves poll(); the guard reports it and the next poll goes on.
  runtime_.guard("network", [&] { ioc.poll(); });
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
