// Writes the resource directory: every image, sheet definition, mask, sound, skeletal effect and
// the font, all drawn or synthesised here so that nothing binary is kept in the repository.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "Generator.hpp"

namespace assetgen {

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream os(file, std::ios::binary | std::ios::trunc);
  os << text;
  if (!os) throw std::runtime_error("cannot write " + file.string());
}

void Context::savePng(Canvas& canvas, const std::filesystem::path& file) const {
  std::filesystem::create_directories(file.parent_path());
  if (!canvas.savePng(file.string()))
    throw std::runtime_error("cannot write " + file.string() + ": " + IMG_GetError());
}

void writeFont(const Context& ctx) {
  // The screens name the font by the path below (without extension on iOS).
  auto dir = ctx.out / "data/font";
  std::filesystem::create_directories(dir);
  for (const char* name : {"DOSIS-EXTRABOLD.ttf", "DOSIS-EXTRABOLD"}) {
    std::filesystem::copy_file(ctx.fontFile, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace assetgen

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen OUTPUT_DIR\n");
    return 2;
  }
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "assetgen: TTF_Init: %s\n", TTF_GetError());
    return 1;
  }
  int rc = 0;
  try {
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    assetgen::Fonts fonts(PICTORIO_FONT_SOURCE);
    assetgen::Context ctx{out, fonts, PICTORIO_FONT_SOURCE};
    assetgen::writeFont(ctx);
    assetgen::writeImages(ctx);
    assetgen::writeAtlases(ctx);
    assetgen::writeSounds(ctx);
    assetgen::writeSkeletons(ctx);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    rc = 1;
  }
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return rc;
}
