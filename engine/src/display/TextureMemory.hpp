#pragma once

#include <cstddef>

namespace engine::display::detail {

// Pixel memory for a software renderer's texture, faulted in by the thread that makes it (an image
// decoder worker). Creating a large texture on the loop thread would otherwise fault in tens of
// megabytes of fresh pages in one pass; offered to SDL's allocator, the block becomes the new
// texture's pixels instead.
class TextureMemory {
 public:
  TextureMemory() = default;
  // Room for a w x h picture of 4-byte pixels, every page touched; empty when SDL's allocator
  // cannot take it (see install).
  static TextureMemory forPixels(int w, int h);
  ~TextureMemory();
  TextureMemory(TextureMemory&& o) noexcept;
  TextureMemory& operator=(TextureMemory&& o) noexcept;
  TextureMemory(const TextureMemory&) = delete;
  TextureMemory& operator=(const TextureMemory&) = delete;
  explicit operator bool() const { return block_ != nullptr; }

  // Routes SDL's allocations through one that can hand out an offered block; once per process,
  // on the loop thread before any worker starts. Answers whether it is in place.
  static bool install();

  // While an Offer lives, the first SDL allocation on this thread that fits the block takes it.
  class Offer {
   public:
    explicit Offer(TextureMemory& memory);
    ~Offer();
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;
  };

  // SDL's allocation of `size` bytes: the block when it fits (it is SDL's from then on).
  void* takeIfFits(std::size_t size);

 private:
  void release();
  void* block_ = nullptr;
  std::size_t need_ = 0, capacity_ = 0;
};

}  // namespace engine::display::detail
