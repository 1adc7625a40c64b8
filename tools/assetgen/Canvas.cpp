/*
 * Draws flat shapes, gradients and centred text on a 32-bit SDL surface and writes the result as a
 * PNG. Soft-edged shapes compute a coverage value per pixel and hand it to blend, while solid
 * areas go through rect and span, which fill opaque runs directly and fall back to blend for
 * translucent colours. Text takes its sizes from a Fonts cache, which must outlive the canvases
 * that refer to it. Drawing lands at once, so the order of calls decides what lies on top.
 */
#include "Canvas.hpp"

#include <png.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {
// Truncates after clamping, so 254.9 gives 254.
std::uint8_t clamp8(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}
}  // namespace

Color Color::darker(double f) const {
  return {clamp8(r * (1 - f)), clamp8(g * (1 - f)), clamp8(b * (1 - f)), a};
}
Color Color::lighter(double f) const {
  return {clamp8(r + (255 - r) * f), clamp8(g + (255 - g) * f), clamp8(b + (255 - b) * f), a};
}

// FNV-1a: xor the byte in first, then multiply with unsigned wrap-around. Reading bytes as
// unsigned char keeps values above 127 from being sign-extended where char is signed.
std::uint32_t hashName(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : s)
    h = (h ^ ch) * 16777619u;
  return h;
}

// Converts HSV to RGB; seeds 360 apart share a colour. With the default saturation and value, seed
// 90 gives hue 1.5, c 0.5525, x 0.27625 and m 0.2975, hence 146, 216, 75.
Color hueColor(std::uint32_t seed, double saturation, double value) {
  double hue = (seed % 360) / 60.0;
  double c = value * saturation;
  double x = c * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  double m = value - c;
  return {clamp8((r + m) * 255), clamp8((g + m) * 255), clamp8((b + m) * 255), 255};
}

// Closes the cached fonts, so this must run before TTF_Quit.
Fonts::~Fonts() {
  for (auto& [size, font] : open_)
    TTF_CloseFont(font);
}

TTF_Font* Fonts::at(int size) {
  // Clamped before the lookup, so sizes 3 and 6 share one entry. The cache keeps ownership;
  // callers must not close the font.
  size = std::clamp(size, 6, 400);
  auto it = open_.find(size);
  if (it != open_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(file_.c_str(), size);
  if (!f) throw std::runtime_error("cannot open font " + file_ + ": " + TTF_GetError());
  open_[size] = f;
  return f;
}

Canvas::Canvas(int w, int h, Fonts& fonts) : fonts_(fonts) {
  s_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s_) throw std::runtime_error(std::string("surface: ") + SDL_GetError());
  SDL_FillRect(s_, nullptr, 0);
}

Canvas::~Canvas() {
  SDL_FreeSurface(s_);
}

void Canvas::clear(Color c) {
  SDL_FillRect(s_, nullptr, SDL_MapRGBA(s_->format, c.r, c.g, c.b, c.a));
}

void Canvas::blend(int x, int y, Color c, double coverage) {
  // Clipping here lets the shape loops run past the surface, and they rely on coverage of 0 or
  // less being dropped.
  if (x < 0 || y < 0 || x >= s_->w || y >= s_->h || coverage <= 0) return;
  // The pitch counts bytes, so the row is found through a byte pointer before x counts whole
  // pixels.
  auto* px =
      reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s_->pixels) + y * s_->pitch) + x;
  double sa = c.a / 255.0 * std::min(coverage, 1.0);
  if (sa >= 0.999) {
    *px = (255u << 24) | (c.r << 16) | (c.g << 8) | c.b;
    return;
  }
  std::uint32_t d = *px;
  double da = ((d >> 24) & 255) / 255.0;
  double oa = sa + da * (1 - sa);
  if (oa <= 0) return;
  // Straight alpha needs the division by oa: white at half coverage gives 127 over opaque black
  // but stays 255 over a transparent pixel.
  auto mix = [&](int sc, int dc) { return clamp8((sc * sa + dc * da * (1 - sa)) / oa); };
  std::uint32_t r = mix(c.r, (d >> 16) & 255), g = mix(c.g, (d >> 8) & 255), b = mix(c.b, d & 255);
  *px = (static_cast<std::uint32_t>(clamp8(oa * 255)) << 24) | (r << 16) | (g << 8) | b;
}

void Canvas::plot(int x, int y, Color c) {
  blend(x, y, c, 1.0);
}

void Canvas::span(int x0, int x1, int y, Color c) {
  if (y < 0 || y >= s_->h) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, s_->w);
  if (x0 >= x1) return;
  // SDL_FillRect overwrites instead of blending, which equals source-over only at full alpha.
  if (c.a == 255) {
    SDL_Rect r{x0, y, x1 - x0, 1};
    SDL_FillRect(s_, &r, SDL_MapRGBA(s_->format, c.r, c.g, c.b, 255));
    return;
  }
  for (int x = x0; x < x1; ++x)
    blend(x, y, c, 1.0);
}

