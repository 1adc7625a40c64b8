#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/TextureMemory.hpp"
#include "display/render/SdlTexture.hpp"

#include "engine/display/Display.hpp"

namespace engine::display::detail {

struct RenderCache;

// Draws the display tree with an SDL renderer: a window's (accelerated when available) or the
// software renderer on an offscreen surface.
class Renderer {
 public:
  Renderer(Display& display, bool headless, int pixelW, int pixelH);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  SDL_Renderer* sdl() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  const std::weak_ptr<void>& token() const { return token_; }
  // Size of the drawing surface in pixels.
  void outputSize(int& w, int& h) const;

  // Draws the whole stage (content -> pixels by `view`) and presents it. A budgeted frame (the
  // loop's) lets a big group take in a burst of new children over several frames, so no frame
  // stalls; an unbudgeted one (screenshots) draws everything.
  void drawFrame(Group& stage, const Affine& view, Color background, bool budgeted = false);
  std::vector<std::uint32_t> readPixels(int& w, int& h);
  // Draws one object alone into a picture of its bounds, as ARGB pixels.
  std::vector<std::uint32_t> drawAlone(DisplayObject& object, const Affine& view, int& w, int& h);

  SDL_Texture* createTexture(SDL_Surface* surface);
  // An empty w x h texture in the frame's format, to fill with SDL_UpdateTexture; its pixel
  // memory comes from `memory` when the renderer keeps pixels in memory of its own.
  SDL_Texture* createTexture(int w, int h, TextureMemory* memory = nullptr);
  // Whether textures are pixels in this process's memory (the software renderer).
  bool software() const { return software_; }
  // The last frame left something undrawn (a budget cut) or the window needs painting again.
  bool needsRedraw() const { return cut_ || exposed_; }
  TTF_Font* font(const std::string& path, int pointSize);
  SDL_Surface* renderText(const Text& text, double pixelScale, Color colour = {1, 1, 1, 1});

  // Groups with at least this many descendants keep their finished children in one picture.
  static constexpr std::size_t kFlattenThreshold = 128;
  // Time a budgeted frame gives a big group: to join children to its picture, and in all.
  static constexpr double kJoinBudgetMs = 4;
  static constexpr double kGroupBudgetMs = 7;

 private:
  struct Ctx {
    Affine m;
    double alpha = 1;
    SDL_Rect clip{0, 0, 0, 0};
  };
  void draw(DisplayObject& o, const Ctx& parent);
  void drawOwn(DisplayObject& o, const Ctx& ctx);
  // Pixels the first object drawn surely paints opaque, inside `clip`; empty when unsure.
  SDL_Rect opaqueCover(Group& stage, const Affine& view, const SDL_Rect& clip);
  // Fills `area` but for `hole`, in the draw colour.
  void fillAround(const SDL_Rect& area, const SDL_Rect& hole);
  void drawGroup(Group& g, const Ctx& ctx);
  void drawChildren(Group& g, const Ctx& ctx, std::size_t from);
  void drawMasked(DisplayObject& o, const Ctx& ctx);
  bool drawFlattened(Group& g, const Ctx& ctx, const SDL_Rect& frame);
  bool drawStamp(DisplayObject& o, const Ctx& ctx);
  bool maskLeavesWhole(const DisplayObject& o, const Ctx& ctx);
  std::vector<std::uint32_t> maskedPixels(DisplayObject& o, const Affine& m, const SDL_Rect& area);
  // Copies straight-alpha pixels to `dst` through a reused upload texture.
  void blitPixels(const std::vector<std::uint32_t>& px, const SDL_Rect& dst, double alpha);
  SDL_Texture* staticTexture(const std::vector<std::uint32_t>& px, int w, int h);
  void copyPicture(SDL_Texture* from, SDL_Texture* to, int w, int h);
  double budgetElapsedMs() const;
  // Blending and the display's filter, as every texture of the display has them.
  void configure(SDL_Texture* t) const;
  void drawRect(Rect& r, const Ctx& ctx);
  void drawCircle(Circle& c, const Ctx& ctx);
  void drawLine(Line& l, const Ctx& ctx);
  void drawText(Text& t, const Ctx& ctx);
  void drawImage(Image& i, const Ctx& ctx);
  SDL_Texture* tintedTexture(TextureData& data, SDL_Texture* tex, Color tint);
  void drawTexture(SDL_Texture* tex, const SDL_Rect& src, const Bounds& local, const Ctx& ctx,
                   Color tint, bool opaque = false);
  void fillPolygon(const std::vector<SDL_FPoint>& pts, Color c, double alpha, const SDL_Rect& clip);
  void fillPaint(const std::vector<Point>& localPts, const Bounds& local, const Paint& paint,
                 const Ctx& ctx);
  void strokePolygon(const std::vector<Point>& localPts, bool closed, double width, Color c,
                     const Ctx& ctx);
  void setClip(const SDL_Rect& r);
  // Draws o into a fresh target of rect `area` (pixels); answers straight-alpha ARGB pixels.
  std::vector<std::uint32_t> drawToPixels(DisplayObject& o, const Affine& m, const SDL_Rect& area);
  // The same, with colours still multiplied by their alpha (as drawn onto transparent black).
  std::vector<std::uint32_t> drawPremultiplied(DisplayObject& o, const Affine& m,
                                               const SDL_Rect& area);
  SDL_Rect pixelBounds(const DisplayObject& o, const Affine& m) const;
  std::shared_ptr<Texture> paintTexture(const Paint& p);

  Display& display_;
  bool headless_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::shared_ptr<void> alive_;
  std::weak_ptr<void> token_;
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
  bool ttf_ = false;
  bool videoInit_ = false;
  SDL_Texture* currentTarget_ = nullptr;
  int offscreenDepth_ = 0;
  std::uint64_t frame_ = 0;  // no flattening while drawing into a picture
  bool budgeted_ = false;
  bool cut_ = false;      // this frame stopped drawing a group's children at its deadline
  bool exposed_ = false;  // the window was shown, uncovered or resized since the last frame
  bool software_ = false;
  static int watchWindow(void* self, SDL_Event* e);
  std::chrono::steady_clock::time_point budgetStart_;
  int joining_ = 0;  // drawing into a group's picture: masked objects keep no picture of their own
  int tail_ = 0;     // drawing a flattened group's unjoined children: only containers flatten
  std::chrono::steady_clock::time_point tailDeadline_;
  double joinMsPerShape_ = 0.005;  // running estimate of what joining one shape costs
  // Drawing targets reused by masked objects, one per nesting depth, and an upload texture.
  std::vector<SdlTexture> scratch_;
  SdlTexture upload_;
  std::vector<SDL_Rect> spans_;                 // rows of the polygon being filled
  std::vector<std::array<Point, 4>> outlines_;  // what a masked object paints, in mask pixels
  int uploadW_ = 0, uploadH_ = 0;
  // Masked shapes that differ only in where they stand share one picture (a canvas's dots).
  struct Stamp {
    SdlTexture texture;
    SDL_Rect rect{0, 0, 0, 0};  // relative to the whole pixel of the shape's origin
    std::size_t bytes = 0;
  };
  std::unordered_map<std::string, Stamp> stamps_;
  std::size_t stampBytes_ = 0;
};

}  // namespace engine::display::detail
