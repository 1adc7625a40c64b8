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
  ~PomeloWebSocket() override;

  void connect(const ConnectOptions& options);
  bool send(std::string_view text);
  void disconnect();
  void clean();
  std::string getCurrentState() const;

 protected:
  // What sets the second connector socket apart from the first.
  struct Variant {
    bool openLine = true;           // console line when the link opens
    bool closeAndErrorMsg = true;   // "cls" and "err" carry the event as `msg`
    bool reportGateFailure = true;  // no address from the gate step is reported as "err"
  };
  PomeloWebSocket(Listener listener, Variant variant, const char* className);

 private:
  void connectStep(const std::optional<std::pair<std::string, int>>& address, bool secure);
  void init();
  void report(const SocketReport& r);

  std::shared_ptr<const Listener> _listener;  // shared: a report does not copy it
  std::string _host;
  int _port = 0;
  std::shared_ptr<GateConnecter> _gateConnecter;
  std::shared_ptr<WebSocket> _pomeloWebSocket;
  Variant _variant;
};

// A second connector socket that no module loads: as PomeloWebSocket, but without the console
// line on open, with "cls" and "err" reported without a `msg`, and a gate step without an
// address only written to the console.
class PomeloWebSocketV2 : public PomeloWebSocket {
 public:
  explicit PomeloWebSocketV2(Listener listener)
      : PomeloWebSocket(std::move(listener), Variant{false, false, false}, "PomeloWebSocketV2") {}
};

}  // namespace pomelo
