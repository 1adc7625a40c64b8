/*
 * Converts between text and the link's byte lists, and splits raw bodies into pieces. The
 * strencode overloads share encodedSize, which tells them whether any byte needs widening. Nothing
 * is kept between calls, and decoding does not undo the widening.
 */
#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo {

Bytes Protocol::strencode(std::string_view text) {
  Bytes out;
  strencode(text, out);
  return out;
}

std::size_t Protocol::encodedSize(std::string_view text) {
  std::size_t n = text.size();
  // A byte above 127 takes two bytes on output, so the result equals text.size() exactly when
  // nothing needs widening; strencode relies on that.
  for (unsigned char b : text)
    n += b > 127 ? 1 : 0;
  return n;
}

void Protocol::strencode(std::string_view text, Bytes& out) {
  const std::size_t n = encodedSize(text);
  if (n == text.size()) {
    // Nothing to widen (the usual JSON body): one copy.
    out.insert(out.end(), text.begin(), text.end());
    return;
  }
  out.reserve(out.size() + n);
  for (unsigned char b : text) {
    if (b <= 127) {
      out.push_back(b);
    } else {
      // For example 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six
      // into the second.
      out.push_back(static_cast<std::uint8_t>(0xC0 | (b >> 6)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (b & 63)));
    }
  }
}

std::string Protocol::strdecode(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string Protocol::strdecode(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::pair<std::string, std::vector<std::string>> Protocol::strdecode2(const Bytes& bytes) {
  bool collecting = false;
  std::string piece;
  std::vector<std::string> pieces;
  int controls = 0;
  for (std::uint8_t b : bytes) {
    // Everything before the first { or [ is dropped.
    if (b == 0x7B || b == 0x5B) collecting = true;
    if (!collecting) continue;
    if (b >= 32) {
      piece.push_back(static_cast<char>(b));
    } else if (controls == 1) {
      // Every second control byte ends a piece; text in between does not reset the count.
      pieces.push_back(piece);
      piece.clear();
      controls = 0;
    } else {
      ++controls;
    }
  }
  pieces.push_back(piece);
  return {std::string(), std::move(pieces)};
}

Protocol::Fields Protocol::advanceDecode(const Bytes& bytes) {
  Fields f;
  std::string* const order[] = {&f.msg, &f.from, &f.target, &f.data};
  std::size_t field = 0;
  for (std::uint8_t b : bytes) {
    if (b < 32) {
      // Stops before field could index past the four entries of order. Adjacent control bytes
      // leave a field empty.
      if (++field == 4) break;
      continue;
    }
    order[field]->push_back(static_cast<char>(b));
  }
  return f;
}

}  // namespace pomelo
