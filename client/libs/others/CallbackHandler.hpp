#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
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
  Callback getCallback(long long id) const;
  // The callback of id, unregistered; empty when there is none.
  Callback take(const std::string& id);
  Callback take(std::uint64_t id);
  void callback(const std::string& id, const nlohmann::json& data);
  void unregister(const std::string& id);
  void unregister(long long id);

  int count() const { return _count; }
  std::size_t size() const { return _live; }

 private:
  // The slot of an id as register_ spells it ("1".."126"); any other text names none.
  static std::optional<int> slotOf(std::string_view id);
  Callback takeSlot(std::optional<int> slot);

  int _count = 0;
  std::size_t _live = 0;
  // By id: a request's reply finds its callback without building or hashing a key.
  std::array<Callback, kMaxId + 1> _callbacks;
};

}  // namespace pomelo
