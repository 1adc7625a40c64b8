/*
 * Passes server calls on to the network facade, which is looked up again on each call and not
 * kept.
 */
#include "scripts/network/AppServerPort.hpp"

#include <engine/core/Console.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

namespace {

// Null both before `config` is set and when the look-up finds no facade; each caller tests for it.
PomeloNetworker* facade() {
  if (!config) return nullptr;
  return find<PomeloNetworker>();
}

}  // namespace

void AppServerPort::request(const std::string& route, const nlohmann::json& msg,
                            Callback callback) {
  if (PomeloNetworker* net = facade()) {
    net->request(route, msg, std::move(callback));
  } else {
    // The callback is not run on this path, so no reply or error reaches the sender.
    engine::print("server link: no network facade; request " + route + " dropped");
  }
}

void AppServerPort::setEmptyCallbacks() {
  if (PomeloNetworker* net = facade()) net->setEmptyCallbacks();
}

void AppServerPort::justDisconnect() {
  if (PomeloNetworker* net = facade()) net->justDisconnect();
}

}  // namespace client
