#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pomelo {

// A byte list of the link: every element is 0..255.
using Bytes = std::vector<std::uint8_t>;

// Text <-> byte list conversions of the link.
struct Protocol {
  // Widens every byte above 127 to two bytes (the UTF-8 form of code points 0..255).
  static Bytes strencode(std::string_view text);
  // strencode appending to `out`, and the size it would take.
  static void strencode(std::string_view text, Bytes& out);
  static std::size_t encodedSize(std::string_view text);
  // One character per byte, unchanged.
  static std::string strdecode(const Bytes& bytes);
  static std::string strdecode(const std::uint8_t* data, std::size_t size);
  // Fallback splitter for bodies that are not JSON: an empty text and the pieces found.
  static std::pair<std::string, std::vector<std::string>> strdecode2(const Bytes& bytes);
  struct Fields {
    std::string msg, from, target, data;
  };
  // Splits at control bytes (below 32) into msg, from, target and data, in that order; pieces
  // after the fourth are dropped.
  static Fields advanceDecode(const Bytes& bytes);
  static Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
};

}  // namespace pomelo
