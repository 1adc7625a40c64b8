#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pomelo {

// Parses text from the server: no exceptions, nesting bounded; no value when it is not JSON.
std::optional<nlohmann::json> parseJson(std::string_view text);
// JSON text of a value; never throws on strings that are not UTF-8.
std::string dumpJson(const nlohmann::json& value);
// A number field of a record, when it is one.
std::optional<double> numberField(const nlohmann::json& record, const char* key);

}  // namespace pomelo
