#include "display/render/Renderer.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "display/render/RenderCache.hpp"
#include "engine/core/Console.hpp"
#include "engine/display/Display.hpp"

namespace engine::display::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;

Uint8 channel(double v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect out;
  if (!SDL_IntersectRect(&a, &b, &out)) return {0, 0, 0, 0};
  return out;
}

void collectPixels(const DisplayObject& o, const Affine& m, Bounds& out, bool& any) {
  if (!o.isVisible()) return;
  if (o.kind() == Kind::Container) {
    growBounds(out, any, m, o.localBounds());
    return;
  }
  if (o.kind() == Kind::Group) {
    for (const auto& c : static_cast<const Group&>(o).children()) {
      collectPixels(*c, m * c->localTransform(), out, any);
    }
    return;
  }
  Bounds b = o.localBounds();
  // Anti-aliased or stroked edges reach a little beyond the geometry.
  const double pad = o.strokeWidth() / 2 + 1;
  growBounds(out, any, m, {b.xMin - pad, b.yMin - pad, b.xMax + pad, b.yMax + pad});
}

bool striped(const DisplayObject& o) {
  const bool shape = o.kind() == Kind::Rect || o.kind() == Kind::Circle || o.kind() == Kind::Line;
  return shape && ((o.fill().type == Paint::Type::Stripes && !o.fill().periods.empty()) ||
                   (o.stroke().type == Paint::Type::Stripes && !o.stroke().periods.empty()));
}

// The "on" and "off" bands of stripes, turned once per picture rather than once per pixel.
struct Bands {
  explicit Bands(const Paint& p) : periods(p.periods), translation(p.translation) {
    for (double w : periods)
      total += std::max(0.0, w);
    const double r = -p.angle * kPi / 180;
    cs = std::cos(r);
    sn = std::sin(r);
  }
  // Where a local point falls across the bands, in [0, total).
  double position(double lx, double ly) const {
    if (total <= 0) return 0;
    return wrap(std::fmod(lx * cs - ly * sn + translation, total));
  }
  // How far the position moves for a step of (dx, dy) in local units.
  double step(double dx, double dy) const { return dx * cs - dy * sn; }
  // A position moved by less than a few periods, back into [0, total).
  double wrap(double u) const {
    if (total <= 0 || !std::isfinite(u)) return 0;
    if (u >= total || u < 0) {
      if (std::abs(u) > 4 * total) return wrap(std::fmod(u, total));
      while (u >= total)
        u -= total;
      while (u < 0)
        u += total;
    }
    return u;
  }
  // Whether a position falls on an "on" band.
  bool onAt(double u) const {
    if (total <= 0) return true;
    for (std::size_t i = 0; i < periods.size(); ++i) {
      const double w = std::max(0.0, periods[i]);
      if (u < w) return i % 2 == 0;
      u -= w;
    }
    return true;
  }
  const std::vector<double>& periods;
  double translation;
  double total = 0, cs = 1, sn = 0;
};

// The colour channels of a pixel blended onto transparent black, divided by its alpha again.
inline std::uint32_t unpremultiplied(std::uint32_t p, std::uint32_t a) {
  auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
}

RenderCache& cacheOf(DisplayObject& o) {
  if (!o.renderCache()) o.setRenderCache(std::make_shared<RenderCache>());
  return *o.renderCache();
}

// Descendants of a group, and how many of them sit under its largest child; cached per revision.
// Groups at least this big keep their count between frames.
constexpr std::size_t kCensusCacheFrom = 16;

std::size_t census(Group& g, std::size_t* maxChild) {
  RenderCache* c = g.renderCache();
  if (!c || c->censusRevision != g.revision() || c->censusRevision == 0) {
    std::size_t total = 0, biggest = 0;
    for (const auto& k : g.children()) {
      std::size_t n = 1;
      if (k->kind() == Kind::Group || k->kind() == Kind::Container) {
        n += census(static_cast<Group&>(*k), nullptr);
      }
      total += n;
      biggest = std::max(biggest, n);
    }
    // Small groups (a segment under its mask) are counted again when asked: a cache of their
    // own would cost an allocation each, thousands of them in a replay's first frame.
    if (!c && total < kCensusCacheFrom) {
      if (maxChild) *maxChild = biggest;
      return total;
    }
    c = &cacheOf(g);
    c->censusRevision = g.revision();
    c->censusTotal = total;
    c->censusMaxChild = biggest;
  }
  if (maxChild) *maxChild = c->censusMaxChild;
  return c->censusTotal;
}

}  // namespace

Renderer::Renderer(Display& display, bool headless, int pixelW, int pixelH)
    : display_(display), headless_(headless) {
  alive_ = std::make_shared<int>(0);
  token_ = alive_;
  if (TTF_WasInit() == 0) {
    if (TTF_Init() == 0) ttf_ = true;
  }
  if (!headless_) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
      videoInit_ = true;
      window_ = SDL_CreateWindow("Pictorio 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 pixelW, pixelH, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    }
    if (window_) {
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
      print(std::string("WARNING : no window (") + SDL_GetError() + "), drawing offscreen");
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
      headless_ = true;
    }
  }
  if (headless_) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, pixelW, pixelH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) print(std::string("ERROR : offscreen renderer failed: ") + SDL_GetError());
  }
  if (renderer_) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  }
  if (window_) SDL_AddEventWatch(&Renderer::watchWindow, this);
}

int Renderer::watchWindow(void* self, SDL_Event* e) {
  if (e->type == SDL_WINDOWEVENT) {
    switch (e->window.event) {
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        static_cast<Renderer*>(self)->exposed_ = true;
        break;
      default:
        break;
    }
  } else if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) {
    static_cast<Renderer*>(self)->exposed_ = true;
  }
  return 1;
}

Renderer::~Renderer() {
  if (window_) SDL_DelEventWatch(&Renderer::watchWindow, this);
  alive_.reset();  // textures still held by objects must not be freed after this
  for (auto& [key, f] : fonts_)
    TTF_CloseFont(f);
  fonts_.clear();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (ttf_) TTF_Quit();
}

void Renderer::outputSize(int& w, int& h) const {
  w = h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
}

SDL_Texture* Renderer::createTexture(SDL_Surface* surface) {
  if (!renderer_ || !surface) return nullptr;
  // In the frame's own format a copy needs no conversion per pixel.
  SDL_Surface* same = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? nullptr
                          : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, same ? same : surface);
  if (same) SDL_FreeSurface(same);
  configure(t);
  return t;
}

SDL_Texture* Renderer::createTexture(int w, int h, TextureMemory* memory) {
  if (!renderer_ || w <= 0 || h <= 0) return nullptr;
  std::optional<TextureMemory::Offer> offer;
  if (memory && software_) offer.emplace(*memory);
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  configure(t);
  return t;
}

void Renderer::configure(SDL_Texture* t) const {
  if (!t) return;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(
      t, display_.defaultTextureFilter() == "linear" ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

TTF_Font* Renderer::font(const std::string& path, int pointSize) {
  pointSize = std::clamp(pointSize, 1, 1000);
  auto key = std::make_pair(path, pointSize);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path.c_str(), pointSize);
  if (!f) print("WARNING : cannot open font " + path + ": " + TTF_GetError());
  fonts_[key] = f;  // remember failures too, so a bad path is reported once
  return f;
}

SDL_Surface* Renderer::renderText(const Text& text, double pixelScale, Color colour) {
  if (text.text().empty()) return nullptr;
  std::string path = text.font().empty()
                         ? std::string(kSystemFont)
                         : display_.pathFor(text.font(), BaseDir::Resource).string();
  TTF_Font* f = font(path, static_cast<int>(std::lround(text.fontSize() * pixelScale)));
  if (!f && path != kSystemFont) {
    f = font(kSystemFont, static_cast<int>(std::lround(text.fontSize() * pixelScale)));
  }
  if (!f) return nullptr;
  int align = TTF_WRAPPED_ALIGN_LEFT;
  if (text.align() == TextAlign::Center) align = TTF_WRAPPED_ALIGN_CENTER;
  if (text.align() == TextAlign::Right) align = TTF_WRAPPED_ALIGN_RIGHT;
  TTF_SetFontWrappedAlign(f, align);
  const auto wrap = static_cast<Uint32>(std::max(0.0, std::floor(text.wrapWidth() * pixelScale)));
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(
      f, text.text().c_str(),
      SDL_Color{channel(colour.r), channel(colour.g), channel(colour.b), 255}, wrap);
  if (!s) return nullptr;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return conv;
}

void Renderer::setClip(const SDL_Rect& r) {
  if (!renderer_) return;
  SDL_RenderSetClipRect(renderer_, &r);
}

void Renderer::fillAround(const SDL_Rect& area, const SDL_Rect& hole) {
  const SDL_Rect h = intersect(area, hole);
  if (h.w <= 0 || h.h <= 0) {
    SDL_RenderFillRect(renderer_, &area);
    return;
  }
  const SDL_Rect bands[4] = {
      {area.x, area.y, area.w, h.y - area.y},
      {area.x, h.y + h.h, area.w, area.y + area.h - (h.y + h.h)},
      {area.x, h.y, h.x - area.x, h.h},
      {h.x + h.w, h.y, area.x + area.w - (h.x + h.w), h.h},
  };
  for (const auto& b : bands) {
    if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer_, &b);
  }
}

