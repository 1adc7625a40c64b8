#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include "libs/others/ObjectBase.hpp"

#include "libs/others/EventDispatcher.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/ConnectionHandler.hpp"

namespace pomelo {

// One link to the game server: options, listeners, request and notify, connect and clean.
class PomeloClient : public client::ObjectBase, public std::enable_shared_from_this<PomeloClient> {
 public:
  using Listener = EventDispatcher::Listener;
  using Listeners = std::map<std::string, Listener>;
  using Callback = std::function<void(const nlohmann::json& body)>;

  // options: "hst", "prt", "sec", "uG", "auc"; listeners: the "lsn" map.
  static std::shared_ptr<PomeloClient> create(const nlohmann::json& options, Listeners listeners);
  ~PomeloClient() override;

  void connect();
  void disconnect();
  void clean();
  bool isConnected() const;
  std::string getConnectionState() const;
  void request(const std::string& route, const std::optional<nlohmann::json>& msg,
               Callback callback = nullptr);
  void notify(const std::string& route, const std::optional<nlohmann::json>& msg);
  // The same with a message at hand, which is then not copied into an optional.
  void request(const std::string& route, const nlohmann::json& msg, Callback callback = nullptr);
  void notify(const std::string& route, const nlohmann::json& msg);

  // Names the client itself raises; every other listener name is a push route.
  static bool isClientEvent(const std::string& name);

 private:
  PomeloClient() : ObjectBase("PomeloClient") {}
  void send(int type, const std::string& route, const nlohmann::json& msg, Callback callback);

  std::optional<std::string> _host;
  std::optional<int> _port;
  bool _secure = false;
  bool _useGate = true;
  bool _autoConnect = true;
  Listeners _listeners;
  std::shared_ptr<ConnectionHandler> _connectionHandler;
  bool _cleaned = false;
};

}  // namespace pomelo
