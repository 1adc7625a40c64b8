#pragma once

// Where the level map's pieces stand on the path artwork (images "path1" to "path10", 1080 x
// 2279 each, stacked from the bottom up). The art generator draws the road through these very
// points, so slots, chests and road always agree. Header-only and free of dependencies, so the
// generator can include it.

#include <array>

namespace client::level_map {

struct SlotRow {
  double xDivisor;  // x = W / xDivisor + slot width / 8
  double y;
  double levelBase;  // y of the task panel
};
struct ChestRow {
  double xDivisor;
  double y;
};

inline constexpr double kTileHeight = 2279;
inline constexpr double kTileWidth = 1080;
inline constexpr int kTiles = 10;
inline constexpr double kSlotWidth = 173;  // the "currentlevelslot" frame
inline constexpr int kFirstOffsetRow = -2;
inline constexpr int kLastOffsetRow = 53;

// {x divisor, y, levelBase} of levels 1 to 50.
inline constexpr std::array<SlotRow, 50> levelSlotPositions{{
    {1.7, 22950, 23180},   // 1
    {12, 22620, 22830},    // 2
    {1.5, 22370, 22600},   // 3
    {16, 21908, 22123},    // 4
    {1.2, 21447, 21662},   // 5
    {8, 20985, 21200},     // 6
    {1.35, 20523, 20738},  // 7
    {10, 20061, 20276},    // 8
    {1.7, 19600, 19815},   // 9
    {12, 19138, 19353},    // 10
    {1.5, 18676, 18891},   // 11
    {16, 18214, 18429},    // 12
    {1.2, 17753, 17968},   // 13
    {8, 17291, 17506},     // 14
    {1.35, 16829, 17044},  // 15
    {10, 16367, 16582},    // 16
    {1.7, 15906, 16121},   // 17
    {12, 15444, 15659},    // 18
    {1.5, 14982, 15197},   // 19
    {16, 14520, 14735},    // 20
    {1.2, 14059, 14274},   // 21
    {8, 13597, 13812},     // 22
    {1.35, 13135, 13350},  // 23
    {10, 12673, 12888},    // 24
    {1.7, 12212, 12427},   // 25
    {12, 11750, 11965},    // 26
    {1.5, 11345, 11560},   // 27
    {16, 10940, 11155},    // 28
    {1.2, 10535, 10750},   // 29
    {8, 10130, 10345},     // 30
    {1.35, 9725, 9940},    // 31
    {10, 9320, 9535},      // 32
    {1.7, 8915, 9130},     // 33
    {12, 8510, 8725},      // 34
    {1.5, 8105, 8320},     // 35
    {16, 7700, 7900},      // 36
    {1.2, 7287, 7502},     // 37
    {8, 6874, 7089},       // 38
    {1.35, 6461, 6676},    // 39
    {10, 6049, 6264},      // 40
    {1.7, 5636, 5851},     // 41
    {12, 5223, 5438},      // 42
    {1.5, 4810, 5025},     // 43
    {16, 4397, 4612},      // 44
    {1.2, 3984, 4199},     // 45
    {8, 3571, 3786},       // 46
    {1.35, 3159, 3374},    // 47
    {10, 2746, 2961},      // 48
    {1.7, 2333, 2548},     // 49
    {1.65, 1920, 2150},    // 50
}};
// {x divisor, y} of chests 1 to 20.
inline constexpr std::array<ChestRow, 20> treasureChestPositions{{
    {2.5, 22320},   // 1, level 3
    {3.4, 21740},   // 2, level 5
    {2.38, 20246},  // 3, level 8
    {2.98, 19323},  // 4, level 10
    {2.23, 17937},  // 5, level 13
    {2.31, 17014},  // 6, level 15
    {2.98, 15629},  // 7, level 18
    {2.74, 14705},  // 8, level 20
    {2.31, 13320},  // 9, level 23
    {2.91, 12396},  // 10, level 25
    {2.74, 11102},  // 11, level 28
    {2.09, 10292},  // 12, level 30
    {2.91, 9077},   // 13, level 33
    {2.67, 8267},   // 14, level 35
    {2.09, 7039},   // 15, level 38
    {2.38, 6214},   // 16, level 40
    {2.67, 4975},   // 17, level 43
    {2.23, 4149},   // 18, level 45
    {2.38, 2911},   // 19, level 48
    {1.75, 2220},   // 20, level 50
}};
// Content scroll positions of rows -2 to 53 (index = row + 2).
inline constexpr std::array<double, 56> levelScrollOffsets{{
    -25000, -24000, -23000, -22000, -21700, -21246, -20792, -20338, -19883, -19429, -18975, -18521,
    -18067, -17612, -17158, -16704, -16250, -15796, -15342, -14888, -14433, -13979, -13525, -13071,
    -12617, -12162, -11708, -11254, -10800, -10402, -10003, -9605,  -9207,  -8809,  -8410,  -8012,
    -7614,  -7216,  -6817,  -6419,  -6021,  -5623,  -5224,  -4826,  -4428,  -4030,  -3631,  -3233,
    -2835,  -2437,  -2038,  -1640,  -1000,  -900,   -800,   -700,
}};

// The row of a level in levelScrollOffsets, or nullptr outside -2 to 53.
inline constexpr const double* scrollOffset(int row) {
  return row < kFirstOffsetRow || row > kLastOffsetRow
             ? nullptr
             : &levelScrollOffsets[static_cast<std::size_t>(row - kFirstOffsetRow)];
}

// x of a slot or chest row on a screen of width w.
inline constexpr double columnX(double w, double xDivisor) {
  return w / xDivisor + kSlotWidth / 8;
}

}  // namespace client::level_map
