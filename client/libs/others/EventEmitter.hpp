#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include "libs/others/ObjectBase.hpp"

#include "libs/others/EventDispatcher.hpp"

namespace pomelo {

// The process-wide emitter of the protocol client. Server pushes travel through a table of
// their own, so a push whose route is named like an internal event reaches nothing internal.
class EventEmitter : public client::ObjectBase {
 public:
  using Listener = EventDispatcher::Listener;

  EventEmitter() : ObjectBase("EventEmitter") {}
  static EventEmitter& instance();

  void register_(const std::string& name, Listener listener);
  void unregister(const std::string& name, const Listener& listener);
  void emit(const std::string& name, const nlohmann::json& data = nullptr) const;
  void emit(long long name, const nlohmann::json& data = nullptr) const {
    emit(std::to_string(name), data);
  }
  EventDispatcher& getEventObj() { return events_; }

  void registerPush(const std::string& route, Listener listener);
  void unregisterPush(const std::string& route, const Listener& listener);
  void emitPush(const std::string& route, const nlohmann::json& data) const;
  EventDispatcher& getPushObj() { return pushes_; }

 private:
  EventDispatcher events_;
  EventDispatcher pushes_;
};

}  // namespace pomelo
