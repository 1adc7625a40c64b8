#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace engine {

// The deepest nesting the plain reader follows (its recursion stays this shallow).
constexpr int kPlainJsonMaxDepth = 32;

// The value of text in the plain shape most socket bodies have: printable ASCII strings without
// escapes, numbers, literals, objects and arrays nested at most min(maxDepth, 32) deep. The value
// equals what the general parser builds from the same text. No value means the general parser
// must decide (other text, valid or not): this is a shortcut, never a verdict.
std::optional<nlohmann::json> readPlainJson(std::string_view text, int maxDepth);

}  // namespace engine
