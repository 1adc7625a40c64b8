#include "scripts/class/FacadeRequester.hpp"

#include <engine/core/Console.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace {

// The network facade, looked up at each use: it loads after the services that send through it.
PomeloNetworker* facade() {
  if (!client::config) return nullptr;
  return client::find<PomeloNetworker>();
}

}  // namespace

void FacadeRequester::request(const std::string& route, const nlohmann::json& msg,
                              Callback callback) {
  if (PomeloNetworker* net = facade()) {
    net->request(route, msg, std::move(callback));
  } else {
    engine::print("From NetRequester : no network facade; request " + route + " dropped");
  }
}

void FacadeRequester::setEmptyCallbacks() {
  if (PomeloNetworker* net = facade()) net->setEmptyCallbacks();
}

void FacadeRequester::justDisconnect() {
  if (PomeloNetworker* net = facade()) net->justDisconnect();
}