void Canvas::rect(Box b, Color c) {
  if (c.a == 255) {
    SDL_Rect r{b.x, b.y, b.w, b.h};
    SDL_FillRect(s_, &r, SDL_MapRGBA(s_->format, c.r, c.g, c.b, 255));
    return;
  }
  for (int y = b.y; y < b.y + b.h; ++y)
    span(b.x, b.x + b.w, y, c);
}

void Canvas::roundRect(Box b, int radius, Color c) {
  if (b.w <= 0 || b.h <= 0) return;
  radius = std::clamp(radius, 0, std::min(b.w, b.h) / 2);
  // The three bands and four corner squares do not overlap, so a translucent colour is blended
  // once per pixel. For a 100x40 box, radius 30 is cut to 20: the middle band has height 0 and the
  // other two are 60x20.
  rect({b.x, b.y + radius, b.w, b.h - 2 * radius}, c);
  rect({b.x + radius, b.y, b.w - 2 * radius, radius}, c);
  rect({b.x + radius, b.y + b.h - radius, b.w - 2 * radius, radius}, c);
  // Corners with a one-pixel soft edge.
  const double r = radius;
  const double cx[2] = {b.x + r, b.x + b.w - r};
  const double cy[2] = {b.y + r, b.y + b.h - r};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      int x0 = i == 0 ? b.x : b.x + b.w - radius;
      int y0 = j == 0 ? b.y : b.y + b.h - radius;
      for (int y = y0; y < y0 + radius; ++y) {
        for (int x = x0; x < x0 + radius; ++x) {
          // Measured from the pixel's centre: coverage is 0.5 at d = r and reaches 0 at r + 0.5.
          double d = std::hypot(x + 0.5 - cx[i], y + 0.5 - cy[j]);
          blend(x, y, c, r - d + 0.5);
        }
      }
    }
  }
}

void Canvas::roundFrame(Box b, int radius, int thickness, Color c) {
  // A frame is drawn as bands so the inside stays untouched.
  radius = std::clamp(radius, 0, std::min(b.w, b.h) / 2);
  // The bands stay clear of one another while radius is at least thickness.
  rect({b.x + radius, b.y, b.w - 2 * radius, thickness}, c);
  rect({b.x + radius, b.y + b.h - thickness, b.w - 2 * radius, thickness}, c);
  rect({b.x, b.y + radius, thickness, b.h - 2 * radius}, c);
  rect({b.x + b.w - thickness, b.y + radius, thickness, b.h - 2 * radius}, c);
  const double r = radius;
  const double cx[2] = {b.x + r, b.x + b.w - r};
  const double cy[2] = {b.y + r, b.y + b.h - r};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      int x0 = i == 0 ? b.x : b.x + b.w - radius;
      int y0 = j == 0 ? b.y : b.y + b.h - radius;
      for (int y = y0; y < y0 + radius; ++y) {
        for (int x = x0; x < x0 + radius; ++x) {
          double d = std::hypot(x + 0.5 - cx[i], y + 0.5 - cy[j]);
          // Takes the weaker of the outer and inner edge. With radius 20 and thickness 4, d = 18
          // is solid, 16 and 20 give 0.5, and 15 gives nothing.
          double cov = std::min(r - d + 0.5, d - (r - thickness) + 0.5);
          blend(x, y, c, cov);
        }
      }
    }
  }
}

void Canvas::circle(double cx, double cy, double r, Color c) {
  if (r <= 0) return;
  int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
  for (int y = y0; y <= y1; ++y) {
    double dy = y + 0.5 - cy;
    if (std::fabs(dy) > r + 1) continue;
    // Rows just outside the circle make the difference negative; max keeps sqrt from returning
    // NaN.
    double half = std::sqrt(std::max(0.0, r * r - dy * dy));
    // The chord is inset by about a pixel per side and filled solid. For centre 10,10 and r 5, row
    // 10 fills x 7 to 12 and blends 4 to 6 and 13 to 15.
    int inner0 = static_cast<int>(std::ceil(cx - half + 1)),
        inner1 = static_cast<int>(cx + half - 1);
    span(inner0, inner1, y, c);
    for (int x = static_cast<int>(cx - half - 1); x < inner0; ++x)
      blend(x, y, c, r - std::hypot(x + 0.5 - cx, dy) + 0.5);
    // On short chords inner1 can fall below inner0; starting at the larger avoids blending the
    // left-hand pixels twice.
    for (int x = std::max(inner1, inner0); x <= static_cast<int>(cx + half + 1); ++x)
      blend(x, y, c, r - std::hypot(x + 0.5 - cx, dy) + 0.5);
  }
}

// The band grows inwards from r, so r is the outer radius.
void Canvas::ring(double cx, double cy, double r, double thickness, Color c) {
  int y0 = static_cast<int>(cy - r - 1), y1 = static_cast<int>(cy + r + 1);
  int x0 = static_cast<int>(cx - r - 1), x1 = static_cast<int>(cx + r + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      double cov = std::min(r - d + 0.5, d - (r - thickness) + 0.5);
      blend(x, y, c, cov);
    }
  }
}

