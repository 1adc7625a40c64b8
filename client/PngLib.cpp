/*
 * Reads a PNG's header fields from the file without decoding the image. getPngInfo resolves the
 * name inside the folder, checks the first four bytes, steps word by word to the IHDR mark and
 * takes the thirteen bytes after it.
 */
#include "PngLib.hpp"

#include <array>
#include <fstream>
#include <stdexcept>

#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>

#include "libs/custom_libs/SafeName.hpp"

namespace client::PngLib {
namespace {

// PNG stores numbers highest byte first: 0, 0, 1, 44 gives 256 + 44 = 300. Widening before the
// shift keeps a top byte of 128 or more from overflowing a signed int.
std::uint32_t bigEndian(const std::array<unsigned char, 4>& b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

}  // namespace

PngInfo getPngInfo(const std::string& fileName,
                   const std::optional<std::filesystem::path>& folder) {
  const std::filesystem::path dir =
      folder ? *folder : engine::storage::documentsDir(engine::Runtime::current());
  const auto path = fileInside(dir, fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + fileName);

  std::array<unsigned char, 4> word{};
  auto readWord = [&] {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(word.data()), 4));
  };
  if (!readWord() || word[0] != 137 || word[1] != 'P' || word[2] != 'N' || word[3] != 'G') {
    throw std::runtime_error("pngLib only works on PNG files");
  }
  // The steps stay on four-byte boundaries. In a standard file the mark is at offset 12, so the
  // third read here finds it, after the signature's second half and the chunk length.
  for (;;) {
    if (!readWord()) throw std::runtime_error("Reached EOF without finding PNG IHDR chunk");
    if (word[0] == 'I' && word[1] == 'H' && word[2] == 'D' && word[3] == 'R') break;
  }
  std::array<unsigned char, 9> rest{};
  std::array<unsigned char, 4> w{}, h{};
  if (!in.read(reinterpret_cast<char*>(w.data()), 4) ||
      !in.read(reinterpret_cast<char*>(h.data()), 4) ||
      !in.read(reinterpret_cast<char*>(rest.data()), 5)) {
    throw std::runtime_error("Reached EOF inside the PNG IHDR chunk");
  }
  PngInfo info;
  info.width = bigEndian(w);
  info.height = bigEndian(h);
  info.bitDepth = rest[0];
  info.colorType = rest[1];
  // rest[2] is the compression method
  info.filterMethod = rest[3];
  info.interlaceMethod = rest[4];
  return info;
}

}  // namespace client::PngLib
