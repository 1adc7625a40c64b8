#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace engine::display {

// Colour channels on a 0..1 scale.
struct Color {
  double r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

struct Point {
  double x = 0, y = 0;
};

// Axis-aligned box in content coordinates.
struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty() const { return xMax <= xMin || yMax <= yMin; }
  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  bool contains(double x, double y) const {
    return x >= xMin && x <= xMax && y >= yMin && y <= yMax;
  }
};

// Where a file name is looked up: the read-only resources, the documents folder (data dir) or
// the temporary folder. Absolute paths are used as they are.
enum class BaseDir { Resource, Documents, Temporary };

enum class TextAlign { Left, Center, Right };

// 2D affine transform: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotateDegrees(double deg) {
    const double r = deg * 3.14159265358979323846 / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
  // this * o: applies o first, then this.
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Point apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  double determinant() const { return a * d - b * c; }
  Affine inverse() const {
    const double det = determinant();
    if (std::abs(det) < 1e-12) return {0, 0, 0, 0, 0, 0};
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  bool operator==(const Affine&) const = default;
};

// Grows `out` by the corners of `b` mapped through `m`; `any` says whether `out` holds anything
// yet. A box without extent in both directions adds nothing.
inline void growBounds(Bounds& out, bool& any, const Affine& m, const Bounds& b) {
  if (!(b.xMax > b.xMin || b.yMax > b.yMin)) return;
  const Point pts[4] = {m.apply(b.xMin, b.yMin), m.apply(b.xMax, b.yMin), m.apply(b.xMin, b.yMax),
                        m.apply(b.xMax, b.yMax)};
  for (const auto& p : pts) {
    if (!any) {
      out = {p.x, p.y, p.x, p.y};
      any = true;
    } else {
      out.xMin = std::min(out.xMin, p.x);
      out.yMin = std::min(out.yMin, p.y);
      out.xMax = std::max(out.xMax, p.x);
      out.yMax = std::max(out.yMax, p.y);
    }
  }
}

}  // namespace engine::display
