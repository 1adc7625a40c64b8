#include "core/PlainJson.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace engine {
namespace {

using nlohmann::json;

// Reads the common shape of a socket body (ASCII text without escapes, shallow) straight into
// a value, with none of the general parser's per-character bookkeeping. Anything else, valid
// or not, is left to the general parser: `plain` false means "not decided here", never "bad".
class PlainReader {
 public:
  PlainReader(std::string_view text, int maxDepth)
      : _p(text.data()), _end(text.data() + text.size()), _maxDepth(maxDepth) {}

  std::optional<json> document() {
    json out;
    skipSpace();
    if (!value(out, 0)) return std::nullopt;
    skipSpace();
    if (_p != _end) return std::nullopt;
    return out;
  }

 private:
  const char* _p;
  const char* _end;
  int _maxDepth;

  void skipSpace() {
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
      ++_p;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(_end - _p) < word.size() ||
        std::string_view(_p, word.size()) != word) {
      return false;
    }
    _p += word.size();
    return true;
  }

  // A string of printable ASCII without escapes; its text without the quotes.
  bool string(std::string_view& out) {
    if (_p == _end || *_p != '"') return false;
    const char* start = ++_p;
    while (_p != _end) {
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"') {
        out = std::string_view(start, static_cast<std::size_t>(_p - start));
        ++_p;
        return true;
      }
      if (c == '\\' || c < 0x20 || c > 0x7F) return false;
      ++_p;
    }
    return false;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // The grammar's number; integers as the general parser types them (unsigned unless negative),
  // the rest as doubles read the same correctly rounded way.
  bool number(json& out) {
    const char* start = _p;
    const bool negative = _p != _end && *_p == '-';
    if (negative) ++_p;
    if (_p == _end || !digit(*_p)) return false;
    if (*_p == '0') {
      ++_p;
    } else {
      while (_p != _end && digit(*_p))
        ++_p;
    }
    bool integer = true;
    if (_p != _end && *_p == '.') {
      integer = false;
      ++_p;
      if (_p == _end || !digit(*_p)) return false;
      while (_p != _end && digit(*_p))
        ++_p;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
      integer = false;
      ++_p;
      if (_p != _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !digit(*_p)) return false;
      while (_p != _end && digit(*_p))
        ++_p;
    }
    const auto length = static_cast<std::size_t>(_p - start);
    if (integer) {
      // Up to 18 digits fit either type; longer ones may overflow into a double: not here.
      if (length - (negative ? 1 : 0) > 18) return false;
      if (negative) {
        std::int64_t v = 0;
        if (std::from_chars(start, _p, v).ec != std::errc()) return false;
        out = v;
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(start, _p, v).ec != std::errc()) return false;
        out = v;
      }
      return true;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(start, _p, v);
    if (ec != std::errc() || end != _p || !std::isfinite(v)) return false;
    out = v;
    return true;
  }

  bool value(json& out, int depth) {
    if (_p == _end) return false;
    switch (*_p) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string_view text;
        if (!string(text)) return false;
        out = text;
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return number(out);
    }
  }

  // Depth counts open containers; the general parser handles (and limits) deeper text.
  bool object(json& out, int depth) {
    if (depth > _maxDepth) return false;
    ++_p;
    out = json::object();
    skipSpace();
    if (_p != _end && *_p == '}') {
      ++_p;
      return true;
    }
    for (;;) {
      std::string_view key;
      if (!string(key)) return false;
      skipSpace();
      if (_p == _end || *_p != ':') return false;
      ++_p;
      skipSpace();
      // A repeated key keeps its last value, as the general parser does.
      if (!value(out[std::string(key)], depth)) return false;
      skipSpace();
      if (_p == _end) return false;
      if (*_p == '}') {
        ++_p;
        return true;
      }
      if (*_p != ',') return false;
      ++_p;
      skipSpace();
    }
  }

  bool array(json& out, int depth) {
    if (depth > _maxDepth) return false;
    ++_p;
    out = json::array();
    skipSpace();
    if (_p != _end && *_p == ']') {
      ++_p;
      return true;
    }
    for (;;) {
      json item;
      if (!value(item, depth)) return false;
      out.push_back(std::move(item));
      skipSpace();
      if (_p == _end) return false;
      if (*_p == ']') {
        ++_p;
        return true;
      }
      if (*_p != ',') return false;
      ++_p;
      skipSpace();
    }
  }
};

}  // namespace

std::optional<nlohmann::json> readPlainJson(std::string_view text, int maxDepth) {
  if (maxDepth > kPlainJsonMaxDepth) maxDepth = kPlainJsonMaxDepth;
  return PlainReader(text, maxDepth).document();
}

}  // namespace engine
