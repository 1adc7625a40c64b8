/*
 * Passes data-handler requests on to the dbDealer of the run. Each method looks it up anew and
 * keeps no pointer, so the answer depends on whether one exists at the moment of the call.
 */
#include "scripts/class/AppDataHandlerPort.hpp"

#include <engine/core/Console.hpp>

#include "scripts/Lookup.hpp"
#include "scripts/class/dbDealer.hpp"

namespace client {

using nlohmann::json;

void AppDataHandlerPort::fetchDetails(Callback callback) {
  if (auto* db = find<dbDealer>()) {
    db->fetchDetails(std::move(callback));
    return;
  }
  // The callback is not called on this path; the console line is the sole sign that nothing was
  // fetched.
  engine::print("PomeloNetworker: no data-handler client; details not fetched");
}

void AppDataHandlerPort::fetchCoinsToSkipLevel(const json& msg, Callback callback) {
  // Without a dbDealer the callback is dropped uncalled, so a caller must not count on an answer.
  if (auto* db = find<dbDealer>()) db->fetchCoinsToSkipLevel(msg, std::move(callback));
}

void AppDataHandlerPort::appreciationsCount(const json& uid) {
  if (auto* db = find<dbDealer>()) db->appreciationsCount(json{{"uid", uid}});
}

void AppDataHandlerPort::userReport(const json& msg, Callback callback) {
  if (auto* db = find<dbDealer>()) db->userReport(msg, std::move(callback));
}

void AppDataHandlerPort::msgDifferentiator(const json& relay, Callback callback) {
  if (auto* db = find<dbDealer>()) db->msgDifferentiator(relay, std::move(callback));
}

void AppDataHandlerPort::partyMessage(const json& relay) {
  if (auto* db = find<dbDealer>()) db->partyMessage(relay);
}

void AppDataHandlerPort::searchFriends(const json& msg, Callback callback) {
  if (auto* db = find<dbDealer>()) db->searchFriends(msg, std::move(callback));
}

void AppDataHandlerPort::suggestedFriends(const json& msg, Callback callback) {
  if (auto* db = find<dbDealer>()) db->suggestedFriends(msg, std::move(callback));
}

}  // namespace client
