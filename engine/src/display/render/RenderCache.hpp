#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/render/SdlTexture.hpp"
#include "engine/display/Types.hpp"

namespace engine::display::detail {

// A big group's finished children drawn into one picture, kept while the group only moves.
struct FlatPicture {
  SdlTexture flat;
  // Joined children [0, count) and the revisions they were drawn at.
  std::vector<std::pair<const void*, std::uint64_t>> kids;
  Affine transform;           // the group's transform the picture was started at
  SDL_Rect rect{0, 0, 0, 0};  // pixels the picture covered then
  bool exact = false;         // cut to the clip: valid only at that very transform and clip
  bool opaque = false;        // an opaque first child covers the whole picture
  SDL_Rect used{0, 0, 0, 0};  // part of the picture that holds anything, picture coords
  // The picture as it was before its last joined child, so removing that child (an undo) costs
  // one copy instead of drawing every child again.
  SdlTexture base;
  std::size_t baseCount = 0;  // 0: no usable copy
  bool baseOpaque = false;
  SDL_Rect baseUsed{0, 0, 0, 0};
  // The child after them when it joins over several frames: its first `partCount` children are
  // in the picture (0: none), valid while it keeps its revision.
  const void* part = nullptr;
  std::uint64_t partRevision = 0;
  std::size_t partCount = 0;
  // Children not yet joined and their revisions at the previous frame: unchanged ones join.
  std::unordered_map<const void*, std::uint64_t> seen;
  // Where the group stood at the last frame and since when it stands there.
  Affine seenTransform;
  SDL_Rect seenClip{0, 0, 0, 0};
  std::uint64_t stillSince = 0;
  // Pictures that keep being invalidated cost more than they save: back off for a while.
  std::uint64_t lastInvalidFrame = 0;
  std::uint64_t coolUntilFrame = 0;
};

// Per-object state of the renderer: text textures, masked pictures, flattened groups.
struct RenderCache {
  // Text laid out at a pixel size; the key is rebuilt only when the object changed.
  SdlTexture text;
  std::string textKey;
  std::uint64_t textRevision = 0;
  double textScale = 0;
  int textW = 0, textH = 0;

  // An object drawn once into a picture (masks, stripes), valid for one revision and the linear
  // part of its transform: a move only shifts the picture.
  SdlTexture picture;
  std::uint64_t pictureRevision = 0;
  Affine pictureTransform;
  SDL_Rect pictureRect{0, 0, 0, 0};
  bool pictureValid = false;
  bool pictureExact = false;  // cut to the clip: valid only at that very transform and clip

  std::unique_ptr<FlatPicture> flat;

  // Size of the subtree, kept per revision: total descendants and the largest child's share.
  std::uint64_t censusRevision = 0;
  std::size_t censusTotal = 0, censusMaxChild = 0;
};

}  // namespace engine::display::detail