SDL_Rect Renderer::opaqueCover(Group& stage, const Affine& view, const SDL_Rect& clip) {
  DisplayObject* o = &stage;
  Affine m = view;
  SDL_Rect c = clip;
  for (int depth = 0; depth < 32; ++depth) {
    if (!o->isVisible() || o->alpha() < 1 || o->mask() || striped(*o)) return {};
    m = m * o->localTransform();
    if (o->kind() == Kind::Group || o->kind() == Kind::Container) {
      auto& g = static_cast<Group&>(*o);
      // A group kept in a picture may leave its first child for a later frame.
      std::size_t biggest = 0;
      const std::size_t total = g.numChildren() >= 2 ? census(g, &biggest) : 0;
      if (g.flattenable() && total >= kFlattenThreshold && biggest * 10 < total * 9) return {};
      if (g.kind() == Kind::Container) {
        Bounds px;
        bool any = false;
        growBounds(px, any, m, g.localBounds());
        if (!any) return {};
        c = intersect(
            c, SDL_Rect{static_cast<int>(std::ceil(px.xMin)), static_cast<int>(std::ceil(px.yMin)),
                        static_cast<int>(std::floor(px.xMax) - std::ceil(px.xMin)),
                        static_cast<int>(std::floor(px.yMax) - std::ceil(px.yMin))});
        m = m *
            Affine::translate((0.5 - g.anchorX()) * g.width(), (0.5 - g.anchorY()) * g.height());
      }
      DisplayObject* first = nullptr;
      for (const auto& k : g.children()) {
        if (k->isVisible() && k->alpha() > 0) {
          first = k.get();
          break;
        }
      }
      if (!first) return {};
      o = first;
      continue;
    }
    if (std::abs(m.b) > 1e-9 || std::abs(m.c) > 1e-9 || m.a <= 0 || m.d <= 0) return {};
    Bounds b;
    if (o->kind() == Kind::Rect) {
      const auto& r = static_cast<const Rect&>(*o);
      if (r.cornerRadius() > 0 || r.fill().type != Paint::Type::Solid || r.fill().color.a < 1) {
        return {};
      }
      b = r.localBounds();
    } else if (o->kind() == Kind::Image) {
      const auto& img = static_cast<const Image&>(*o);
      if (img.texture()) display_.settle(img.texture()->data());  // drawn this frame anyway
      if (!img.texture() || !img.texture()->data().texture || !img.texture()->data().opaque ||
          img.fill().color.a < 1 || img.frame().sourceWidth > 0 || img.frame().sourceHeight > 0) {
        return {};
      }
      const Color t = img.fill().color;
      if (t.r < 1 || t.g < 1 || t.b < 1) return {};  // a tinted copy is drawn blended
      b = img.localBounds();
    } else {
      return {};
    }
    // Whole pixels inside the shape, a pixel in from each edge for the rounding.
    const Point p0 = m.apply(b.xMin, b.yMin), p1 = m.apply(b.xMax, b.yMax);
    const int x0 = static_cast<int>(std::ceil(p0.x)) + 1,
              y0 = static_cast<int>(std::ceil(p0.y)) + 1;
    const int x1 = static_cast<int>(std::floor(p1.x)) - 1,
              y1 = static_cast<int>(std::floor(p1.y)) - 1;
    if (x1 <= x0 || y1 <= y0) return {};
    return intersect(c, SDL_Rect{x0, y0, x1 - x0, y1 - y0});
  }
  return {};
}

void Renderer::drawFrame(Group& stage, const Affine& view, Color bg, bool budgeted) {
  if (!renderer_) return;
  ++frame_;
  budgeted_ = budgeted;
  budgetStart_ = std::chrono::steady_clock::now();
  cut_ = false;
  exposed_ = false;
  currentTarget_ = nullptr;
  SDL_SetRenderTarget(renderer_, nullptr);
  int w = 0, h = 0;
  outputSize(w, h);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // The content area, letterboxed.
  const Point a = view.apply(0, 0);
  const Point b = view.apply(display_.contentWidth(), display_.contentHeight());
  SDL_Rect content{static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)),
                   static_cast<int>(std::lround(b.x - a.x)),
                   static_cast<int>(std::lround(b.y - a.y))};
  content = intersect(content, SDL_Rect{0, 0, w, h});
  // What the first thing drawn paints opaque (a screen's background) needs no clearing first.
  const SDL_Rect hole = opaqueCover(stage, view, content);
  const SDL_Rect all{0, 0, w, h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  fillAround(all, hole);
  if (!(bg.r == 0 && bg.g == 0 && bg.b == 0)) {
    SDL_SetRenderDrawColor(renderer_, channel(bg.r), channel(bg.g), channel(bg.b), 255);
    fillAround(content, hole);
  }
  setClip(content);
  draw(stage, Ctx{view, 1.0, content});
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderPresent(renderer_);
}

std::vector<std::uint32_t> Renderer::readPixels(int& w, int& h) {
  std::vector<std::uint32_t> out;
  outputSize(w, h);
  if (!renderer_ || w <= 0 || h <= 0) return out;
  SDL_SetRenderTarget(renderer_, nullptr);
  out.resize(static_cast<std::size_t>(w) * h);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4) != 0) {
    out.clear();
  }
  return out;
}

SDL_Rect Renderer::pixelBounds(const DisplayObject& o, const Affine& m) const {
  Bounds b;
  bool any = false;
  collectPixels(o, m, b, any);
  if (!any) return {0, 0, 0, 0};
  const int x0 = static_cast<int>(std::floor(b.xMin)), y0 = static_cast<int>(std::floor(b.yMin));
  const int x1 = static_cast<int>(std::ceil(b.xMax)), y1 = static_cast<int>(std::ceil(b.yMax));
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<std::uint32_t> Renderer::drawAlone(DisplayObject& object, const Affine& view, int& w,
                                               int& h) {
  w = h = 0;
  if (!renderer_) return {};
  Affine m = view * object.contentTransform();
  SDL_Rect area = pixelBounds(object, m);
  if (area.w <= 0 || area.h <= 0) return {};
  area.w = std::min(area.w, 8192);
  area.h = std::min(area.h, 8192);
  w = area.w;
  h = area.h;
  return drawToPixels(object, m, area);
}

std::vector<std::uint32_t> Renderer::drawToPixels(DisplayObject& o, const Affine& m,
                                                  const SDL_Rect& area) {
  std::vector<std::uint32_t> px = drawPremultiplied(o, m, area);
  // Blending onto transparent black leaves colours multiplied by their alpha: undo that.
  for (auto& p : px) {
    const std::uint32_t a = p >> 24;
    if (a == 0) {
      p = 0;
    } else if (a < 255) {
      p = (a << 24) | unpremultiplied(p, a);
    }
  }
  return px;
}

std::vector<std::uint32_t> Renderer::drawPremultiplied(DisplayObject& o, const Affine& m,
                                                       const SDL_Rect& area) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(area.w) * area.h, 0);
  // Small pictures reuse one target per nesting depth; big ones get a target of their own.
  constexpr int kScratch = 512;
  SDL_Texture* target = nullptr;
  SDL_Texture* own = nullptr;
  const auto depth = static_cast<std::size_t>(offscreenDepth_);
  if (area.w <= kScratch && area.h <= kScratch) {
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    if (!scratch_[depth]) {
      scratch_[depth] = SdlTexture(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_TARGET, kScratch, kScratch),
                                   token_);
    }
    target = scratch_[depth].get();
  } else {
    own = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, area.w,
                            area.h);
    target = own;
  }
  if (!target) return px;
  ++offscreenDepth_;
  SDL_Texture* previous = currentTarget_;
  SDL_Rect previousClip;
  SDL_RenderGetClipRect(renderer_, &previousClip);
  const bool hadClip = SDL_RenderIsClipEnabled(renderer_);
  SDL_SetRenderTarget(renderer_, target);
  currentTarget_ = target;
  SDL_Rect local{0, 0, area.w, area.h};
  setClip(local);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderFillRect(renderer_, &local);
  Ctx ctx{Affine::translate(-area.x, -area.y) * m, 1.0, local};
  drawOwn(o, ctx);
  SDL_RenderReadPixels(renderer_, &local, SDL_PIXELFORMAT_ARGB8888, px.data(), area.w * 4);
  SDL_SetRenderTarget(renderer_, previous);
  currentTarget_ = previous;
  if (hadClip) {
    SDL_RenderSetClipRect(renderer_, &previousClip);
  } else {
    SDL_RenderSetClipRect(renderer_, nullptr);
  }
  if (own) SDL_DestroyTexture(own);
  --offscreenDepth_;
  return px;
}

