/*
 * Supplies the sender that hands each message to the network facade. The facade is looked up on
 * every send, so none is kept, and a message is dropped when none is found.
 */
#include "scripts/class/drawSender.hpp"

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

namespace {

class facadeSender : public drawSender {
 public:
  void send(const nlohmann::json& message) override {
    if (auto* net = find<PomeloNetworker>()) net->notify(kRoute, message);
  }
};

}  // namespace

std::shared_ptr<drawSender> networkDrawSender() {
  return std::make_shared<facadeSender>();
}

}  // namespace client
