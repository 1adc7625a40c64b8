#pragma once

#include <SDL.h>

#include <memory>
#include <string>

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

struct TextureData {
  SdlTexture texture;
  int w = 0, h = 0;
  std::string path;
};

}  // namespace engine::display::detail
