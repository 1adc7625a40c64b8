#include "engine/core/JsonText.hpp"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Console.hpp"

namespace engine {

std::optional<nlohmann::json> parseJson(std::string_view text, std::string_view what,
                                        JsonLimits limits) {
  if (text.size() > limits.maxBytes) {
    print("WARNING : " + std::string(what) + " refused: " + std::to_string(text.size()) +
          " bytes, more than " + std::to_string(limits.maxBytes));
    return std::nullopt;
  }
  bool tooDeep = false;
  // The parser keeps its own stack on the heap; once too deep, every further value is dropped
  // so nothing deep is ever built.
  auto limit = [&tooDeep, max = limits.maxDepth](int depth, nlohmann::json::parse_event_t,
                                                 nlohmann::json&) {
    if (depth > max) tooDeep = true;
    return !tooDeep;
  };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.begin(), text.end(), limit, false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (tooDeep) {
    print("WARNING : " + std::string(what) + " refused: nested deeper than " +
          std::to_string(limits.maxDepth));
    return std::nullopt;
  }
  if (value.is_discarded()) return std::nullopt;
  return value;
}

int jsonDepth(const nlohmann::json& value) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    const int inner = depth + 1;
    if (inner > deepest) deepest = inner;
    for (const auto& child : *v)
      todo.emplace_back(&child, inner);
  }
  return deepest;
}

}  // namespace engine
