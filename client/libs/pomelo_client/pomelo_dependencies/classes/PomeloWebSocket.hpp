#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/classes/GateConnecter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/WebSocket.hpp"

namespace pomelo {

struct ConnectOptions {
  std::string host;
  std::optional<int> port;
  bool secure = false;
  bool useGate = false;
};

// The connector socket the connection handler holds: optional gate step, then its wrapper;
// every event goes to the listener as one report.
class PomeloWebSocket : public client::ObjectBase,
                        public std::enable_shared_from_this<PomeloWebSocket> {
 public:
  using Listener = std::function<void(const SocketReport&)>;

  explicit PomeloWebSocket(Listener listener);
  ~PomeloWebSocket();

  void connect(const ConnectOptions& options);
  bool send(std::string_view text);
  void disconnect();
  void clean();
  std::string getCurrentState() const;

 private:
  void connectStep(const std::optional<std::pair<std::string, int>>& address, bool secure);
  void init();
  void report(SocketReport r);

  Listener _listener;
  std::string _host;
  int _port = 0;
  std::shared_ptr<GateConnecter> _gateConnecter;
  std::shared_ptr<WebSocket> _pomeloWebSocket;
};

}  // namespace pomelo