namespace {

// Whether an object (or a small group) surely draws nothing inside `clip`: lists in a clipping
// container skip what is scrolled out of view. Big groups are not measured (that costs more than
// it saves); their children are.
// Grows `b` by what an object may cover in pixels; answers false once `budget` nodes are spent.
bool growCover(const DisplayObject& x, const Affine& xm, Bounds& b, bool& any, int& budget) {
  if (--budget < 0) return false;
  if (!x.isVisible()) return true;
  if (x.kind() == Kind::Group) {
    for (const auto& c : static_cast<const Group&>(x).children()) {
      if (!growCover(*c, xm * c->localTransform(), b, any, budget)) return false;
    }
    return true;
  }
  const Bounds l = x.localBounds();  // a container clips its children to its box
  const double pad = x.kind() == Kind::Container ? 0 : x.strokeWidth() / 2 + 1;
  growBounds(b, any, xm, {l.xMin - pad, l.yMin - pad, l.xMax + pad, l.yMax + pad});
  return true;
}

// Whether an object (or a small group) surely draws nothing inside `clip`: lists in a clipping
// container skip what is scrolled out of view. Big groups are not measured (that would cost
// more than it saves); their children are.
bool outside(const DisplayObject& o, const Affine& m, const SDL_Rect& clip) {
  Bounds b;
  bool any = false;
  int budget = 32;
  if (!growCover(o, m, b, any, budget)) return false;
  if (!any) return true;
  return b.xMax < clip.x || b.yMax < clip.y || b.xMin > clip.x + clip.w || b.yMin > clip.y + clip.h;
}

}  // namespace

void Renderer::draw(DisplayObject& o, const Ctx& parent) {
  if (!o.isVisible() || o.alpha() <= 0) return;
  Ctx ctx{parent.m * o.localTransform(), parent.alpha * o.alpha(), parent.clip};
  if (outside(o, ctx.m, ctx.clip)) return;
  if (o.mask() || striped(o)) {
    drawMasked(o, ctx);
  } else if (o.fill().type == Paint::Type::Image && drawStamp(o, ctx)) {
    // A textured shape drawn many times over (a crayon's dots) shares one picture.
  } else {
    drawOwn(o, ctx);
  }
}

void Renderer::drawOwn(DisplayObject& o, const Ctx& ctx) {
  switch (o.kind()) {
    case Kind::Group:
    case Kind::Container:
      drawGroup(static_cast<Group&>(o), ctx);
      break;
    case Kind::Rect:
      drawRect(static_cast<Rect&>(o), ctx);
      break;
    case Kind::Circle:
      drawCircle(static_cast<Circle&>(o), ctx);
      break;
    case Kind::Line:
      drawLine(static_cast<Line&>(o), ctx);
      break;
    case Kind::Text:
      drawText(static_cast<Text&>(o), ctx);
      break;
    case Kind::Image:
      drawImage(static_cast<Image&>(o), ctx);
      break;
  }
}

void Renderer::drawGroup(Group& g, const Ctx& ctx) {
  Ctx inner = ctx;
  SDL_Rect frame{0, 0, 0, 0};
  if (g.kind() == Kind::Container) {
    Bounds px;
    bool any = false;
    growBounds(px, any, ctx.m, g.localBounds());
    if (!any) return;
    SDL_Rect r{static_cast<int>(std::floor(px.xMin)), static_cast<int>(std::floor(px.yMin)),
               static_cast<int>(std::ceil(px.xMax) - std::floor(px.xMin)),
               static_cast<int>(std::ceil(px.yMax) - std::floor(px.yMin))};
    inner.clip = intersect(ctx.clip, r);
    if (inner.clip.w <= 0 || inner.clip.h <= 0) return;
    // The box's size in whole pixels does not depend on where it stands, so a move keeps it.
    frame = {r.x, r.y, static_cast<int>(std::ceil(px.xMax - px.xMin)) + 1,
             static_cast<int>(std::ceil(px.yMax - px.yMin)) + 1};
    inner.m = ctx.m *
              Affine::translate((0.5 - g.anchorX()) * g.width(), (0.5 - g.anchorY()) * g.height());
    setClip(inner.clip);
  }
  if (!drawFlattened(g, inner, frame)) drawChildren(g, inner, 0);
  if (g.kind() == Kind::Container) setClip(ctx.clip);
}

void Renderer::drawChildren(Group& g, const Ctx& ctx, std::size_t from) {
  // Copy: drawing runs no game code, but keep the children alive regardless.
  const auto& kids = g.children();
  for (std::size_t i = from; i < kids.size(); ++i) {
    // A budgeted frame stops drawing a flattened group's unjoined children at its deadline, but
    // never inside a picture being made (it would keep the cut).
    if (tail_ > 0 && budgeted_ && joining_ == 0 && offscreenDepth_ == 0 &&
        std::chrono::steady_clock::now() > tailDeadline_) {
      cut_ = true;
      return;
    }
    auto child = kids[i];
    draw(*child, ctx);
  }
}

namespace {

// An opaque, unmasked, upright rectangle that covers `area` in pixels.
bool coversOpaque(const DisplayObject& o, const Affine& m, double alpha, const SDL_Rect& area) {
  if (o.kind() != Kind::Rect || o.mask() || !o.isVisible() || alpha * o.alpha() < 1) return false;
  const auto& r = static_cast<const Rect&>(o);
  if (r.cornerRadius() > 0 || r.fill().type != Paint::Type::Solid || r.fill().color.a < 1) {
    return false;
  }
  const Affine mm = m * o.localTransform();
  if (std::abs(mm.b) > 1e-9 || std::abs(mm.c) > 1e-9) return false;
  const Bounds b = r.localBounds();
  const Point p0 = mm.apply(b.xMin, b.yMin), p1 = mm.apply(b.xMax, b.yMax);
  return std::min(p0.x, p1.x) <= area.x && std::min(p0.y, p1.y) <= area.y &&
         std::max(p0.x, p1.x) >= area.x + area.w && std::max(p0.y, p1.y) >= area.y + area.h;
}

bool sameLinear(const Affine& a, const Affine& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

// Pictures kept below an object that has joined its group's picture are moot.
void dropPictures(DisplayObject& o) {
  RenderCache* c = o.renderCache();
  if (o.kind() == Kind::Group || o.kind() == Kind::Container) {
    for (const auto& k : static_cast<Group&>(o).children())
      dropPictures(*k);
    if (c) {
      c->picture.reset();
      c->pictureValid = false;
      c->flat.reset();
    }
    return;
  }
  // Leaves keep nothing worth the memory once joined (a text picture is cheap to keep, though).
  if (c && o.kind() != Kind::Text) o.setRenderCache(nullptr);
}

// A child that can join a group's picture in parts: a plain group drawn as its children are.
bool splittable(const DisplayObject& o) {
  return o.kind() == Kind::Group && !o.mask() && o.isVisible() && o.alpha() > 0 &&
         static_cast<const Group&>(o).numChildren() > 1;
}

// Frames a group must keep its place before a picture cut to the clip is made of it.
constexpr std::uint64_t kStillFramesBeforePicture = 3;

// Largest picture kept in one piece that a move only shifts; bigger ones are cut to the clip.
constexpr long long kMaxPicturePixels = 4096LL * 4096;

}  // namespace

double Renderer::budgetElapsedMs() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - budgetStart_)
      .count();
}

