/*
 * Builds the toolbar's messages as JSON and reads the fixed-width packed form back into the same
 * fields. The packed form is positional, with "0" filling unused places, so decoding leaves out a
 * field that is all zeros, except x and y.
 */
#include "scripts/class/drawMessage.hpp"

#include <charconv>

namespace client::drawMessage {

using nlohmann::json;

json tool(const std::string& id) {
  return json{{"bh", id}};
}

json colour(const std::string& pack, int c) {
  return json{{"bh", pack}, {"c", c}};
}

json action(const std::string& id, bool useFreeExtend, std::optional<int> c) {
  json m = {{"ac", id}, {"useFreeExtend", useFreeExtend}};
  if (c) m["c"] = *c;
  return m;
}

namespace {

// Leading "0" characters stripped, the rest a decimal number with an optional minus sign; all
// zeros read as 0.
std::optional<long long> readCoordinate(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == '0')
    ++i;
  field.remove_prefix(i);
  if (field.empty()) return 0;
  long long v = 0;
  const char* end = field.data() + field.size();
  // Parsing must use up the whole field: "00-12" gives -12, but "0012a" is refused.
  auto [ptr, ec] = std::from_chars(field.data(), end, v);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace

// The layout is three phase flags, two characters each for "ac" and "bh", one colour digit, then
// five characters each for x and y. "100000000012000345" gives b = true, x = 120 and y = 345. On
// failure, data may already hold the fields read so far, so check valid first.
Decoded decodePacked(std::string_view s) {
  Decoded out;
  if (s.size() != kPackedWidth) {
    out.problem = "a packed draw item of " + std::to_string(s.size()) + " characters";
    return out;
  }
  json& d = out.data;
  if (s[0] != '0') d["b"] = true;
  if (s[1] != '0') d["m"] = true;
  if (s[2] != '0') d["e"] = true;
  if (s.substr(3, 2) != "00") d["ac"] = std::string(s.substr(3, 2));
  if (s.substr(5, 2) != "00") d["bh"] = std::string(s.substr(5, 2));
  const char c = s[7];
  if (c < '0' || c > '9') {
    out.problem = "a packed draw item whose colour is not a digit";
    return out;
  }
  if (c != '0') d["c"] = c - '0';
  auto x = readCoordinate(s.substr(8, 5));
  auto y = readCoordinate(s.substr(13, 5));
  if (!x || !y) {
    out.problem = "a packed draw item whose x or y is not a number";
    return out;
  }
  d["x"] = *x;
  d["y"] = *y;
  out.valid = true;
  return out;
}

}  // namespace client::drawMessage
