#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/network/ListenerKeys.hpp"

namespace pomelo {
class PomeloClient;
}

// The binding of one protocol client to the game server: connection settings, the entry request
// on every completed connection, the in-lobby flag, and the listener keys the facade re-exports.
class pomelo_client_class : public std::enable_shared_from_this<pomelo_client_class>,
                            public ListenerKeys {
 public:
  using Listener = std::function<void(const nlohmann::json& data)>;
  using Listeners = std::map<std::string, Listener>;
  using Reply = std::function<void(const nlohmann::json& reply)>;

  static constexpr const char* ENTRY_ROUTE = "connector.entryHandler.entry";
  static constexpr int DEFAULT_PORT = 700;
  static constexpr const char* DEFAULT_HOST = "127.0.0.1";

  // Where the entry request's uid and VCode come from (the profile store and the start-up
  // globals); settable so the app and tests can wire them.
  struct Sources {
    std::function<nlohmann::json()> userId;  // the profile's user id (null when none)
    std::function<int()> versionCode;        // APP_VERSION_CODE
  };
  static void setSources(Sources sources);

  // The game server's address: the runtime setting "server" ("HOST" or "HOST:PORT"), else the
  // defaults.
  static std::pair<std::string, int> serverAddress();

  static std::shared_ptr<pomelo_client_class> new_(Listeners listeners = {});
  ~pomelo_client_class();

  void connect();
  void destroy();
  void clean();
  bool isConnected() const;
  bool isInRoom() const { return false; }
  void request(const std::string& route, const nlohmann::json& msg, Reply callback);
  void notify(const std::string& route, const nlohmann::json& msg);

  void joinRandomRoom(nlohmann::json& options, Reply callback);
  void createRoom(const nlohmann::json& options, Reply callback);
  void joinRoom(const nlohmann::json& rid, const nlohmann::json& options, Reply callback);
  void leaveRoom();

  // The "app" preference group (keys "UID", "RID", "JOIN_TIME", "SEC_ID"), kept as one
  // preference entry. setUID, setSID and setTime ignore an absent (null) value; setRID stores
  // an empty text for one. Readers answer null when the entry is not there.
  static void setUID(const nlohmann::json& value);
  static nlohmann::json getUID();
  static void setSID(const nlohmann::json& value);
  static nlohmann::json getSID();
  static void setRID(const nlohmann::json& value);
  static void setTime(const nlohmann::json& value);

  // Operations that exist for old callers and do nothing.
  void getPing() {}
  void getTime() {}
  void findFriends() {}
  void isJoinedToRoom() {}
  void getRoomName() {}
  void leaveRoomIfConnectedToAny() {}
  void setCustomProperty() {}
  void getCustomProperty() {}
  void onOperationResponse() {}

  pomelo::PomeloClient* protocolClient() { return _client.get(); }

 private:
  pomelo_client_class() = default;
  void raise(const char* key, const nlohmann::json& data) const;
  void onConnect();
  void sendEntry();

  Listeners _listeners;
  std::shared_ptr<pomelo::PomeloClient> _client;
  bool _isInLobby = false;
  bool _isInRoom = false;
  std::uint64_t _connects = 0;  // links opened, so a late entry knows whether its link stands
};

// What loading "scripts/network/pomelo_client_class" yields: the class itself (loading seeds the
// random-number generator with the time in whole seconds).
class pomelo_client_class_module : public client::Module {
 public:
  static constexpr const char* kPath = "scripts/network/pomelo_client_class";
  static constexpr client::ServiceKey kKey{"POMELO_CLIENT_CLASS"};
  std::shared_ptr<pomelo_client_class> new_(pomelo_client_class::Listeners listeners = {}) const {
    return pomelo_client_class::new_(std::move(listeners));
  }
};