void Renderer::copyPicture(SDL_Texture* from, SDL_Texture* to, int w, int h) {
  SDL_Texture* previous = currentTarget_;
  SDL_SetRenderTarget(renderer_, to);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaMod(from, 255);
  SDL_SetTextureColorMod(from, 255, 255, 255);
  const SDL_Rect all{0, 0, w, h};
  SDL_RenderCopy(renderer_, from, &all, &all);
  SDL_SetTextureBlendMode(from, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(renderer_, previous);
}

// Big groups (a drawing canvas: a group per stroke, shapes per point) keep their leading run of
// finished children in one picture, so a frame costs one copy plus the children still changing
// instead of every shape ever drawn. New children join it one frame after they stop changing,
// drawn on top of what it holds; a move of the group only shifts it; removing the last joined
// child restores the copy kept before it; any other change inside the run starts it again.
bool Renderer::drawFlattened(Group& g, const Ctx& ctx, const SDL_Rect& frame) {
  if (offscreenDepth_ > 0 || joining_ > 0 || !g.flattenable()) return false;
  // Under a flattened group only a clipping container (a canvas) keeps a picture of its own: a
  // picture per stroke would cost a canvas-sized picture per stroke.
  if (tail_ > 0 && g.kind() != Kind::Container) return false;
  const auto& kids = g.children();
  std::size_t biggest = 0;
  const std::size_t total = kids.size() >= 2 ? census(g, &biggest) : 0;
  // A group whose content sits almost all under one child leaves the picture to that child.
  const bool big = total >= kFlattenThreshold && biggest * 10 < total * 9;
  RenderCache* existing = g.renderCache();
  if (!big) {
    if (existing) existing->flat.reset();
    return false;
  }
  RenderCache& rc = cacheOf(g);
  if (!rc.flat) rc.flat = std::make_unique<FlatPicture>();
  FlatPicture& c = *rc.flat;
  if (ctx.clip.w <= 0 || ctx.clip.h <= 0) return true;
  if (frame_ < c.coolUntilFrame) return false;
  const bool exact =
      frame.w <= 0 || frame.h <= 0 || static_cast<long long>(frame.w) * frame.h > kMaxPicturePixels;
  const SDL_Rect area = exact ? ctx.clip : frame;
  if (exact) {
    // A picture cut to the clip is lost at every move (a list scrolling inside its box): it is
    // made only once the group has stood still for a few frames, and dropped when it moves.
    if (!(c.seenTransform == ctx.m) || !SDL_RectEquals(&c.seenClip, &ctx.clip)) {
      c.seenTransform = ctx.m;
      c.seenClip = ctx.clip;
      c.stillSince = frame_;
    }
    if (frame_ - c.stillSince < kStillFramesBeforePicture) {
      if (c.flat) {
        c.flat.reset();
        c.base.reset();
        c.kids.clear();
        c.partCount = 0;
        c.baseCount = 0;
        c.seen.clear();
      }
      return false;
    }
  }
  const auto started = std::chrono::steady_clock::now();

  int dx = 0, dy = 0;
  bool valid = c.flat && c.exact == exact && c.rect.w == area.w && c.rect.h == area.h &&
               sameLinear(c.transform, ctx.m);
  if (valid && exact) {
    valid = c.transform == ctx.m && SDL_RectEquals(&c.rect, &area);
  } else if (valid) {
    dx = area.x - c.rect.x;
    dy = area.y - c.rect.y;
  }
  std::size_t same = 0;  // joined children still as they were drawn
  if (valid) {
    const std::size_t n = std::min(c.kids.size(), kids.size());
    while (same < n && kids[same].get() == c.kids[same].first &&
           kids[same]->revision() == c.kids[same].second) {
      ++same;
    }
  }
  // A child joined in part must still be the one that was started, as it was.
  const bool partGone =
      c.partCount > 0 && (same != c.kids.size() || same >= kids.size() ||
                          kids[same].get() != c.part || kids[same]->revision() != c.partRevision);
  const bool stale = same < c.kids.size() || partGone;
  if (valid && stale && c.base && c.baseCount > 0 && same >= c.baseCount) {
    copyPicture(c.base.get(), c.flat.get(), area.w, area.h);
    c.kids.resize(c.baseCount);
    c.opaque = c.baseOpaque;
    c.used = c.baseUsed;
    c.partCount = 0;
  } else if (!valid || stale) {
    if (!c.kids.empty() || c.partCount > 0) {
      if (c.lastInvalidFrame + 10 > frame_) c.coolUntilFrame = frame_ + 60;
      c.lastInvalidFrame = frame_;
    }
    c.kids.clear();
    c.partCount = 0;
    c.baseCount = 0;
    if (!c.flat || c.rect.w != area.w || c.rect.h != area.h) {
      c.flat.reset();
      c.base.reset();
      SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, area.w, area.h);
      if (!t) return false;
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      c.flat = SdlTexture(t, token_);
    }
    c.transform = ctx.m;
    c.rect = area;
    c.exact = exact;
    c.opaque = false;
    c.used = {0, 0, 0, 0};
    dx = dy = 0;
    SDL_Texture* previous = currentTarget_;
    SDL_SetRenderTarget(renderer_, c.flat.get());
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, previous);
    setClip(ctx.clip);
  }
  // The picture's own transform: the group's now, less the whole pixels it moved since.
  Affine m0 = ctx.m;
  m0.tx -= dx;
  m0.ty -= dy;
  auto elapsed = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
  };
  // Children unchanged since the previous frame join the picture, in order.
  std::size_t joinTo = c.kids.size();
  while (joinTo < kids.size()) {
    auto it = c.seen.find(kids[joinTo].get());
    if (it == c.seen.end() || it->second != kids[joinTo]->revision()) break;
    ++joinTo;
  }
  if (joinTo > c.kids.size()) {
    SDL_Texture* previous = currentTarget_;
    SDL_SetRenderTarget(renderer_, c.flat.get());
    currentTarget_ = c.flat.get();
    const SDL_Rect local{0, 0, area.w, area.h};
    setClip(local);
    Ctx inner{Affine::translate(-c.rect.x, -c.rect.y) * m0, 1.0, local};
    ++joining_;  // children draw plainly into this picture, without pictures of their own
    const bool keepBase = !exact;
    const std::size_t from = c.kids.size();
    auto shapesOf = [](DisplayObject& o) {
      std::size_t n = 1;
      if (o.kind() == Kind::Group || o.kind() == Kind::Container) {
        n += census(static_cast<Group&>(o), nullptr);
      }
      return n;
    };
    auto addUsed = [&](const DisplayObject& o, const Affine& m) {
      SDL_Rect used = intersect(pixelBounds(o, m), local);
      if (used.w <= 0 || used.h <= 0) return;
      if (c.used.w > 0) {
        SDL_UnionRect(&c.used, &used, &c.used);
      } else {
        c.used = used;
      }
    };
    for (std::size_t i = from; i < joinTo; ++i) {
      auto keep = kids[i];
      const bool resume = i == from && c.partCount > 0;
      const std::size_t shapes = shapesOf(*keep);
      const double spent = elapsed();
      if (budgeted_ && i > from && spent >= kJoinBudgetMs) break;
      // A plain group (a stroke) joins child by child, as far as the budget goes, and goes on
      // in the next frames: what one of its children costs is not known ahead (a highlighter's
      // striped lines cost a hundred times a pen's). Anything else joins whole, by estimate.
      const bool inParts = resume || (budgeted_ && splittable(*keep));
      if (!inParts && budgeted_ && i > from && spent + shapes * joinMsPerShape_ > kJoinBudgetMs) {
        break;
      }
      if (keepBase && !resume && i + 1 == joinTo && i > 0 && i > c.baseCount) {
        if (!c.base) {
          SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_TARGET, area.w, area.h);
          if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
          c.base = SdlTexture(t, token_);
        }
        if (c.base) {
          copyPicture(c.flat.get(), c.base.get(), area.w, area.h);
          SDL_SetRenderTarget(renderer_, c.flat.get());
          setClip(local);
          c.baseCount = i;
          c.baseOpaque = c.opaque;
          c.baseUsed = c.used;
        }
      }
      if (i == 0) c.opaque = coversOpaque(*keep, inner.m, 1.0, local);
      if (!inParts) {
        draw(*keep, inner);
        addUsed(*keep, inner.m * keep->localTransform());
        dropPictures(*keep);
        c.kids.emplace_back(keep.get(), keep->revision());
        joinMsPerShape_ = 0.8 * joinMsPerShape_ + 0.2 * (elapsed() - spent) / shapes;
        continue;
      }
      auto& sub = static_cast<Group&>(*keep);
      const Ctx subCtx{inner.m * sub.localTransform(), inner.alpha * sub.alpha(), inner.clip};
      if (!resume) {
        addUsed(sub, subCtx.m);
        c.part = keep.get();
        c.partRevision = keep->revision();
      }
      const auto& parts = sub.children();
      std::size_t j = c.partCount, drawn = 0;
      for (; j < parts.size(); ++j) {
        if (budgeted_ && j > c.partCount && elapsed() >= kJoinBudgetMs) break;
        auto piece = parts[j];
        draw(*piece, subCtx);
        dropPictures(*piece);
        drawn += shapesOf(*piece);
      }
      if (drawn > 0) {
        joinMsPerShape_ = 0.8 * joinMsPerShape_ + 0.2 * (elapsed() - spent) / drawn;
      }
      if (j < parts.size()) {
        c.partCount = j;
        break;
      }
      c.partCount = 0;
      c.kids.emplace_back(keep.get(), keep->revision());
    }
    --joining_;
    if (c.opaque) c.used = local;
    SDL_SetRenderTarget(renderer_, previous);
    currentTarget_ = previous;
    setClip(ctx.clip);
  }
  c.seen.clear();
  for (std::size_t i = c.kids.size(); i < kids.size(); ++i) {
    c.seen.emplace(kids[i].get(), kids[i]->revision());
  }
  if (!c.kids.empty() && c.used.w > 0 && c.used.h > 0) {
    SDL_Texture* t = c.flat.get();
    const Uint8 a = channel(ctx.alpha);
    SDL_SetTextureBlendMode(t, c.opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(t, a);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    const SDL_Rect dst{c.rect.x + dx + c.used.x, c.rect.y + dy + c.used.y, c.used.w, c.used.h};
    SDL_RenderCopy(renderer_, t, &c.used, &dst);
  }
  // The rest draws directly; a burst of new children (a replay) shows over the next frames.
  const auto outerDeadline = tailDeadline_;
  tailDeadline_ = started + std::chrono::microseconds(static_cast<int>(kGroupBudgetMs * 1000));
  if (tail_ > 0) tailDeadline_ = std::min(tailDeadline_, outerDeadline);
  ++tail_;
  std::size_t tailFrom = c.kids.size();
  if (c.partCount > 0 && tailFrom < kids.size()) {
    // What a child joined in part still lacks in the picture.
    auto keep = kids[tailFrom++];
    auto& sub = static_cast<Group&>(*keep);
    drawChildren(sub, Ctx{ctx.m * sub.localTransform(), ctx.alpha * sub.alpha(), ctx.clip},
                 c.partCount);
  }
  drawChildren(g, ctx, tailFrom);
  --tail_;
  tailDeadline_ = outerDeadline;
  return true;
}

