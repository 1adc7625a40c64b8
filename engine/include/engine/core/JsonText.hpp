#pragma once

// The one reader of JSON that comes from outside the process: socket bodies and the JSON text
// inside their fields, HTTP files, files in the data dir, stored records. It never throws and
// never recurses on the input; a document deeper or larger than the limits is refused with one
// console line naming what it was. Text that is simply not JSON is absent without a line (many
// callers expect plain text too and say so themselves).

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace engine {

struct JsonLimits {
  int maxDepth = 64;                        // nesting of objects and arrays
  std::size_t maxBytes = 16 * 1024 * 1024;  // of the text
};

std::optional<nlohmann::json> parseJson(std::string_view text, std::string_view what = "JSON text",
                                        JsonLimits limits = {});

// Nesting depth of a value (a scalar is 0), counted without recursion.
int jsonDepth(const nlohmann::json& value);

// Whether parseJson would take the value back after it is written out (depth within the limit).
inline bool readableBack(const nlohmann::json& value, JsonLimits limits = {}) {
  return jsonDepth(value) <= limits.maxDepth;
}

}  // namespace engine
