#pragma once

// A fuzz input cut at 0x01 bytes into at most `most` parts, as views into the input (no copy per
// byte). Whatever follows the separator that would start one part more is not read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzzing {

inline std::vector<std::string_view> inputParts(const std::uint8_t* data, std::size_t size,
                                                std::size_t most) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < most) {
    const std::size_t end = all.find('\x01', start);
    if (end == std::string_view::npos) break;
    parts.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t end = all.find('\x01', start);
  parts.push_back(all.substr(start, end == std::string_view::npos ? end : end - start));
  return parts;
}

}  // namespace fuzzing
