#pragma once

#include <engine/net/WebSocketClient.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include "libs/others/ObjectBase.hpp"

namespace pomelo {

// One report of a socket wrapper: the tag ("opn", "msg", "cls", "err") and the platform event.
struct SocketReport {
  std::string state;
  engine::net::WebSocketEvent event;
  std::string host;  // "opn" of the connector socket: the address connected to
  int port = 0;
  bool gateFailed = false;  // "err" because the gate step found no address
  bool withoutMsg = false;  // the record carries no `msg` at all
  static SocketReport of(std::string state, engine::net::WebSocketEvent event = {}) {
    SocketReport r;
    r.state = std::move(state);
    r.event = std::move(event);
    return r;
  }
  // The record as listeners see it inside "odis" and "err" data.
  nlohmann::json toJson() const;
};

// The raw socket wrapper: one platform socket at a time, its events turned into four callbacks.
class WebSocket : public client::ObjectBase, public std::enable_shared_from_this<WebSocket> {
 public:
  using Callback = std::function<void(const SocketReport&)>;
  using Callbacks = std::map<std::string, Callback>;  // by "opn", "msg", "cls", "err"

  explicit WebSocket(Callbacks callbacks) : ObjectBase("WebSocket") {
    for (auto& [tag, cb] : callbacks) {
      if (cb) _callbacks.emplace(tag, std::make_shared<const Callback>(std::move(cb)));
    }
  }
  ~WebSocket() override;

  // The platform's socket, one per connect, on the given runtime.
  static std::unique_ptr<engine::net::WebSocketClient> platformSocket(engine::Runtime& rt);
  // TLS parameters of "wss" links when the caller gives none.
  static nlohmann::json defaultSslParams() { return {{"protocol", "tlsv1"}}; }

  // With `secure`: "wss://" and the TLS parameters `sslParams` (null: the client settings'
  // default {"protocol": "tlsv1"}); the server's certificate is verified.
  void connect(const std::string& host, int port, bool secure,
               const nlohmann::json& sslParams = nullptr);
  bool send(std::string_view text);
  void disconnect();
  void clean();
  // "sc", "so", "se", or empty once cleaned.
  const std::string& getCurrentState() const { return _currState; }
  void connectionEventHandler(std::uint64_t generation, const engine::net::WebSocketEvent& event);

 private:
  void onOpen();
  void onMessage(const engine::net::WebSocketEvent& event);
  void onClose(const engine::net::WebSocketEvent& event);
  void onError(const engine::net::WebSocketEvent& event);
  void fire(const char* tag, const SocketReport& report);
  void releaseSocket();

  // Shared so a call keeps its callback alive (it may clean this wrapper) without a copy.
  std::map<std::string, std::shared_ptr<const Callback>> _callbacks;
  std::unique_ptr<engine::net::WebSocketClient> _socket;
  std::uint64_t _generation = 0;
  std::string _currState = "sc";
  SocketReport _messageReport;  // see onMessage
  bool _inMessage = false;
};

}  // namespace pomelo
