#pragma once

#include <cstdint>
#include <string>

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
  std::uint64_t flatSeenRevision = 0;
  int flatQuietPasses = 0;
};

}  // namespace engine::display::detail