std::vector<std::uint32_t> Renderer::maskedPixels(DisplayObject& o, const Affine& m,
                                                  const SDL_Rect& area) {
  // A picture of the object, then its alpha cut by the mask image and by stripes. Most pixels of
  // a canvas's pictures are empty or fully inside the mask, and there are hundreds of thousands
  // per segment: one pass, fixed-point steps and no libm call per pixel.
  std::vector<std::uint32_t> px = drawPremultiplied(o, m, area);
  const Mask* mask = o.mask().get();
  const Affine maskM = Affine::translate(o.maskX(), o.maskY()) *
                       Affine::rotateDegrees(o.maskRotation()) *
                       Affine::scale(o.maskScaleX(), o.maskScaleY());
  const Affine toMask = (m * maskM).inverse();
  const Affine toLocal = m.inverse();
  std::optional<Bands> stripes;
  if (striped(o)) stripes.emplace(o.fill().type == Paint::Type::Stripes ? o.fill() : o.stroke());
  const double hw = mask ? mask->width() / 2.0 : 0, hh = mask ? mask->height() / 2.0 : 0;
  const int mw = mask ? mask->width() : 0, mh = mask ? mask->height() : 0;
  const std::uint8_t* lum = mask ? mask->data() : nullptr;
  // Mask coordinates in 16.16 fixed point; an arithmetic shift floors negatives too.
  constexpr double kOne = 65536.0;
  const auto fx = static_cast<std::int64_t>(std::llround(toMask.a * kOne));
  const auto fy = static_cast<std::int64_t>(std::llround(toMask.b * kOne));
  const bool finite = std::isfinite(toMask.a) && std::isfinite(toMask.b) &&
                      std::isfinite(toMask.c) && std::isfinite(toMask.d) &&
                      std::isfinite(toMask.tx) && std::isfinite(toMask.ty);
  for (int y = 0; y < area.h; ++y) {
    const double sy = area.y + y + 0.5, sx0 = area.x + 0.5;
    std::uint32_t* row = px.data() + static_cast<std::size_t>(y) * area.w;
    std::int64_t qx = 0, qy = 0;
    if (mask && finite) {
      const Point q = toMask.apply(sx0, sy);
      qx = static_cast<std::int64_t>(std::llround(std::clamp(q.x + hw, -1e12, 1e12) * kOne));
      qy = static_cast<std::int64_t>(std::llround(std::clamp(q.y + hh, -1e12, 1e12) * kOne));
    }
    // Stripes: the position across the bands steps by a constant along the row.
    double u = 0, du = 0;
    if (stripes) {
      const Point l = toLocal.apply(sx0, sy);
      u = stripes->position(l.x, l.y);
      du = stripes->step(toLocal.a, toLocal.b);
    }
    for (int x = 0; x < area.w; ++x, qx += fx, qy += fy) {
      if (stripes && x > 0) u = stripes->wrap(u + du);
      std::uint32_t p = row[x];
      std::uint32_t a = p >> 24;
      if (a == 0) {
        row[x] = 0;
        continue;
      }
      std::uint32_t cut = a;
      if (mask) {
        const auto ix = static_cast<std::int64_t>(qx >> 16),
                   iy = static_cast<std::int64_t>(qy >> 16);
        const std::uint32_t l =
            finite && ix >= 0 && iy >= 0 && ix < mw && iy < mh
                ? lum[static_cast<std::size_t>(iy) * static_cast<std::size_t>(mw) +
                      static_cast<std::size_t>(ix)]
                : 0;
        cut = (a * l + 127) / 255;
      }
      if (stripes && cut > 0 && !stripes->onAt(u)) cut = 0;
      if (cut == 0) {
        row[x] = 0;
        continue;
      }
      row[x] = (cut << 24) | (a == 255 ? (p & 0xFFFFFF) : unpremultiplied(p, a));
    }
  }
  return px;
}

SDL_Texture* Renderer::staticTexture(const std::vector<std::uint32_t>& px, int w, int h) {
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

void Renderer::blitPixels(const std::vector<std::uint32_t>& px, const SDL_Rect& dst, double alpha) {
  if (dst.w > 1024 || dst.h > 1024) {
    SdlTexture once(staticTexture(px, dst.w, dst.h), token_);
    if (!once) return;
    SDL_SetTextureAlphaMod(once.get(), channel(alpha));
    SDL_RenderCopy(renderer_, once.get(), nullptr, &dst);
    return;
  }
  if (!upload_ || uploadW_ < dst.w || uploadH_ < dst.h) {
    uploadW_ = std::max({uploadW_, dst.w, 64});
    uploadH_ = std::max({uploadH_, dst.h, 64});
    upload_ = SdlTexture(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, uploadW_, uploadH_),
                         token_);
    if (!upload_) return;
    SDL_SetTextureBlendMode(upload_.get(), SDL_BLENDMODE_BLEND);
  }
  const SDL_Rect src{0, 0, dst.w, dst.h};
  SDL_UpdateTexture(upload_.get(), &src, px.data(), dst.w * 4);
  SDL_SetTextureAlphaMod(upload_.get(), channel(alpha));
  SDL_SetTextureColorMod(upload_.get(), 255, 255, 255);
  SDL_RenderCopy(renderer_, upload_.get(), &src, &dst);
}

