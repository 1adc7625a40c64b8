#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  Color darker(double f) const;
  Color lighter(double f) const;
  Color withAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
};

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  Box inset(int d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
};

struct Point {
  double x, y;
};

// Fonts by point size, opened once from the one bold font file.
class Fonts {
 public:
  explicit Fonts(std::string file) : file_(std::move(file)) {}
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  TTF_Font* at(int size);

 private:
  std::string file_;
  std::map<int, TTF_Font*> open_;
};

// Straight-alpha ARGB8888 drawing with source-over blending. Shapes are clipped to the surface.
class Canvas {
 public:
  Canvas(int w, int h, Fonts& fonts);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  SDL_Surface* surface() { return s_; }
  int width() const { return s_->w; }
  int height() const { return s_->h; }

  void clear(Color c);
  void rect(Box b, Color c);
  void roundRect(Box b, int radius, Color c);
  void roundFrame(Box b, int radius, int thickness, Color c);
  void circle(double cx, double cy, double r, Color c);
  void ring(double cx, double cy, double r, double thickness, Color c);
  void polygon(const std::vector<Point>& pts, Color c);
  void star(double cx, double cy, double outer, double inner, int points, Color c);
  void heart(Box b, Color c);
  void verticalGradient(Box b, Color top, Color bottom);
  // Largest text that fits the box (fill of its width and height), centred, with a shadow.
  void text(Box b, const std::string& utf8, Color c, double fill = 0.8, bool shadow = true);
  // Luminance mask helpers write grey levels with full alpha.
  void plot(int x, int y, Color c);

  bool savePng(const std::string& path);

 private:
  void blend(int x, int y, Color c, double coverage);
  void span(int x0, int x1, int y, Color c);
  SDL_Surface* s_;
  Fonts& fonts_;
};

Color hueColor(std::uint32_t seed, double saturation = 0.65, double value = 0.85);
std::uint32_t hashName(const std::string& s);

}  // namespace assetgen
