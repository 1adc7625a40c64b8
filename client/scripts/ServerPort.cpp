/*
 * Prints the route of a request and drops its callback uncalled, so code waiting for a reply gets
 * none.
 */
#include "scripts/ServerPort.hpp"

#include <engine/core/Console.hpp>

namespace client {

void NullServerPort::request(const std::string& route, const nlohmann::json&, Callback) {
  engine::print("no server link; " + route + " not sent");
}

}  // namespace client