namespace {

// What a leaf shape's masked picture depends on besides where it stands, as bytes; empty when
// the shape is not one that shares pictures.
std::string stampKey(const DisplayObject& o, const Affine& m) {
  if (o.kind() != Kind::Circle && o.kind() != Kind::Rect) return {};
  const Paint& f = o.fill();
  const Paint& s = o.stroke();
  if (f.periods.size() > 8 || s.periods.size() > 8) return {};
  std::string key;
  key.reserve(256);
  if (f.type == Paint::Type::Image) {
    key += f.file;
    key += static_cast<char>('0' + static_cast<int>(f.dir));
    key += '\0';
  }
  auto put = [&key](double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(static_cast<double>(o.kind()));
  put(o.width());
  put(o.height());
  put(o.kind() == Kind::Rect ? static_cast<const Rect&>(o).cornerRadius() : 0);
  put(o.anchorX());
  put(o.anchorY());
  for (const Paint* p : {&f, &s}) {
    put(static_cast<double>(p->type));
    put(p->color.r);
    put(p->color.g);
    put(p->color.b);
    put(p->color.a);
    put(p->angle);
    put(p->translation);
    put(static_cast<double>(p->periods.size()));
    for (double v : p->periods)
      put(v);
  }
  put(o.strokeWidth());
  const void* mask = o.mask().get();
  key.append(reinterpret_cast<const char*>(&mask), sizeof mask);
  put(o.maskX());
  put(o.maskY());
  put(o.maskScaleX());
  put(o.maskScaleY());
  put(o.maskRotation());
  put(m.a);
  put(m.b);
  put(m.c);
  put(m.d);
  // Where inside its pixel the shape stands, to a quarter of a pixel.
  put(std::floor((m.tx - std::floor(m.tx)) * 4));
  put(std::floor((m.ty - std::floor(m.ty)) * 4));
  return key;
}

}  // namespace

namespace {

// Outlines (four corners each, in the object's own units) that hold every pixel the object can
// paint, or false when it paints in a way no outline is kept for. Only plain groups and lines
// thick enough to be filled as polygons qualify: a filled polygon paints just the pixels whose
// centres lie inside it.
bool paintOutlines(const DisplayObject& o, const Affine& toObject, const Affine& toPixels,
                   std::vector<std::array<Point, 4>>& out) {
  if (!o.isVisible() || o.alpha() <= 0) return true;
  if (o.kind() == Kind::Group) {
    if (o.mask() || striped(o)) return false;
    for (const auto& c : static_cast<const Group&>(o).children()) {
      const Affine l = c->localTransform();
      if (!paintOutlines(*c, toObject * l, toPixels * l, out)) return false;
    }
    return true;
  }
  if (o.kind() != Kind::Line || o.mask()) return false;
  const auto& l = static_cast<const Line&>(o);
  const double w = l.strokeWidth();
  if (w * std::hypot(toPixels.a, toPixels.b) < 1.5 || l.stroke().type == Paint::Type::Image) {
    return false;
  }
  const auto& pts = l.points();
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Point a = pts[i], b = pts[i + 1];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len <= 0) continue;
    const double nx = -(b.y - a.y) / len * w / 2, ny = (b.x - a.x) / len * w / 2;
    out.push_back({toObject.apply(a.x + nx, a.y + ny), toObject.apply(b.x + nx, b.y + ny),
                   toObject.apply(b.x - nx, b.y - ny), toObject.apply(a.x - nx, a.y - ny)});
  }
  return true;
}

// Whether a convex outline in mask pixels lies on solid samples only, row by row.
bool onSolid(const Mask& mask, const std::array<Point, 4>& q) {
  constexpr double kSlack = 1e-6;  // an edge that falls on a run's edge is inside
  const auto& runs = mask.solidRuns();
  double top = q[0].y, bottom = q[0].y;
  for (const auto& p : q) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  if (top < -kSlack || bottom > mask.height() + kSlack) return false;
  const int r0 = std::max(0, static_cast<int>(std::floor(top + kSlack)));
  const int r1 = std::min(mask.height(), static_cast<int>(std::ceil(bottom - kSlack)));
  for (int r = r0; r < r1; ++r) {
    const double y0 = std::max<double>(r, top), y1 = std::min<double>(r + 1, bottom);
    double left = 1e300, right = -1e300;
    for (std::size_t i = 0; i < q.size(); ++i) {
      const Point a = q[i], b = q[(i + 1) % q.size()];
      const double lo = std::max(y0, std::min(a.y, b.y)), hi = std::min(y1, std::max(a.y, b.y));
      if (lo > hi) continue;
      for (double y : {lo, hi}) {
        const double x = a.y == b.y ? a.x : a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        left = std::min(left, a.y == b.y ? std::min(a.x, b.x) : x);
        right = std::max(right, a.y == b.y ? std::max(a.x, b.x) : x);
      }
    }
    if (right < left) continue;
    const auto& run = runs[static_cast<std::size_t>(r)];
    if (run.first > run.second || left < run.first - kSlack || right > run.second + 1 + kSlack) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A mask whose solid part covers all that the object paints changes nothing: the object then
// draws as it is, without a picture of its own (a canvas's segments, hundreds of thousands of
// pixels each at a wide brush).
bool Renderer::maskLeavesWhole(const DisplayObject& o, const Ctx& ctx) {
  const Mask* mask = o.mask().get();
  if (!mask || striped(o) || mask->solidRuns().empty()) return false;
  const Affine maskM = Affine::translate(o.maskX(), o.maskY()) *
                       Affine::rotateDegrees(o.maskRotation()) *
                       Affine::scale(o.maskScaleX(), o.maskScaleY());
  if (std::abs(maskM.determinant()) < 1e-12) return false;
  const Affine toMask =
      Affine::translate(mask->width() / 2.0, mask->height() / 2.0) * maskM.inverse();
  if (o.kind() != Kind::Group) return false;
  outlines_.clear();
  for (const auto& c : static_cast<const Group&>(o).children()) {
    const Affine l = c->localTransform();
    if (!paintOutlines(*c, toMask * l, ctx.m * l, outlines_)) return false;
  }
  for (const auto& q : outlines_) {
    if (!onSolid(*mask, q)) return false;
  }
  return true;
}

bool Renderer::drawStamp(DisplayObject& o, const Ctx& ctx) {
  std::string key = stampKey(o, ctx.m);
  if (key.empty()) return false;
  const int ox = static_cast<int>(std::floor(ctx.m.tx)),
            oy = static_cast<int>(std::floor(ctx.m.ty));
  auto it = stamps_.find(key);
  if (it == stamps_.end()) {
    SDL_Rect area = pixelBounds(o, ctx.m);
    if (area.w <= 0 || area.h <= 0) return true;
    if (static_cast<long long>(area.w) * area.h > 512LL * 512) return false;
    std::vector<std::uint32_t> px = maskedPixels(o, ctx.m, area);
    Stamp st;
    st.texture = SdlTexture(staticTexture(px, area.w, area.h), token_);
    if (!st.texture) return true;
    st.rect = {area.x - ox, area.y - oy, area.w, area.h};
    st.bytes = px.size() * 4;
    constexpr std::size_t kStampBytes = 24u << 20;
    if (stampBytes_ + st.bytes > kStampBytes) {
      stamps_.clear();
      stampBytes_ = 0;
    }
    stampBytes_ += st.bytes;
    it = stamps_.emplace(std::move(key), std::move(st)).first;
  }
  const Stamp& st = it->second;
  const SDL_Rect dst{ox + st.rect.x, oy + st.rect.y, st.rect.w, st.rect.h};
  const SDL_Rect seen = intersect(dst, ctx.clip);
  if (seen.w <= 0 || seen.h <= 0) return true;
  SDL_Texture* t = st.texture.get();
  SDL_SetTextureAlphaMod(t, channel(ctx.alpha));
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_RenderCopy(renderer_, t, nullptr, &dst);
  return true;
}

void Renderer::drawMasked(DisplayObject& o, const Ctx& ctx) {
  if (drawStamp(o, ctx)) return;
  if (maskLeavesWhole(o, ctx)) {
    drawOwn(o, ctx);
    return;
  }
  const Mask* mask = o.mask().get();
  SDL_Rect area = pixelBounds(o, ctx.m);
  if (mask) {
    const Affine maskM = Affine::translate(o.maskX(), o.maskY()) *
                         Affine::rotateDegrees(o.maskRotation()) *
                         Affine::scale(o.maskScaleX(), o.maskScaleY());
    Bounds mb;
    bool any = false;
    growBounds(
        mb, any, ctx.m * maskM,
        {-mask->width() / 2.0, -mask->height() / 2.0, mask->width() / 2.0, mask->height() / 2.0});
    if (!any) return;
    SDL_Rect mr{static_cast<int>(std::floor(mb.xMin)), static_cast<int>(std::floor(mb.yMin)),
                static_cast<int>(std::ceil(mb.xMax) - std::floor(mb.xMin)),
                static_cast<int>(std::ceil(mb.yMax) - std::floor(mb.yMin))};
    area = intersect(area, mr);
  }
  if (area.w <= 0 || area.h <= 0) return;
  const SDL_Rect seen = intersect(area, ctx.clip);
  if (seen.w <= 0 || seen.h <= 0) return;
  // Whole, a picture survives moves; one too big to keep whole is cut to the clip.
  const bool exact = static_cast<long long>(area.w) * area.h > kMaxPicturePixels;
  if (exact) area = seen;
  // Inside a group's picture the object is drawn once: no picture of its own to keep.
  const bool keep = joining_ == 0;
  RenderCache* cache = o.renderCache();
  int dx = 0, dy = 0;
  bool valid = cache && cache->pictureValid && cache->picture &&
               cache->pictureRevision == o.revision() && cache->pictureExact == exact;
  if (valid && exact) {
    valid = cache->pictureTransform == ctx.m && SDL_RectEquals(&cache->pictureRect, &area);
  } else if (valid) {
    valid = sameLinear(cache->pictureTransform, ctx.m);
    dx = static_cast<int>(std::lround(ctx.m.tx - cache->pictureTransform.tx));
    dy = static_cast<int>(std::lround(ctx.m.ty - cache->pictureTransform.ty));
  }
  if (!valid) {
    std::vector<std::uint32_t> px = maskedPixels(o, ctx.m, area);
    if (!keep) {
      if (cache) {
        cache->picture.reset();
        cache->pictureValid = false;
      }
      blitPixels(px, area, ctx.alpha);
      return;
    }
    RenderCache& c = cacheOf(o);
    c.picture = SdlTexture(staticTexture(px, area.w, area.h), token_);
    if (!c.picture) return;
    c.pictureRevision = o.revision();
    c.pictureTransform = ctx.m;
    c.pictureRect = area;
    c.pictureExact = exact;
    c.pictureValid = true;
    cache = &c;
  }
  SDL_Texture* t = cache->picture.get();
  SDL_SetTextureAlphaMod(t, channel(ctx.alpha));
  SDL_SetTextureColorMod(t, 255, 255, 255);
  const SDL_Rect dst{cache->pictureRect.x + dx, cache->pictureRect.y + dy, cache->pictureRect.w,
                     cache->pictureRect.h};
  SDL_RenderCopy(renderer_, t, nullptr, &dst);
}

void Renderer::fillPolygon(const std::vector<SDL_FPoint>& pts, Color c, double alpha,
                           const SDL_Rect& clip) {
  if (pts.size() < 3) return;
  const double a = c.a * alpha;
  if (a <= 0) return;
  // Convex shapes (every caller's) fill as one span per pixel row: rectangle fills are the
  // software renderer's fast path, far cheaper than its triangles. A pixel is in when its centre
  // is, as with triangles.
  float top = pts[0].y, bottom = pts[0].y;
  for (const auto& p : pts) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int y0 = std::max(clip.y, static_cast<int>(std::ceil(top - 0.5f)));
  const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(bottom - 0.5f)));
  if (y1 <= y0) return;
  std::vector<SDL_Rect>& rows = spans_;
  rows.clear();
  const std::size_t n = pts.size();
  for (int y = y0; y < y1; ++y) {
    const double yc = y + 0.5;
    double left = 1e300, right = -1e300;
    for (std::size_t i = 0; i < n; ++i) {
      const SDL_FPoint& p = pts[i];
      const SDL_FPoint& q = pts[(i + 1) % n];
      if ((p.y <= yc && q.y > yc) || (q.y <= yc && p.y > yc)) {
        const double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (right < left) continue;
    const int x0 = std::max(clip.x, static_cast<int>(std::ceil(left - 0.5)));
    const int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(right - 0.5)));
    if (x1 > x0) rows.push_back({x0, y, x1 - x0, 1});
  }
  if (rows.empty()) return;
  const Uint8 ca = channel(a);
  SDL_SetRenderDrawBlendMode(renderer_, ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), ca);
  SDL_RenderFillRects(renderer_, rows.data(), static_cast<int>(rows.size()));
}

