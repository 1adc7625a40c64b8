#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/render/SdlTexture.hpp"
#include "engine/display/Types.hpp"

namespace engine::display::detail {

// Per-object state of the renderer: text textures and masked or flattened pictures.
struct RenderCache {
  // Text laid out at a pixel size.
  SdlTexture text;
  std::string textKey;
  int textW = 0, textH = 0;

  // An object drawn once into a picture (masks), valid for one revision and transform.
  SdlTexture picture;
  std::uint64_t pictureRevision = 0;
  Affine pictureTransform;
  SDL_Rect pictureRect{0, 0, 0, 0};
  bool pictureValid = false;

  // Groups with many finished children: children [0, flatCount) drawn into one picture.
  SdlTexture flat;
  std::size_t flatCount = 0;
  std::vector<std::uint64_t> flatRevisions;
  std::vector<const void*> flatChildren;
  Affine flatTransform;
  SDL_Rect flatRect{0, 0, 0, 0};
  double flatAlpha = 1;
  bool flatOpaque = false;  // an opaque first child covers the whole picture
  // Children and their revisions at the previous frame: unchanged ones may join the picture.
  std::vector<std::pair<const void*, std::uint64_t>> seen;
  SDL_Rect flatUsed{0, 0, 0, 0};  // part of the picture that holds anything, picture coords
  // Size of the subtree, kept per revision: total descendants and the largest child's share.
  std::uint64_t censusRevision = 0;
  std::size_t censusTotal = 0, censusMaxChild = 0;
  // Pictures that keep being invalidated cost more than they save: back off for a while.
  std::uint64_t lastInvalidFrame = 0;
  std::uint64_t coolUntilFrame = 0;
};

}  // namespace engine::display::detail
