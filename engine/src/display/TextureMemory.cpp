/*
 * Passes a zeroed block made ahead of time to SDL as the result of one of its own allocations.
 * After install() swaps SDL's malloc for offeredOrMalloc, an Offer publishes a block through a
 * thread-local pointer, and the next fitting request on that thread takes it. Other requests go to
 * the saved allocator.
 */
#include "display/TextureMemory.hpp"

#include <SDL.h>

#include <cstring>
#include <utility>

namespace engine::display::detail {
namespace {

// SDL pads a surface's pixels for SIMD alignment: a few hundred bytes at most.
constexpr std::size_t kSlack = 4096;

SDL_malloc_func gMalloc = nullptr;
SDL_calloc_func gCalloc = nullptr;
SDL_realloc_func gRealloc = nullptr;
SDL_free_func gFree = nullptr;

thread_local TextureMemory* tOffered = nullptr;

void* SDLCALL offeredOrMalloc(std::size_t size) {
  if (TextureMemory* offered = tOffered) {
    if (void* block = offered->takeIfFits(size)) return block;
  }
  return gMalloc(size);
}

}  // namespace

bool TextureMemory::install() {
  // Runs once: a second pass would read offeredOrMalloc back into gMalloc, which would then call
  // itself forever.
  static const bool installed = [] {
    SDL_GetMemoryFunctions(&gMalloc, &gCalloc, &gRealloc, &gFree);
    if (!gMalloc || !gCalloc || !gRealloc || !gFree) return false;
    // Blocks are made with SDL's own allocator, so its free takes them back like any other.
    return SDL_SetMemoryFunctions(offeredOrMalloc, gCalloc, gRealloc, gFree) == 0;
  }();
  return installed;
}

TextureMemory TextureMemory::forPixels(int w, int h) {
  TextureMemory m;
  if (!gMalloc || w <= 0 || h <= 0) return m;
  m.need_ = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  m.capacity_ = m.need_ + kSlack;
  m.block_ = gMalloc(m.capacity_);
  if (m.block_) std::memset(m.block_, 0, m.capacity_);
  return m;
}

TextureMemory::~TextureMemory() {
  release();
}

TextureMemory::TextureMemory(TextureMemory&& o) noexcept
    : block_(std::exchange(o.block_, nullptr)), need_(o.need_), capacity_(o.capacity_) {}

TextureMemory& TextureMemory::operator=(TextureMemory&& o) noexcept {
  if (this != &o) {
    release();
    block_ = std::exchange(o.block_, nullptr);
    need_ = o.need_;
    capacity_ = o.capacity_;
  }
  return *this;
}

void TextureMemory::release() {
  if (block_) gFree(block_);
  block_ = nullptr;
}

void* TextureMemory::takeIfFits(std::size_t size) {
  // For 100 x 50 pixels, need_ is 20000 and capacity_ 24096; smaller requests, such as SDL's
  // bookkeeping, pass by.
  if (!block_ || size < need_ || size > capacity_) return nullptr;
  // Clearing block_ gives up ownership, so release() cannot free memory SDL now holds.
  return std::exchange(block_, nullptr);
}

TextureMemory::Offer::Offer(TextureMemory& memory) {
  tOffered = memory ? &memory : nullptr;
}

TextureMemory::Offer::~Offer() {
  // Resets to null rather than to an earlier offer, so Offers don't nest.
  tOffered = nullptr;
}

}  // namespace engine::display::detail
