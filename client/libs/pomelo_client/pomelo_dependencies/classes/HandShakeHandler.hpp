#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo {

using Sender = std::function<void(const Bytes& package)>;

// Sends the handshake when a socket opens and reads the server's reply.
class HandShakeHandler : public client::ObjectBase {
 public:
  explicit HandShakeHandler(Sender sender);
  // The handshake a client opens a link with (the gate link sends it too), before the versions
  // it has stored are added.
  static nlohmann::json openingRecord();

  void onOpen();
  void handle(const Bytes& body);
  void sendMessage(const Bytes& bytes);
  void clean();
  const nlohmann::json& request() const { return _handshakeBuffer; }

 private:
  Sender _sender;
  nlohmann::json _handshakeBuffer;
};

}  // namespace pomelo
