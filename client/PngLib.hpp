#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace client::PngLib {

struct PngInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint8_t colorType = 0;
  std::uint8_t filterMethod = 0;
  std::uint8_t interlaceMethod = 0;
};

// The header of a PNG file in `folder` (the documents folder when absent). Throws
// std::runtime_error for a file that cannot be read, is not a PNG, or has no IHDR chunk; a name
// that would leave the folder is refused.
PngInfo getPngInfo(const std::string& fileName,
                   const std::optional<std::filesystem::path>& folder = std::nullopt);

}  // namespace client::PngLib
