#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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

// Names, states and option keys of the protocol client, and the getters through which its
// modules find one another. One record for the app (PomeloConfig::instance()).
struct PomeloConfig : client::Module {
  struct ON {
    static constexpr const char* CONNECT = "onc";
    static constexpr const char* DISCONNECT = "odis";
    static constexpr const char* ERROR = "err";
    static constexpr const char* OPEN = "opn";
    static constexpr const char* CLOSE = "cls";
    static constexpr const char* MESSAGE = "msg";
    static constexpr const char* CHAT = "onChat";
    static constexpr const char* ACTOR_JOIN = "onActorJoin";
    static constexpr const char* ACTORS_JOIN = "onActorsJoin";
    static constexpr const char* ACTOR_LEAVE = "onActorLeave";
    static constexpr const char* PRIVATE_ERROR = "prv_er";
    static constexpr const char* PRIVATE_CONNECT = "prv_cn";
  };
  struct STATES {
    static constexpr const char* STATE_CLOSE = "sc";
    static constexpr const char* STATE_OPEN = "so";
    static constexpr const char* STATE_ERROR = "se";
  };
  struct VARS {
    static constexpr const char* HOST = "hst";
    static constexpr const char* PORT = "prt";
    static constexpr const char* SECURE = "sec";
    static constexpr const char* USE_GATE = "uG";
    static constexpr const char* LISTENERS = "lsn";
    static constexpr const char* CALLBACKS = "clb";
    static constexpr const char* AUTO_CONNECT = "auc";
    static constexpr const char* SENDER = "se";
  };
  // Version tag of the protobuf definitions this client was built for (16 bytes in Base64).
  static constexpr const char* PROTO_VERSION = "cGljdG9yaW8tcHJvdG9zMQ==";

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
  nlohmann::json getSslParams() const { return {{"protocol", "tlsv1"}}; }
};
