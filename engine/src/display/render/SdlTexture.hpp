#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::display::detail {

// An SDL texture that is freed only while its renderer still lives (the renderer frees the rest).
class SdlTexture {
 public:
  SdlTexture() = default;
  SdlTexture(SDL_Texture* t, std::weak_ptr<void> renderer)
      : t_(t), renderer_(std::move(renderer)) {}
  ~SdlTexture() { reset(); }
  SdlTexture(const SdlTexture&) = delete;
  SdlTexture& operator=(const SdlTexture&) = delete;
  SdlTexture(SdlTexture&& o) noexcept : t_(o.t_), renderer_(std::move(o.renderer_)) {
    o.t_ = nullptr;
  }
  SdlTexture& operator=(SdlTexture&& o) noexcept {
    if (this != &o) {
      reset();
      t_ = o.t_;
      renderer_ = std::move(o.renderer_);
      o.t_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (t_ && !renderer_.expired()) SDL_DestroyTexture(t_);
    t_ = nullptr;
  }
  SDL_Texture* get() const { return renderer_.expired() ? nullptr : t_; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  SDL_Texture* t_ = nullptr;
  std::weak_ptr<void> renderer_;
};

struct DecodeJob;

struct TextureData {
  SdlTexture texture;
  // Pixels still being decoded off the loop thread; the texture is empty until they arrive.
  std::shared_ptr<DecodeJob> pending;
  // The renderer's texture while the decoded rows go into it a band at a time; it becomes
  // `texture` once every row is in.
  SdlTexture filling;
  int rowsIn = 0;
  int w = 0, h = 0;
  std::string path;
  bool opaque = false;  // every pixel opaque: drawn without blending
  // Tinted copies of a small texture, by tint (0xRRGGBB).
  std::vector<std::pair<std::uint32_t, SdlTexture>> tinted;
};

// Whether a surface has no transparent pixel (no alpha channel, or alpha 255 throughout).
inline bool opaqueSurface(SDL_Surface* s) {
  if (!s || !s->format) return false;
  if (SDL_HasColorKey(s)) return false;
  const SDL_PixelFormat* f = s->format;
  if (f->palette) {
    for (int i = 0; i < f->palette->ncolors; ++i)
      if (f->palette->colors[i].a != 255) return false;
    return true;
  }
  if (f->Amask == 0) return true;
  if (f->BytesPerPixel != 4) return false;
  SDL_LockSurface(s);
  bool opaque = true;
  for (int y = 0; y < s->h && opaque; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      if ((row[x] & f->Amask) != f->Amask) {
        opaque = false;
        break;
      }
    }
  }
  SDL_UnlockSurface(s);
  return opaque;
}

}  // namespace engine::display::detail
