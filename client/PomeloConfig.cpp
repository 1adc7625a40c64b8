#include "PomeloConfig.hpp"

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/SCHEDULER.hpp"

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
