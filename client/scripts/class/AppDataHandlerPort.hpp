#pragma once

#include "scripts/DataHandlerPort.hpp"

namespace client {

// The data-handler client of the app: the run's dbDealer, found at each use.
class AppDataHandlerPort : public DataHandlerPort {
 public:
  // Without the data handler in the run a console line says the details were not fetched.
  void fetchDetails(Callback callback) override;
  void fetchCoinsToSkipLevel(const nlohmann::json& msg, Callback callback) override;
  // Sends {uid}.
  void appreciationsCount(const nlohmann::json& uid) override;
  void userReport(const nlohmann::json& msg, Callback callback) override;
  void msgDifferentiator(const nlohmann::json& relay, Callback callback) override;
  void partyMessage(const nlohmann::json& relay) override;
  void searchFriends(const nlohmann::json& msg, Callback callback) override;
  void suggestedFriends(const nlohmann::json& msg, Callback callback) override;
};

}  // namespace client
