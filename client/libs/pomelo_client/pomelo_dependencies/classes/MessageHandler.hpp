#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HeartbeatHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/WebSocket.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace pomelo {

// Packages in and out: routes each received package to its handler by type.
class MessageHandler : public client::ObjectBase {
 public:
  using Callback = std::function<void(const nlohmann::json& body)>;

  explicit MessageHandler(Sender sender);
  ~MessageHandler() override;

  // One received WebSocket message.
  void handle(const SocketReport& message);
  // The DATA package of a request or notify; no value when it cannot be encoded.
  std::optional<Bytes> createPacket(int type, const nlohmann::json& msg, const std::string& route,
                                    Callback callback);
  void onOpen();
  void disconnect();
  void clean();
  HeartbeatHandler& getHeartbeatObj() { return *_heartbeat; }
  HandShakeHandler& getHandShakeObj() { return *_handshake; }

 private:
  std::shared_ptr<HandShakeHandler> _handshake;
  std::shared_ptr<HeartbeatHandler> _heartbeat;
  std::shared_ptr<DataHandler> _data;
  using Handler = std::function<void(const Package::View&)>;
  std::map<int, std::shared_ptr<const Handler>> _handlers;  // shared: a dispatch does not copy
};

}  // namespace pomelo