std::shared_ptr<Texture> Renderer::paintTexture(const Paint& p) {
  if (p.type != Paint::Type::Image || p.file.empty()) return nullptr;
  return display_.loadTexture(p.file, p.dir);
}

void Renderer::fillPaint(const std::vector<Point>& localPts, const Bounds& local,
                         const Paint& paint, const Ctx& ctx) {
  if (paint.type == Paint::Type::None || localPts.size() < 3) return;
  std::vector<SDL_FPoint> pts(localPts.size());
  for (std::size_t i = 0; i < localPts.size(); ++i) {
    Point q = ctx.m.apply(localPts[i].x, localPts[i].y);
    pts[i] = SDL_FPoint{static_cast<float>(q.x), static_cast<float>(q.y)};
  }
  if (paint.type == Paint::Type::Image) {
    auto tex = paintTexture(paint);
    if (tex) display_.settle(tex->data());
    SDL_Texture* t = tex ? tex->data().texture.get() : nullptr;
    if (t && local.width() > 0 && local.height() > 0) {
      const double a = paint.color.a * ctx.alpha;
      SDL_Color col{channel(paint.color.r), channel(paint.color.g), channel(paint.color.b),
                    channel(a)};
      std::vector<SDL_Vertex> v(pts.size());
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const float u = static_cast<float>((localPts[i].x - local.xMin) / local.width());
        const float w = static_cast<float>((localPts[i].y - local.yMin) / local.height());
        v[i] = SDL_Vertex{pts[i], col, SDL_FPoint{u, w}};
      }
      std::vector<int> idx;
      for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        idx.insert(idx.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
      }
      SDL_SetTextureColorMod(t, 255, 255, 255);
      SDL_SetTextureAlphaMod(t, 255);
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      SDL_RenderGeometry(renderer_, t, v.data(), static_cast<int>(v.size()), idx.data(),
                         static_cast<int>(idx.size()));
      return;
    }
  }
  // Stripes fill in their colour here; the bands are cut out of the object's picture.
  fillPolygon(pts, paint.color, ctx.alpha, ctx.clip);
}

void Renderer::strokePolygon(const std::vector<Point>& localPts, bool closed, double width, Color c,
                             const Ctx& ctx) {
  if (width <= 0 || localPts.size() < 2 || c.a * ctx.alpha <= 0) return;
  const std::size_t n = localPts.size();
  const std::size_t segs = closed ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    const Point a = localPts[i], b = localPts[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len <= 0) continue;
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const Point q[4] = {ctx.m.apply(a.x + nx, a.y + ny), ctx.m.apply(b.x + nx, b.y + ny),
                        ctx.m.apply(b.x - nx, b.y - ny), ctx.m.apply(a.x - nx, a.y - ny)};
    std::vector<SDL_FPoint> pts;
    for (const auto& p : q)
      pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    fillPolygon(pts, c, ctx.alpha, ctx.clip);
  }
}

void Renderer::drawRect(Rect& r, const Ctx& ctx) {
  const Bounds b = r.localBounds();
  const Paint& fill = r.fill();
  const double rad = std::min({r.cornerRadius(), b.width() / 2, b.height() / 2});
  std::vector<Point> pts;
  if (rad > 0) {
    const int steps = 8;
    const Point centres[4] = {{b.xMax - rad, b.yMin + rad},
                              {b.xMax - rad, b.yMax - rad},
                              {b.xMin + rad, b.yMax - rad},
                              {b.xMin + rad, b.yMin + rad}};
    for (int k = 0; k < 4; ++k) {
      for (int s = 0; s <= steps; ++s) {
        const double ang = (-90 + 90 * k + 90.0 * s / steps) * kPi / 180;
        pts.push_back({centres[k].x + rad * std::cos(ang), centres[k].y + rad * std::sin(ang)});
      }
    }
  } else {
    pts = {{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
  }
  const bool axis = std::abs(ctx.m.b) < 1e-9 && std::abs(ctx.m.c) < 1e-9;
  if (rad <= 0 && axis && fill.type == Paint::Type::Solid) {
    const double a = fill.color.a * ctx.alpha;
    if (a > 0) {
      const Point p0 = ctx.m.apply(b.xMin, b.yMin), p1 = ctx.m.apply(b.xMax, b.yMax);
      SDL_FRect fr{
          static_cast<float>(std::min(p0.x, p1.x)), static_cast<float>(std::min(p0.y, p1.y)),
          static_cast<float>(std::abs(p1.x - p0.x)), static_cast<float>(std::abs(p1.y - p0.y))};
      const Uint8 ca = channel(a);
      SDL_SetRenderDrawBlendMode(renderer_, ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, channel(fill.color.r), channel(fill.color.g),
                             channel(fill.color.b), ca);
      SDL_RenderFillRectF(renderer_, &fr);
    }
  } else {
    fillPaint(pts, b, fill, ctx);
  }
  if (r.strokeWidth() > 0) strokePolygon(pts, true, r.strokeWidth(), r.strokeColor(), ctx);
}

void Renderer::drawCircle(Circle& c, const Ctx& ctx) {
  const Bounds b = c.localBounds();
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2, r = c.radius();
  const double pixR = r * std::hypot(ctx.m.a, ctx.m.b);
  const int n = std::clamp(static_cast<int>(pixR * 0.8), 12, 180);
  std::vector<Point> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double ang = 2 * kPi * i / n;
    pts[static_cast<std::size_t>(i)] = {cx + r * std::cos(ang), cy + r * std::sin(ang)};
  }
  fillPaint(pts, b, c.fill(), ctx);
  if (c.strokeWidth() > 0) strokePolygon(pts, true, c.strokeWidth(), c.strokeColor(), ctx);
}

void Renderer::drawLine(Line& l, const Ctx& ctx) {
  const auto& pts = l.points();
  if (l.strokeWidth() * std::hypot(ctx.m.a, ctx.m.b) < 1.5) {
    const Color c = l.strokeColor();
    const double a = c.a * ctx.alpha;
    if (a <= 0) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), channel(a));
    std::vector<SDL_FPoint> fp;
    for (const auto& p : pts) {
      Point q = ctx.m.apply(p.x, p.y);
      fp.push_back({static_cast<float>(q.x), static_cast<float>(q.y)});
    }
    SDL_RenderDrawLinesF(renderer_, fp.data(), static_cast<int>(fp.size()));
    return;
  }
  strokePolygon(pts, false, l.strokeWidth(), l.strokeColor(), ctx);
}

