/*
 * Pairs request ids with the callbacks waiting for their replies. register_ puts a callback in a
 * fixed array slot and returns the slot number as text; take or callback later empties that slot,
 * so a registration is used at most once. getCallback copies the callback and leaves it
 * registered.
 */
#include "libs/others/CallbackHandler.hpp"

namespace pomelo {

CallbackHandler& CallbackHandler::instance() {
  static CallbackHandler handler;
  return handler;
}

std::optional<int> CallbackHandler::slotOf(std::string_view id) {
  // Refusing a leading zero gives each slot one spelling: "7" names slot 7, while "07" and "0"
  // name none. Three digits at most also keep value from overflowing.
  if (id.empty() || id.size() > 3 || id.front() == '0') return std::nullopt;
  int value = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxId) return std::nullopt;
  return value;
}

std::optional<std::string> CallbackHandler::register_(Callback callback) {
  if (!callback) return std::nullopt;
  if (++_count > kMaxId) _count = 1;
  auto& slot = _callbacks[static_cast<std::size_t>(_count)];
  // _live counts occupied slots, so refilling one that still holds a callback leaves it unchanged.
  if (!slot) ++_live;
  slot = std::move(callback);
  return std::to_string(_count);
}

CallbackHandler::Callback CallbackHandler::getCallback(const std::string& id) const {
  const auto slot = slotOf(id);
  return slot ? _callbacks[static_cast<std::size_t>(*slot)] : Callback{};
}

CallbackHandler::Callback CallbackHandler::getCallback(long long id) const {
  if (id < 1 || id > kMaxId) return {};
  return _callbacks[static_cast<std::size_t>(id)];
}

CallbackHandler::Callback CallbackHandler::takeSlot(std::optional<int> slot) {
  if (!slot) return {};
  auto& entry = _callbacks[static_cast<std::size_t>(*slot)];
  if (!entry) return {};
  Callback cb = std::move(entry);
  // A moved-from std::function has an unspecified state, so the slot is cleared explicitly to test
  // as empty.
  entry = nullptr;
  --_live;
  return cb;
}

CallbackHandler::Callback CallbackHandler::take(const std::string& id) {
  return takeSlot(slotOf(id));
}

CallbackHandler::Callback CallbackHandler::take(std::uint64_t id) {
  if (id < 1 || id > kMaxId) return {};
  return takeSlot(static_cast<int>(id));
}

void CallbackHandler::callback(const std::string& id, const nlohmann::json& data) {
  // The slot is emptied before the call, so the callback may itself register or unregister ids.
  auto cb = take(id);
  if (!cb) return;
  cb(data);
}

void CallbackHandler::unregister(const std::string& id) {
  (void)takeSlot(slotOf(id));
}

void CallbackHandler::unregister(long long id) {
  if (id >= 1 && id <= kMaxId) (void)takeSlot(static_cast<int>(id));
}

}  // namespace pomelo
