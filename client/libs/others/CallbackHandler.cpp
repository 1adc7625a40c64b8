#include "libs/others/CallbackHandler.hpp"

namespace pomelo {

CallbackHandler& CallbackHandler::instance() {
  static CallbackHandler handler;
  return handler;
}

std::optional<std::string> CallbackHandler::register_(Callback callback) {
  if (!callback) return std::nullopt;
  if (++_count > kMaxId) _count = 1;
  std::string id = std::to_string(_count);
  _callbacks[id] = std::move(callback);
  return id;
}

CallbackHandler::Callback CallbackHandler::getCallback(const std::string& id) const {
  auto it = _callbacks.find(id);
  return it == _callbacks.end() ? Callback{} : it->second;
}

CallbackHandler::Callback CallbackHandler::take(const std::string& id) {
  auto it = _callbacks.find(id);
  if (it == _callbacks.end()) return {};
  Callback cb = std::move(it->second);
  _callbacks.erase(it);
  return cb;
}

void CallbackHandler::callback(const std::string& id, const nlohmann::json& data) {
  auto cb = take(id);
  if (!cb) return;
  cb(data);
}

void CallbackHandler::unregister(const std::string& id) {
  _callbacks.erase(id);
}

}  // namespace pomelo
