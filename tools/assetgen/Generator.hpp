/*
 * Passes one Context, holding the output root and a borrowed Fonts that must outlive it, to a
 * writer for each kind of asset; failed saves throw.
 */
#pragma once

#include <filesystem>
#include <string>

#include "Canvas.hpp"

namespace assetgen {

struct Context {
  std::filesystem::path out;
  Fonts& fonts;
  std::string fontFile;
  void savePng(Canvas& canvas, const std::filesystem::path& file) const;
};

void writeText(const std::filesystem::path& file, const std::string& text);

void writeAtlases(const Context& ctx);
void writeImages(const Context& ctx);
void writeSounds(const Context& ctx);
void writeSkeletons(const Context& ctx);
void writeFont(const Context& ctx);

}  // namespace assetgen
