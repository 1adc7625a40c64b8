#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include "libs/others/ObjectBase.hpp"

namespace pomelo {

// The request-id registry: ids "1".."126", then "1" again; one per process.
class CallbackHandler : public client::ObjectBase {
 public:
  using Callback = std::function<void(const nlohmann::json& body)>;
  static constexpr int kMaxId = 126;

  CallbackHandler() : ObjectBase("CallbackHandler") {}
  static CallbackHandler& instance();

  // The next id, or no value (and the count unchanged) without a callback.
  std::optional<std::string> register_(Callback callback);
  Callback getCallback(const std::string& id) const;
  Callback getCallback(long long id) const { return getCallback(std::to_string(id)); }
  // The callback of id, unregistered; empty when there is none.
  Callback take(const std::string& id);
  void callback(const std::string& id, const nlohmann::json& data);
  void unregister(const std::string& id);
  void unregister(long long id) { unregister(std::to_string(id)); }

  int count() const { return _count; }
  std::size_t size() const { return _callbacks.size(); }

 private:
  int _count = 0;
  std::map<std::string, Callback> _callbacks;
};

}  // namespace pomelo
