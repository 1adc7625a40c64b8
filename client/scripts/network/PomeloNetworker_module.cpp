// The facade as the service registry loads it: bound to the client binding class, with the
// app's ports.

#include <engine/core/Console.hpp>
#include <stdexcept>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/AppNetworkPorts.hpp"
#include "scripts/network/PhotonCallbackHelper.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/pomelo_client_class.hpp"

using nlohmann::json;

namespace {

// The client binding behind the facade's port.
class PomeloBinding : public NetBinding {
 public:
  explicit PomeloBinding(std::shared_ptr<pomelo_client_class> binding)
      : binding_(std::move(binding)) {}
  void connect() override { binding_->connect(); }
  void destroy() override { binding_->destroy(); }
  void clean() override { binding_->clean(); }
  bool isConnected() const override { return binding_->isConnected(); }
  void request(const std::string& route, const json& msg, Reply cb) override {
    binding_->request(route, msg, std::move(cb));
  }
  void notify(const std::string& route, const json& msg) override { binding_->notify(route, msg); }
  // The port takes options as a mutable reference, so a caller hands in an object of its own that
  // may change.
  void joinRandomRoom(json& options, Reply cb) override {
    binding_->joinRandomRoom(options, std::move(cb));
  }
  void createRoom(const json& options, Reply cb) override {
    binding_->createRoom(options, std::move(cb));
  }
  void joinRoom(const json& rid, const json& options, Reply cb) override {
    binding_->joinRoom(rid, options, std::move(cb));
  }
  void leaveRoom() override { binding_->leaveRoom(); }
  // The preference calls go to the class and not to binding_, so replacing the binding does not
  // change where these values are written or read.
  void setUID(const json& v) override { pomelo_client_class::setUID(v); }
  json getUID() override { return pomelo_client_class::getUID(); }
  void setSID(const json& v) override { pomelo_client_class::setSID(v); }
  void setRID(const json& v) override { pomelo_client_class::setRID(v); }
  void setTime(const json& v) override { pomelo_client_class::setTime(v); }

 private:
  std::shared_ptr<pomelo_client_class> binding_;
};

const client::RegisterModule kModule(PomeloNetworker::kPath, [] {
  // Both classes are listed before the facade, so it takes them while it loads.
  std::shared_ptr<pomelo_client_class_module> bindingClass;
  std::shared_ptr<PhotonCallbackHelperClass> helperClass;
  // Without a config no lookup is tried; both pointers stay null and the load ends in the
  // exception below.
  if (client::config) {
    bindingClass = client::findShared<pomelo_client_class_module>();
    helperClass = client::findShared<PhotonCallbackHelperClass>();
  }
  // The pointers serve only this test: the factory calls pomelo_client_class itself, and the
  // facade holds its table by value.
  if (!bindingClass || !helperClass)
    throw std::runtime_error("the client binding or the listener table class is not loaded");
  NetworkPorts ports = appNetworkPorts();
  // Must be set before the facade is constructed, since its constructor calls reset(), which
  // throws without a factory.
  ports.makeBinding = pomeloBindingFactory();
  return std::make_shared<PomeloNetworker>(std::move(ports));
});

}  // namespace

NetBindingFactory pomeloBindingFactory() {
  // Captures nothing, so one factory serves every reset; each call wraps a new client built around
  // the forwarders it was given.
  return [](NetListenerMap forwarders) -> std::unique_ptr<NetBinding> {
    return std::make_unique<PomeloBinding>(pomelo_client_class::new_(std::move(forwarders)));
  };
}