void Canvas::polygon(const std::vector<Point>& pts, Color c) {
  if (pts.size() < 3) return;
  double minY = pts[0].y, maxY = pts[0].y;
  for (auto& p : pts)
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  std::vector<double> xs;
  for (int y = static_cast<int>(minY); y <= static_cast<int>(maxY); ++y) {
    double sy = y + 0.5;
    xs.clear();
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % pts.size()];
      // Half-open test: a vertex lying exactly on sy counts once where the outline passes through
      // it. Horizontal edges never match, which also keeps the division below from being by zero.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
        xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings are filled in pairs, the even-odd rule, so doubly enclosed areas stay
    // empty. Edges are rounded to whole pixels, not softened.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
      span(static_cast<int>(std::lround(xs[i])), static_cast<int>(std::lround(xs[i + 1])), y, c);
  }
}

void Canvas::star(double cx, double cy, double outer, double inner, int points, Color c) {
  std::vector<Point> pts;
  for (int i = 0; i < points * 2; ++i) {
    // Starts straight up, as y grows downwards. Five points give ten vertices, 36 degrees apart,
    // alternating outer and inner.
    double a = -M_PI / 2 + i * M_PI / points;
    double r = i % 2 == 0 ? outer : inner;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  polygon(pts, c);
}

// The two circles and the triangle overlap, so only an opaque colour comes out even.
void Canvas::heart(Box b, Color c) {
  double r = b.w / 4.0;
  circle(b.x + r, b.y + r * 1.1, r, c);
  circle(b.x + 3 * r, b.y + r * 1.1, r, c);
  polygon({{b.x + 0.02 * b.w, b.y + r * 1.35},
           {b.x + 0.98 * b.w, b.y + r * 1.35},
           {b.x + b.w / 2.0, b.y + static_cast<double>(b.h)}},
          c);
}

void Canvas::verticalGradient(Box b, Color top, Color bottom) {
  for (int y = 0; y < b.h; ++y) {
    // The last row reaches bottom exactly; a single row takes top and avoids dividing by zero.
    double t = b.h > 1 ? static_cast<double>(y) / (b.h - 1) : 0;
    Color c{clamp8(top.r + (bottom.r - top.r) * t), clamp8(top.g + (bottom.g - top.g) * t),
            clamp8(top.b + (bottom.b - top.b) * t), clamp8(top.a + (bottom.a - top.a) * t)};
    span(b.x, b.x + b.w, b.y + y, c);
  }
}

void Canvas::text(Box b, const std::string& utf8, Color c, double fill, bool shadow) {
  if (utf8.empty() || b.w < 4 || b.h < 4) return;
  TTF_Font* probe = fonts_.at(100);
  int tw = 0, th = 0;
  if (TTF_SizeUTF8(probe, utf8.c_str(), &tw, &th) != 0 || tw <= 0 || th <= 0) return;
  // Measures once at size 100 and scales by the tighter side. Text of 400x120 in a 200x50 box at
  // fill 0.8 gives min(0.4, 0.333), so size 33.
  double scale = std::min(b.w * fill / tw, b.h * fill / th);
  int size = static_cast<int>(100 * scale);
  if (size < 6) size = 6;
  TTF_Font* font = fonts_.at(size);
  auto render = [&](Color col, int dx, int dy) {
    SDL_Surface* t =
        TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{col.r, col.g, col.b, 255});
    if (!t) return;
    // Glyphs are rendered opaque, so the colour's alpha is applied here to the whole surface.
    SDL_SetSurfaceAlphaMod(t, col.a);
    SDL_Rect dst{b.x + (b.w - t->w) / 2 + dx, b.y + (b.h - t->h) / 2 + dy, t->w, t->h};
    SDL_BlitSurface(t, nullptr, s_, &dst);
    SDL_FreeSurface(t);
  };
  // The shadow goes first so that the text covers it.
  if (shadow) {
    int off = std::max(1, size / 18);
    render({0, 0, 0, 110}, off, off);
  }
  render(c, 0, 0);
}

bool Canvas::savePng(const std::string& path) {
  // Flat art compresses well without filters; the fastest settings keep the build quick.
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // libpng reports errors by jumping back here with a non-zero value, which skips the block and
  // leaves ok false.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, fp);
    png_set_IHDR(png, info, s_->w, s_->h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // ARGB8888 words lie in memory as B, G, R, A on little-endian machines.
    static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "pixel rows are written as BGRA bytes");
    png_set_bgr(png);
    for (int y = 0; y < s_->h; ++y)
      png_write_row(png, static_cast<png_const_bytep>(s_->pixels) + y * s_->pitch);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so the file is closed even after a failure; its result counts because
  // buffered data may fail to write only then.
  return std::fclose(fp) == 0 && ok;
}

}  // namespace assetgen
