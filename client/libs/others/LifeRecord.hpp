#pragma once

// The lives record of the profile details, which the server keeps as JSON text in `life`.

#include <nlohmann/json.hpp>
#include <optional>

namespace client::fields {

// The `life` field of details as an object: the object itself, or the JSON text of one. Absent
// when details lack it, or it is null, unreadable text, or of another kind.
std::optional<nlohmann::json> lifeRecord(const nlohmann::json& details);

}  // namespace client::fields
