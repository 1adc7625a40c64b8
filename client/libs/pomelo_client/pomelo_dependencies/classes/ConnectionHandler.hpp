/*
 * Declares the link to the game server: a caller builds it with create(), starts it with connect()
 * and hears of its fate through a map of callbacks keyed by event name. The constructor is private
 * because the handler must be owned by a shared_ptr for its weak references to work. Address and
 * settings persist between connects, which lets the handler reconnect without its caller.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include "libs/others/ObjectBase.hpp"

#include "libs/others/EventDispatcher.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloWebSocket.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/ReconnectionHandler.hpp"

namespace pomelo {

// Options of one connect; absent fields fall back to what the handler remembers.
struct ConnectionOptions {
  std::optional<std::string> host;
  std::optional<int> port;
  std::optional<bool> secure;
  // Unlike the optional fields, this has no remembered fallback: leaving it out means a direct
  // connect.
  bool useGate = false;
  std::optional<bool> autoConnect;
};

// The connection state machine: owns the socket, the message handler and the throttle.
class ConnectionHandler : public client::ObjectBase,
                          public std::enable_shared_from_this<ConnectionHandler> {
 public:
  using Callback = std::function<void(const nlohmann::json& data)>;
  using Callbacks = std::map<std::string, Callback>;  // by "onc", "odis", "err", "cls"

  static std::shared_ptr<ConnectionHandler> create(Callbacks callbacks);
  ~ConnectionHandler() override;

  // Empty (absent), "so" or "sc".
  const std::string& getConnectionState() const { return _currConState; }
  // Valid from create() on, since init() sets the pointer and clean() does not reset it.
  MessageHandler& getMessageHandler() { return *_messageHandler; }
  void connect(const ConnectionOptions& options);
  // False when there is no socket, as after clean().
  bool send(const Bytes& bytes);
  void disconnect();
  void refreshConenction();
  void clean();

  const std::optional<std::string>& connectedHost() const { return _connectedHost; }
  const std::optional<int>& connectedPort() const { return _connectedPort; }

 private:
  explicit ConnectionHandler(Callbacks callbacks);
  void init();
  void onSocket(const SocketReport& report);
  void closeRule(const nlohmann::json& record);
  void errorRule(const nlohmann::json& record, bool fromSocket);
  void askReconnect();
  void fire(const char* key, const nlohmann::json& data);

  Callbacks _callbacks;
  // Empty until the first open and again after clean(); a reconnect does not empty it.
  std::string _currConState;
  // Taken from the socket's open report, not from the options, so it names an address that really
  // opened.
  std::optional<std::string> _connectedHost;
  std::optional<int> _connectedPort;
  bool _secure = false;
  bool _autoConnect = true;
  std::shared_ptr<ReconnectionHandler> _recHandler;
  std::shared_ptr<PomeloWebSocket> _webSocket;
  std::shared_ptr<MessageHandler> _messageHandler;
  EventDispatcher::Listener _onPrivateError;
  EventDispatcher::Listener _onPrivateConnect;
  // Never goes back to false; connects, socket reports and reconnects are ignored from then on.
  bool _cleaned = false;
};

}  // namespace pomelo
