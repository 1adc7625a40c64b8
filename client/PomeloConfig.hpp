#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"
#include "scripts/Module.hpp"

namespace engine {
class Runtime;
}
namespace engine::net {
class WebSocketClient;
}

namespace pomelo {
class CallbackHandler;
class EventEmitter;
class SCHEDULER;
}  // namespace pomelo

// Names, states and option keys of the protocol client (ON, STATES, VARS, PROTO_VERSION), and
// the getters through which its modules find one another. One record for the app
// (PomeloConfig::instance()).
struct PomeloConfig : client::Module, pomelo::PomeloNames {
  static PomeloConfig& instance();
  // A fresh record that reads through to the same tables and getters.
  static std::shared_ptr<PomeloConfig> new_() { return std::make_shared<PomeloConfig>(); }

  std::string getProtocolsPath() const {
    return "libs/pomelo_client/pomelo_dependencies/protocols/";
  }
  std::string getClassPath() const { return "libs/pomelo_client/pomelo_dependencies/classes/"; }
  pomelo::SCHEDULER& getScheduler() const;
  pomelo::EventEmitter& getEmitter() const;
  pomelo::CallbackHandler& getCallbackHandler() const;
  // The protocol client class: its `create`.
  using PomeloClass = std::shared_ptr<pomelo::PomeloClient> (*)(
      const nlohmann::json& options, pomelo::PomeloClient::Listeners listeners);
  PomeloClass getPomeloClass() const { return &pomelo::PomeloClient::create; }
  // The platform's WebSocket client: makes one socket on the given runtime.
  using WebSocketMaker =
      std::function<std::unique_ptr<engine::net::WebSocketClient>(engine::Runtime&)>;
  WebSocketMaker getWebSocket() const;
  // TLS parameters of "wss" links unless the caller gives its own `sslParams`.
  nlohmann::json getSslParams() const;
};
