/*
 * Wraps a body in a four-byte head, one type byte and three length bytes, and reads such packages
 * back. Outgoing and incoming lengths are laid out differently and agree only up to 127 bytes.
 * decode2 is lenient and keeps cut packages, while split goes through forEach and yields whole
 * ones only.
 */
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

#include <string>
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"

namespace pomelo {

std::optional<Bytes> Package::encode(int type, const Bytes* body) {
  const std::size_t n = body ? body->size() : 0;
  Bytes out;
  out.reserve(kHeadSize + n);
  // Leaves room for the head, which writeHead fills in once the body length is known.
  out.resize(kHeadSize);
  if (body) out.insert(out.end(), body->begin(), body->end());
  if (!writeHead(type, out)) return std::nullopt;
  return out;
}

bool Package::writeHead(int type, Bytes& out) {
  const std::size_t n = out.size() < kHeadSize ? 0 : out.size() - kHeadSize;
  if (n > kMaxOutgoingBody) {
    errorLine("package body of " + std::to_string(n) +
              " bytes is too long to send, package dropped");
    return false;
  }
  if (out.size() < kHeadSize) out.resize(kHeadSize);
  // 300 body bytes are written as 0, 2, 44 (2 * 128 + 44), whereas decodeHead reads 300 from 0, 1,
  // 44.
  out[0] = static_cast<std::uint8_t>(type & 0x7F);
  out[1] = static_cast<std::uint8_t>((n >> 14) & 0x7F);
  out[2] = static_cast<std::uint8_t>((n >> 7) & 0x7F);
  out[3] = static_cast<std::uint8_t>(n & 0x7F);
  return true;
}

std::optional<Package::Head> Package::decodeHead(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return std::nullopt;
  Head h;
  h.type = data[0];
  h.length = (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | std::size_t{data[3]};
  return h;
}

std::optional<std::vector<Package::Record>> Package::decode(const Bytes& bytes) {
  std::vector<Record> out;
  if (!decode2(bytes, out)) return std::nullopt;
  return out;
}

bool Package::decode2(const Bytes& bytes, std::vector<Record>& out) {
  if (bytes.empty()) return false;
  std::size_t pos = 0;
  while (pos + 2 <= bytes.size()) {
    Record r;
    r.type = bytes[pos];
    std::size_t length = 0;
    for (std::size_t i = 1; i <= 3; ++i) {
      length <<= 8;
      // Length bytes beyond the end count as zero, so a head cut short still yields a record, with
      // an empty body.
      if (pos + i < bytes.size()) length |= bytes[pos + i];
    }
    std::size_t start = pos + 4;
    if (start < bytes.size()) {
      std::size_t end = start + length < bytes.size() ? start + length : bytes.size();
      r.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    out.push_back(std::move(r));
    // May step past the end after a cut body, which ends the loop.
    pos += 4 + length;
  }
  return true;
}

std::vector<Package::Record> Package::split(const std::uint8_t* data, std::size_t size) {
  std::vector<Record> out;
  forEach(data, size, [&out](const View& v) {
    out.push_back({v.type, Bytes(v.body, v.body + v.size)});
    return true;
  });
  return out;
}

}  // namespace pomelo
