// What the scripted players know: a small word list, and a drawing of each word as the packed
// draw items a drawer's device would have sent.
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pictorio_server/GameRooms.hpp"

namespace pictorio::server::game {

using nlohmann::json;

namespace {

// Turns a word into the list of fixed-width strings that describe its drawing. shapes builds
// strokes as lists of points around the origin, with y growing downwards, and botDrawing puts two
// setup items in front and marks where each stroke begins, moves and ends. packDrawMessage then
// writes each item as 18 characters, and it is also used for the items real players send.
constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 24;  // canvas units between two moved points

struct Pt {
  double x, y;
};
using Stroke = std::vector<Pt>;

// Only the boolean true counts; a number 1 or a text "true" gives "0".
std::string flag(const json& m, const char* key) {
  return m.is_object() && m.contains(key) && m[key] == true ? "1" : "0";
}

std::string two(const json& m, const char* key) {
  if (!m.is_object() || !m.contains(key) || !m[key].is_string()) return "00";
  std::string s = m[key].get<std::string>();
  // Fixes the width at two characters: "D" becomes "D0" and "ABC" becomes "AB". A different length
  // would shift every field after it.
  s.resize(2, '0');
  return s;
}

std::string coordinate(const json& m, const char* key) {
  long v = 0;
  if (m.is_object() && m.contains(key) && m[key].is_number()) {
    // Rounds down, also below zero: 37.9 gives "00037" and -4.2 gives "-0005". The limits below
    // keep the result at five characters, sign included.
    v = static_cast<long>(std::floor(m[key].get<double>()));
  }
  if (v > 99999) v = 99999;
  if (v < -9999) v = -9999;
  char buf[8];
  if (v < 0)
    std::snprintf(buf, sizeof buf, "-%04ld", -v);
  else
    std::snprintf(buf, sizeof buf, "%05ld", v);
  return buf;
}

// Points along a segment, kStep apart, the end included.
void lineTo(Stroke& s, Pt to) {
  // Taken by value because the push_back calls below may move the vector's storage. The stroke
  // must already hold a point.
  Pt from = s.back();
  const double d = std::hypot(to.x - from.x, to.y - from.y);
  // Rounding down makes the steps kStep or a little longer: 100 units give four steps of 25. At
  // least one step is made, so the end point is added even for a very short segment.
  const int n = std::max(1, static_cast<int>(d / kStep));
  for (int i = 1; i <= n; ++i)
    s.push_back({from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n});
}

Stroke polyline(std::initializer_list<Pt> pts) {
  Stroke s;
  for (Pt p : pts) {
    if (s.empty())
      s.push_back(p);
    else
      lineTo(s, p);
  }
  return s;
}

Stroke ellipse(double cx, double cy, double rx, double ry) {
  Stroke s;
  // The larger radius sets the number of segments, with 12 as the least so small circles stay
  // round. Radius 160 gives 41 segments and radius 20 gives 12. The loop runs to n inclusive to
  // close the outline.
  const int n = std::max(12, static_cast<int>(2 * kPi * std::max(rx, ry) / kStep));
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * kPi * i / n;
    s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return s;
}

std::vector<Stroke> shapes(const std::string& word) {
  // The map holds functions, so only the requested word's strokes are computed.
  static const std::map<std::string, std::function<std::vector<Stroke>()>> kShapes = {
      {"sun",
       [] {
         std::vector<Stroke> out{ellipse(0, 0, 160, 160)};
         for (int i = 0; i < 8; ++i) {
           const double a = 2 * kPi * i / 8;
           out.push_back(polyline(
               {{220 * std::cos(a), 220 * std::sin(a)}, {340 * std::cos(a), 340 * std::sin(a)}}));
         }
         return out;
       }},
      {"house",
       [] {
         return std::vector<Stroke>{
             polyline({{-250, -50}, {250, -50}, {250, 350}, {-250, 350}, {-250, -50}}),
             polyline({{-300, -50}, {0, -350}, {300, -50}}),
             polyline({{-60, 350}, {-60, 150}, {60, 150}, {60, 350}})};
       }},
      {"tree",
       [] {
         return std::vector<Stroke>{polyline({{-50, 400}, {-50, 100}, {50, 100}, {50, 400}}),
                                    ellipse(0, -100, 250, 220)};
       }},
      {"fish",
       [] {
         return std::vector<Stroke>{ellipse(-50, 0, 250, 140),
                                    polyline({{200, 0}, {380, -140}, {380, 140}, {200, 0}}),
                                    ellipse(-180, -30, 20, 20)};
       }},
      {"star",
       [] {
         Stroke s;
         for (int i = 0; i <= 5; ++i) {
           // Each step turns 144 degrees, which skips one tip of the five and draws the crossing
           // lines in one stroke. It starts at the top, and the sixth point comes back to it after
           // two full turns.
           const double a = -kPi / 2 + i * 4 * kPi / 5;
           Pt p{300 * std::cos(a), 300 * std::sin(a)};
           if (s.empty())
             s.push_back(p);
           else
             lineTo(s, p);
         }
         return std::vector<Stroke>{s};
       }},
      {"moon",
       [] {
         Stroke s;
         for (int i = 0; i <= 24; ++i) {
           // The outer edge runs from 90 to 270 degrees, which is the left half of a circle of
           // radius 260.
           const double a = kPi / 2 + kPi * i / 24;
           s.push_back({260 * std::cos(a), 260 * std::sin(a)});
         }
         for (int i = 24; i >= 0; --i) {
           const double a = kPi / 2 + kPi * i / 24;
           // The way back works out to x = 140 * cos(a) with the same height, so both edges meet
           // at the tips. At the middle x is -260 outside and -140 inside, making the crescent 120
           // wide.
           s.push_back({-120 + 140 * std::cos(a) + 120, 260 * std::sin(a)});
         }
         return std::vector<Stroke>{s};
       }},
      {"boat",
       [] {
         return std::vector<Stroke>{
             polyline({{-320, 100}, {320, 100}, {220, 260}, {-220, 260}, {-320, 100}}),
             polyline({{0, 100}, {0, -350}}), polyline({{0, -330}, {220, 40}, {0, 40}})};
       }},
      {"apple",
       [] {
         return std::vector<Stroke>{ellipse(0, 50, 230, 250), polyline({{0, -200}, {30, -330}}),
                                    ellipse(90, -290, 70, 30)};
       }},
      {"ice cream",
       [] {
         return std::vector<Stroke>{polyline({{-180, 0}, {0, 420}, {180, 0}}),
                                    ellipse(0, -80, 200, 150)};
       }},
  };
  auto it = kShapes.find(word);
  if (it != kShapes.end()) return it->second();
  // A word without a shape still gets a drawing: an ellipse above a line.
  return {ellipse(0, 0, 200, 120), polyline({{-250, 250}, {250, 250}})};
}

}  // namespace

// Each word here has a shape above. A new word also needs an entry there, and one in kColours
// unless dark grey suits it.
std::vector<std::string> botWords() {
  return {"sun", "house", "tree", "fish", "star", "moon", "boat", "apple", "ice cream"};
}

std::string packDrawMessage(const json& m) {
  std::string c = "0";
  if (m.is_object() && m.contains("c") && m["c"].is_number_integer()) {
    const long v = m["c"].get<long>();
    // One digit is all the layout has room for, so anything outside 0 to 9 stays "0".
    if (v >= 0 && v <= 9) c = std::to_string(v);
  }
  // The field order and widths are the format: three flags, two characters each for "ac" and "bh",
  // one colour digit, then x and y. For example, bh "DC" with c 5 gives "00000DC50000000000".
  return flag(m, "b") + flag(m, "m") + flag(m, "e") + two(m, "ac") + two(m, "bh") + c +
         coordinate(m, "x") + coordinate(m, "y");
}

std::vector<std::string> botDrawing(const std::string& word) {
  std::vector<std::string> items;
  items.push_back(packDrawMessage(json{{"bh", "D1"}}));
  // Colour pack 1: 2 red, 3 blue, 4 green, 5 yellow, 6 dark grey (1 is the canvas's white).
  static const std::map<std::string, int> kColours = {{"sun", 5},  {"tree", 4}, {"apple", 2},
                                                      {"fish", 3}, {"boat", 3}, {"moon", 5}};
  auto colour = kColours.find(word);
  items.push_back(
      packDrawMessage(json{{"bh", "DC"}, {"c", colour == kColours.end() ? 6 : colour->second}}));
  for (const Stroke& s : shapes(word)) {
    if (s.empty()) continue;
    auto at = [](Pt p, const char* phase) {
      return json{{"x", std::floor(p.x)}, {"y", std::floor(p.y)}, {phase, true}};
    };
    items.push_back(packDrawMessage(at(s.front(), "b")));
    // Written as i + 1 < size so that the unsigned size is never reduced below zero. A stroke of
    // 42 points gives one "b", 40 "m" and one "e"; a single point gives a "b" and an "e" at the
    // same place.
    for (std::size_t i = 1; i + 1 < s.size(); ++i)
      items.push_back(packDrawMessage(at(s[i], "m")));
    items.push_back(packDrawMessage(at(s.back(), "e")));
  }
  return items;
}

}  // namespace pictorio::server::game