void Renderer::drawTexture(SDL_Texture* tex, const SDL_Rect& src, const Bounds& local,
                           const Ctx& ctx, Color tint, bool opaque) {
  if (!tex || local.width() <= 0 || local.height() <= 0) return;
  const double a = tint.a * ctx.alpha;
  if (a <= 0) return;
  SDL_SetTextureColorMod(tex, channel(tint.r), channel(tint.g), channel(tint.b));
  SDL_SetTextureAlphaMod(tex, channel(a));
  // An opaque picture drawn opaque replaces what is below: no blending needed.
  SDL_SetTextureBlendMode(tex,
                          opaque && channel(a) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const Affine& m = ctx.m;
  if (std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9 && m.a > 0 && m.d > 0) {
    const Point p0 = m.apply(local.xMin, local.yMin);
    SDL_Rect dst{static_cast<int>(std::lround(p0.x)), static_cast<int>(std::lround(p0.y)),
                 static_cast<int>(std::lround(local.width() * m.a)),
                 static_cast<int>(std::lround(local.height() * m.d))};
    // A pixel off its own size (a content scale a hair from 1) is drawn at its own size: a
    // stretched copy costs several times a plain one.
    if (std::abs(dst.w - src.w) <= 1 && std::abs(dst.h - src.h) <= 1) {
      dst.w = src.w;
      dst.h = src.h;
    }
    SDL_RenderCopy(renderer_, tex, &src, &dst);
    return;
  }
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  if (std::abs(m.a * m.c + m.b * m.d) < 1e-6 * sx * sy) {
    const double det = m.determinant();
    const double angle = std::atan2(m.b, m.a) * 180 / kPi;
    const Point centre = m.apply((local.xMin + local.xMax) / 2, (local.yMin + local.yMax) / 2);
    const double w = local.width() * sx, h = local.height() * sy;
    SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2),
                  static_cast<float>(w), static_cast<float>(h)};
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, angle, nullptr,
                      det < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    return;
  }
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  if (tw <= 0 || th <= 0) return;
  const Point q[4] = {m.apply(local.xMin, local.yMin), m.apply(local.xMax, local.yMin),
                      m.apply(local.xMax, local.yMax), m.apply(local.xMin, local.yMax)};
  const float u0 = static_cast<float>(src.x) / tw, v0 = static_cast<float>(src.y) / th;
  const float u1 = static_cast<float>(src.x + src.w) / tw,
              v1 = static_cast<float>(src.y + src.h) / th;
  const SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  SDL_Color white{255, 255, 255, 255};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = SDL_Vertex{{static_cast<float>(q[i].x), static_cast<float>(q[i].y)}, white, uv[i]};
  }
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, tex, v, 4, idx, 6);
}

void Renderer::drawImage(Image& img, const Ctx& ctx) {
  if (!img.texture()) return;
  display_.settle(img.texture()->data());
  SDL_Texture* tex = img.texture()->data().texture.get();
  if (!tex) return;
  const Image::Frame& f = img.frame();
  Bounds b = img.localBounds();
  if (f.sourceWidth > 0 && f.sourceHeight > 0) {
    // Trimmed frame: the drawn part sits at its offset inside the uncut frame's box.
    const double fx = b.width() / f.sourceWidth, fy = b.height() / f.sourceHeight;
    const double x0 = b.xMin + f.sourceX * fx, y0 = b.yMin + f.sourceY * fy;
    b = {x0, y0, x0 + f.width * fx, y0 + f.height * fy};
  }
  SDL_Rect src{static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
               static_cast<int>(f.height)};
  Color tint = img.fill().color;
  TextureData& data = img.texture()->data();
  if (SDL_Texture* tinted = tintedTexture(data, tex, tint)) {
    drawTexture(tinted, src, b, ctx, {1, 1, 1, tint.a}, false);
    return;
  }
  drawTexture(tex, src, b, ctx, tint, data.opaque);
}

// A small texture drawn with one tint again and again (a crayon's stamps) keeps a tinted copy:
// a plain blended copy costs much less than a tinted one in the software renderer.
SDL_Texture* Renderer::tintedTexture(TextureData& data, SDL_Texture* tex, Color tint) {
  const Uint8 r = channel(tint.r), g = channel(tint.g), b = channel(tint.b);
  if ((r & g & b) == 255 || data.w * data.h > 256 * 256 || data.w <= 0 || data.h <= 0) {
    return nullptr;
  }
  const std::uint32_t key = (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
  for (auto& [k, t] : data.tinted) {
    if (k == key && t) return t.get();
  }
  if (data.tinted.size() >= 16) data.tinted.erase(data.tinted.begin());
  SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, data.w, data.h);
  if (!copy) return nullptr;
  SDL_Texture* previous = currentTarget_;
  SDL_Rect clip;
  SDL_RenderGetClipRect(renderer_, &clip);
  const bool hadClip = SDL_RenderIsClipEnabled(renderer_);
  SDL_SetRenderTarget(renderer_, copy);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(tex, r, g, b);
  SDL_SetTextureAlphaMod(tex, 255);
  SDL_RenderCopy(renderer_, tex, nullptr, nullptr);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetRenderTarget(renderer_, previous);
  if (hadClip) {
    SDL_RenderSetClipRect(renderer_, &clip);
  } else {
    SDL_RenderSetClipRect(renderer_, nullptr);
  }
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(copy, display_.defaultTextureFilter() == "linear" ? SDL_ScaleModeLinear
                                                                            : SDL_ScaleModeNearest);
  data.tinted.emplace_back(key, SdlTexture(copy, token_));
  return copy;
}

void Renderer::drawText(Text& t, const Ctx& ctx) {
  if (t.text().empty()) return;
  RenderCache& cache = cacheOf(t);
  const double scale = display_.contentScale();
  if (cache.textRevision != t.revision() || cache.textScale != scale || !cache.text) {
    std::string key = t.text() + '\x1f' + t.font() + '\x1f' + std::to_string(t.fontSize()) +
                      '\x1f' + std::to_string(t.wrapWidth()) + '\x1f' +
                      std::to_string(static_cast<int>(t.align())) + '\x1f' + std::to_string(scale);
    if (cache.textKey != key || !cache.text) {
      cache.text.reset();
      cache.textKey = std::move(key);
      // In its own colour: a plain blended copy is much cheaper than a tinted one.
      SDL_Surface* s = renderText(t, scale, t.fill().color);
      if (s) {
        cache.textW = s->w;
        cache.textH = s->h;
        cache.text = SdlTexture(createTexture(s), token_);
        SDL_FreeSurface(s);
      }
    }
    cache.textRevision = t.revision();
    cache.textScale = scale;
  }
  if (!cache.text) return;
  SDL_Rect src{0, 0, cache.textW, cache.textH};
  Bounds b = t.localBounds();
  drawTexture(cache.text.get(), src, b, ctx, {1, 1, 1, t.fill().color.a});
}

}  // namespace engine::display::detail
