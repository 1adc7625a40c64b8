#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <engine/display/Types.hpp>

namespace engine {
class Runtime;
}

namespace client {
class drawClass;
}

namespace client::draw {

using engine::display::Color;

// How a tool renders the points of a stroke.
enum class Rendering { Disc, Stamps, Stripes, Fill };

// One row of the tool table; `size` is a ladder index (0: the fill keeps the size).
struct brushEntry {
  std::string_view name;  // the catalogue key given to getIdofDrawTool
  Rendering rendering;
  int size;
  double brushStrokeSeparationFactorMinimum;  // stamps only
  double brushStrokeSeparationFactorMaximum;
};

inline constexpr std::array<brushEntry, 9> kBrushes = {{
    {"pen", Rendering::Disc, 2, 0, 0},
    {"pencil", Rendering::Disc, 4, 0, 0},
    {"brush", Rendering::Disc, 15, 0, 0},
    {"crayon", Rendering::Stamps, 10, 1.0 / 3, 1.0 / 3},
    {"marker", Rendering::Disc, 13, 0, 0},
    {"spray", Rendering::Stamps, 14, 0.5, 0.5},
    {"paintRoller", Rendering::Disc, 19, 0, 0},
    {"highLighter", Rendering::Stripes, 5, 0, 0},
    {"backGround", Rendering::Fill, 0, 0, 0},
}};

inline constexpr const char* kCircleMask = "images/mask/mask1k.jpg";
inline constexpr double kSizeOfCircleMask = 300;
inline constexpr const char* kRectMask = "images/mask/rectanglemask2.jpg";
inline constexpr double kSizeOfRectMaskW = 300, kSizeOfRectMaskH = 600;
inline constexpr const char* kCrayonImage = "images/crayon/crayon.png";
inline constexpr std::array<double, 4> kStripePeriods = {5, 1, 5, 1};
inline constexpr double kStripeAngle = -45;

// Stroke widths by ladder index 1..21 (the radius is always half).
inline constexpr std::array<double, 21> kSizeLadder = {
    10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 150, 200, 250, 300, 350, 400, 450, 500};

// Colour packs 1..3, index 1..6.
inline constexpr std::array<std::array<Color, 6>, 3> kColourPacks = {{
    {{{0.988, 0.988, 0.988, 1},
      {0.909, 0.098, 0.121, 1},
      {0.035, 0.694, 0.972, 1},
      {0.364, 0.956, 0.047, 1},
      {0.956, 0.87, 0.05, 1},
      {0.152, 0.152, 0.16, 1}}},
    {{{0, 0.776, 0.231, 1},
      {0.905, 0.321, 0.101, 1},
      {1, 0.674, 0.043, 1},
      {0.682, 0, 0.992, 1},
      {0.741, 0.996, 0, 1},
      {0, 0.403, 0.988, 1}}},
    {{{0.996, 0.792, 0.556, 1},
      {0, 0.984, 0.956, 1},
      {0.329, 0.086, 0.89, 1},
      {0.952, 0.137, 1, 1},
      {1, 0.019, 0.713, 1},
      {0, 0.047, 0.972, 1}}},
}};

inline constexpr Color kClearColour{0.988, 0.988, 0.988, 1};
inline constexpr Color kEraserColour{1, 1, 1, 1};

// Eraser item c -> ladder index: 1 -> 15, 2 -> 10, anything else -> 7.
int eraserSizeIndex(std::optional<int> c);

// The ids the canvas hands out through getAllTypeIDs, filled from the unlock catalogue.
struct drawTypeIds {
  // bid
  std::string PEN_BRUSH_ID, PENCIL_BRUSH_ID, BRUSH_BRUSH_ID, CRAYONS_BRUSH_ID, MARKER_BRUSH_ID,
      SPRAY_BRUSH_ID, PAINTROLLER_BRUSH_ID, HIGHLIGHTER_BRUSH_ID, BACKGROUND_BRUSH_ID,
      SIZECHOOSER_BRUSH_ID, COLOR1_BRUSH_ID, COLOR2_BRUSH_ID, COLOR3_BRUSH_ID;
  // aid
  std::string UNDU_ID, ERAZE_ID, CLEAR_ID, EXTEND_TIME_ID = "ET";
  // The id of a catalogue key, "" when the catalogue lacks it.
  static std::string idOf(std::string_view name);
  static drawTypeIds fromCatalogue();
};

// A tool of the tool table as resolved at construction.
struct brushTool {
  std::string id;
  const brushEntry* entry = nullptr;
};

// What one run keeps for every canvas: the current tool, the size, the id and tool tables. It
// outlives the canvas of a game.
struct drawModuleState {
  explicit drawModuleState(engine::Runtime&) {}
  static drawModuleState& of(engine::Runtime& rt);
  static drawModuleState& current();

  std::optional<std::string> currentTool;
  int sizeIndex = 0;
  double width = 0, radius = 0;
  drawTypeIds ids;
  std::array<brushTool, 9> tools{};
  bool selfDraw = true;
  std::weak_ptr<drawClass> live;  // the canvas of the running game

  void rebuild();
  // The tool table row of an id, or null.
  const brushTool* tool(const std::string& id) const;
};

}  // namespace client::draw
