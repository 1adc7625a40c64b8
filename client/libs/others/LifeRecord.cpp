/*
 * Turns the life field into an owned JSON object, whether it arrives as an object or as JSON text.
 */
#include "libs/others/LifeRecord.hpp"

#include <engine/core/JsonText.hpp>

#include "libs/others/JsonFields.hpp"

namespace client::fields {

using nlohmann::json;

std::optional<json> lifeRecord(const json& details) {
  const json* life = field(details, "life");
  if (!life || life->is_null()) return std::nullopt;
  if (life->is_string()) {
    auto decoded = engine::parseJson(life->get<std::string>(), "the lives record");
    // Text such as "[1]" parses yet holds no object, so it counts as absent.
    if (!decoded || !decoded->is_object()) return std::nullopt;
    return decoded;
  }
  if (life->is_object()) return *life;
  return std::nullopt;
}

}  // namespace client::fields
