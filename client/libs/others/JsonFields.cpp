/*
 * Reads loosely typed JSON into optionals, giving no value when the type or range does not fit.
 * The one-argument readers convert a value; the keyed overloads find it through field first, so a
 * missing key and an unusable value look alike to the caller. number and whole also accept numbers
 * written as text, which numberText parses.
 */
#include "libs/others/JsonFields.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace client::fields {

using nlohmann::json;

std::optional<double> numberText(std::string_view text) {
  const std::string s(text);  // strtod needs an end mark
  const char* begin = s.c_str();
  while (*begin && std::isspace(static_cast<unsigned char>(*begin)))
    ++begin;
  if (*begin == '\0') return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  while (*end && std::isspace(static_cast<unsigned char>(*end)))
    ++end;
  // Only white space may follow the number: " 42 " gives 42, "42px" gives nothing. Text too large
  // for a double, such as "1e999", becomes infinity and is refused too.
  if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> number(const json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
  }
  if (v.is_string()) return numberText(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<long long> whole(const json& v) {
  // Tested first because is_number_integer is also true for unsigned values, and one beyond the
  // long long range must not reach that branch.
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    return u <= 9000000000000000ULL ? std::optional(static_cast<long long>(u)) : std::nullopt;
  }
  if (v.is_number_integer()) return v.get<long long>();
  auto d = number(v);
  // Up to 9.0e15, just below 2^53, a double holds whole numbers exactly and the cast stays in
  // range. 3.0 and "3" give 3; 3.5 gives nothing.
  if (!d || *d != std::floor(*d) || std::fabs(*d) > 9.0e15) return std::nullopt;
  return static_cast<long long>(*d);
}

std::optional<int> port(std::string_view text) {
  auto d = numberText(text);
  if (!d || *d != std::floor(*d) || *d < 1 || *d > 65535) return std::nullopt;
  return static_cast<int>(*d);
}

std::optional<std::string> text(const json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<std::string> idText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A whole float loses its fraction, so 42.0 yields the same id "42" as the integer 42, where
    // dump would write "42.0".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
      return std::to_string(static_cast<long long>(d));
    return v.dump();
  }
  return std::nullopt;
}

std::optional<bool> flag(const json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

const json* field(const json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

bool present(const json& v, std::string_view key) {
  const json* f = field(v, key);
  // False counts as absent, like null, but 0 and an empty string count as present.
  return f && !f->is_null() && *f != false;
}

std::optional<double> number(const json& v, std::string_view key) {
  const json* f = field(v, key);
  return f ? number(*f) : std::nullopt;
}

std::optional<long long> whole(const json& v, std::string_view key) {
  const json* f = field(v, key);
  return f ? whole(*f) : std::nullopt;
}

std::optional<std::string> text(const json& v, std::string_view key) {
  const json* f = field(v, key);
  return f ? text(*f) : std::nullopt;
}

std::optional<bool> flag(const json& v, std::string_view key) {
  const json* f = field(v, key);
  return f ? flag(*f) : std::nullopt;
}

}  // namespace client::fields
