#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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

  // Draws the whole stage (content -> pixels by `view`) and presents it.
  void drawFrame(Group& stage, const Affine& view, Color background);
  std::vector<std::uint32_t> readPixels(int& w, int& h);
  // Draws one object alone into a picture of its bounds, as ARGB pixels.
  std::vector<std::uint32_t> drawAlone(DisplayObject& object, const Affine& view, int& w, int& h);

  SDL_Texture* createTexture(SDL_Surface* surface);
  TTF_Font* font(const std::string& path, int pointSize);
  SDL_Surface* renderText(const Text& text, double pixelScale);

  // Groups with at least this many descendants keep their finished children in one picture.
  static constexpr std::size_t kFlattenThreshold = 128;

 private:
  struct Ctx {
    Affine m;
    double alpha = 1;
    SDL_Rect clip{0, 0, 0, 0};
  };
  void draw(DisplayObject& o, const Ctx& parent);
  void drawOwn(DisplayObject& o, const Ctx& ctx);
  void drawGroup(Group& g, const Ctx& ctx);
  void drawChildren(Group& g, const Ctx& ctx, std::size_t from);
  void drawMasked(DisplayObject& o, const Ctx& ctx);
  bool drawFlattened(Group& g, const Ctx& ctx);
  void drawRect(Rect& r, const Ctx& ctx);
  void drawCircle(Circle& c, const Ctx& ctx);
  void drawLine(Line& l, const Ctx& ctx);
  void drawText(Text& t, const Ctx& ctx);
  void drawImage(Image& i, const Ctx& ctx);
  void drawTexture(SDL_Texture* tex, const SDL_Rect& src, const Bounds& local, const Ctx& ctx,
                   Color tint);
  void fillPolygon(const std::vector<SDL_FPoint>& pts, Color c, double alpha);
  void fillPaint(const std::vector<Point>& localPts, const Bounds& local, const Paint& paint,
                 const Ctx& ctx);
  void strokePolygon(const std::vector<Point>& localPts, bool closed, double width, Color c,
                     const Ctx& ctx);
  void setClip(const SDL_Rect& r);
  // Draws o into a fresh target of rect `area` (pixels); answers straight-alpha ARGB pixels.
  std::vector<std::uint32_t> drawToPixels(DisplayObject& o, const Affine& m, const SDL_Rect& area);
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
  std::uint64_t frame_ = 0;          // no flattening while drawing into a picture
  SDL_Rect targetRect_{0, 0, 0, 0};  // pixel area of the current target (offset for pictures)
};

}  // namespace engine::display::detail
