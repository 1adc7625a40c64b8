#include "engine/core/JsonText.hpp"

#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include "core/PlainJson.hpp"
#include "engine/core/Console.hpp"

namespace engine {
namespace {

enum class Shape { Shallow, MayBeTooDeep, NotJson };

// Characters a number or a literal can hold.
bool scalarChar(char c) {
  switch (c) {
    case '-':
    case '+':
    case '.':
    case 'e':
    case 'E':
    case 't':
    case 'r':
    case 'u':
    case 'f':
    case 'a':
    case 'l':
    case 's':
    case 'n':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

// One pass over the text without building anything. MayBeTooDeep: a value or key may stand
// inside more than maxDepth open containers, counted at the start of each token as the parser
// counts it (strings skipped with their escapes); Shallow is certain for text the parser reads.
// NotJson: the text up to some point can start no JSON text (a stray character, an unmatched
// bracket, a control character in a string, an end inside a string or container, no value at
// all), found before any token stood too deep, so the parser would refuse it there or sooner,
// without a line. Anything it cannot rule out is left to the parser.
Shape scanShape(std::string_view text, int maxDepth) {
  // Which open containers are objects, as deep as they are followed (no allocation).
  constexpr int kFollowed = 256;
  std::bitset<kFollowed> isObject;
  int open = 0;
  bool value = false;
  const std::size_t n = text.size();
  std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // the parser skips a BOM
  for (; i < n; ++i) {
    const char c = text[i];
    switch (c) {
      case '\0':
        // Outside a string the parser takes a NUL for the end of the text.
        return open != 0 || !value ? Shape::NotJson : Shape::Shallow;
      case '"':
        if (open > maxDepth) return Shape::MayBeTooDeep;
        value = true;
        for (++i;; ++i) {
          if (i >= n) return Shape::NotJson;
          const auto u = static_cast<unsigned char>(text[i]);
          if (u == '"') break;
          if (u < 0x20) return Shape::NotJson;
          if (u == '\\' && ++i >= n) return Shape::NotJson;
        }
        break;
      case '[':
      case '{':
        if (open > maxDepth) return Shape::MayBeTooDeep;
        if (open < kFollowed) isObject[static_cast<std::size_t>(open)] = c == '{';
        ++open;
        value = true;
        break;
      case ']':
      case '}':
        if (open == 0) return Shape::NotJson;
        --open;
        if (open < kFollowed && isObject[static_cast<std::size_t>(open)] != (c == '}'))
          return Shape::NotJson;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case ',':
      case ':':
        break;
      default:
        if (open > maxDepth) return Shape::MayBeTooDeep;
        if (!scalarChar(c)) return Shape::NotJson;
        value = true;
    }
  }
  return open != 0 || !value ? Shape::NotJson : Shape::Shallow;
}

}  // namespace

std::optional<nlohmann::json> parseJson(std::string_view text, std::string_view what,
                                        JsonLimits limits) {
  if (text.size() > limits.maxBytes) {
    print("WARNING : " + std::string(what) + " refused: " + std::to_string(text.size()) +
          " bytes, more than " + std::to_string(limits.maxBytes));
    return std::nullopt;
  }
  const Shape shape = scanShape(text, limits.maxDepth);
  // Refused before anything is built: no partial value, and no parser's error text.
  if (shape == Shape::NotJson) return std::nullopt;
  if (shape == Shape::Shallow) {
    // Most socket bodies are plain and shallow: read without the general parser's bookkeeping.
    if (auto plain = readPlainJson(text, limits.maxDepth)) return plain;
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
