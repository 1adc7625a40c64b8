#include "engine/core/JsonText.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/PlainJson.hpp"
#include "engine/core/Console.hpp"

namespace engine {
namespace {

// Whether a value or key may stand inside more than maxDepth open containers, counted at the
// start of each token as the parser counts it (strings skipped with their escapes). False is
// certain for text the parser reads; true sends the text to the parser that checks every value.
bool mayBeTooDeep(std::string_view text, int maxDepth) {
  int open = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '"':
        if (open > maxDepth) return true;
        for (++i; i < n && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
        }
        break;
      case '[':
      case '{':
        if (open > maxDepth) return true;
        ++open;
        break;
      case ']':
      case '}':
        --open;  // below zero only in text the parser refuses anyway
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case ',':
      case ':':
        break;
      default:
        if (open > maxDepth) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<nlohmann::json> parseJson(std::string_view text, std::string_view what,
                                        JsonLimits limits) {
  if (text.size() > limits.maxBytes) {
    print("WARNING : " + std::string(what) + " refused: " + std::to_string(text.size()) +
          " bytes, more than " + std::to_string(limits.maxBytes));
    return std::nullopt;
  }
  // Most socket bodies are plain and shallow: read without the general parser's bookkeeping.
  if (auto plain = readPlainJson(text, limits.maxDepth)) return plain;
  if (!mayBeTooDeep(text, limits.maxDepth)) {
    // The common case, shallow text: the plain parser, without a call per value.
    try {
      nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
      if (value.is_discarded()) return std::nullopt;
      return value;
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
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
