/*
 * Gives the protocol client's modules one place to get the shared scheduler, emitter, callback
 * handler and socket maker. The module loader makes its own record while instance() keeps a static
 * one; either will do, since these getters hold no state and forward to the same places.
 */
#include "PomeloConfig.hpp"

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/SCHEDULER.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/WebSocket.hpp"

namespace {

// The module yields one record; every record reads through to the same tables and getters.
const client::RegisterModule kModule("PomeloConfig", [] { return PomeloConfig::new_(); });

}  // namespace

PomeloConfig& PomeloConfig::instance() {
  static PomeloConfig config;
  return config;
}

pomelo::SCHEDULER& PomeloConfig::getScheduler() const {
  return pomelo::SCHEDULER::instance();
}

pomelo::EventEmitter& PomeloConfig::getEmitter() const {
  return pomelo::EventEmitter::instance();
}

pomelo::CallbackHandler& PomeloConfig::getCallbackHandler() const {
  return pomelo::CallbackHandler::instance();
}

PomeloConfig::WebSocketMaker PomeloConfig::getWebSocket() const {
  // This is a function, not a socket: nothing is made until the caller invokes it with a runtime.
  return &pomelo::WebSocket::platformSocket;
}

nlohmann::json PomeloConfig::getSslParams() const {
  return pomelo::WebSocket::defaultSslParams();
}
