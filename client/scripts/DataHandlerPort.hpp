#pragma once

// What other modules need of the data-handler client (the checked server routes of dbDealer), as
// one interface for every screen and the network facade. The app wires AppDataHandlerPort
// (class/AppDataHandlerPort.hpp: the run's dbDealer, found at each use); tests start from
// NullDataHandlerPort.

#include <functional>
#include <nlohmann/json.hpp>

namespace client {

class DataHandlerPort {
 public:
  using Callback = std::function<void(const nlohmann::json& reply)>;
  virtual ~DataHandlerPort() = default;
  // The player's details; the callback (may be empty) runs once they are stored.
  virtual void fetchDetails(Callback callback = nullptr) = 0;
  virtual void fetchCoinsToSkipLevel(const nlohmann::json& msg, Callback callback) = 0;
  virtual void appreciationsCount(const nlohmann::json& uid) = 0;
  virtual void userReport(const nlohmann::json& msg, Callback callback) = 0;
  // The callbacks below may be empty: nobody waits for the reply.
  virtual void msgDifferentiator(const nlohmann::json& relay, Callback callback = nullptr) = 0;
  virtual void partyMessage(const nlohmann::json& relay) = 0;
  virtual void searchFriends(const nlohmann::json& msg, Callback callback) = 0;
  virtual void suggestedFriends(const nlohmann::json& msg, Callback callback) = 0;
};

// No data handler: nothing is sent and no reply comes.
class NullDataHandlerPort : public DataHandlerPort {
 public:
  void fetchDetails(Callback) override {}
  void fetchCoinsToSkipLevel(const nlohmann::json&, Callback) override {}
  void appreciationsCount(const nlohmann::json&) override {}
  void userReport(const nlohmann::json&, Callback) override {}
  void msgDifferentiator(const nlohmann::json&, Callback) override {}
  void partyMessage(const nlohmann::json&) override {}
  void searchFriends(const nlohmann::json&, Callback) override {}
  void suggestedFriends(const nlohmann::json&, Callback) override {}
};

}  // namespace client
