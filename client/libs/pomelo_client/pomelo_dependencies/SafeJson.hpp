#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo {

// Parses text from the server: no exceptions, nesting bounded; no value when it is not JSON.
std::optional<nlohmann::json> parseJson(std::string_view text);
// JSON text of a value; never throws on strings that are not UTF-8.
std::string dumpJson(const nlohmann::json& value);
// dumpJson's text as the link's bytes (Protocol::strencode), appended to `out` without a text
// of its own in between.
void appendJsonBytes(const nlohmann::json& value, Bytes& out);
// A number field of a record, when it is one.
std::optional<double> numberField(const nlohmann::json& record, const char* key);

}  // namespace pomelo
