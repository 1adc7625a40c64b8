#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"

#include <engine/core/JsonText.hpp>

namespace pomelo {
std::optional<nlohmann::json> parseJson(std::string_view text) {
  return engine::parseJson(text, "a message from the game server");
}

std::string dumpJson(const nlohmann::json& value) {
  // Bytes that are not UTF-8 are dropped rather than letting dump() throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

std::optional<double> numberField(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace pomelo
