#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/classes/WebSocket.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo {

// Asks a gate server which connector to use: handshake, one request, the reply's host and port.
class GateConnecter : public client::ObjectBase,
                      public std::enable_shared_from_this<GateConnecter> {
 public:
  // Called once: with the connector's address, or with no value when the gate link fails.
  using Callback = std::function<void(std::optional<std::pair<std::string, int>> address)>;
  static constexpr const char* ROUTE = "gate.gateHandler.queryEntry";
  static constexpr int REQUEST_ID = 4;

  GateConnecter();
  ~GateConnecter() override;

  void getHostAddress(Callback callback, const std::string& host, std::optional<int> port);
  void parseTheHost(const Bytes& messageBytes);
  bool send(const std::string& text);
  void disconnect();
  void clean();

 private:
  void onOpen();
  void onMessage(const SocketReport& report);
  void onClose();
  void onError();
  void finish(std::optional<std::pair<std::string, int>> address);

  nlohmann::json _handshakeBuffer;
  Callback _callback;
  std::shared_ptr<WebSocket> _webSocket;
};

}  // namespace pomelo
