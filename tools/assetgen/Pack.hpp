#pragma once

#include <optional>
#include <vector>

namespace assetgen {

struct PackItem {
  int w = 0, h = 0;
  int x = -1, y = -1;  // set by pack()
};

// Skyline bottom-left packing with a gap between items. Items are placed in order of decreasing
// height; returns false when they do not all fit the sheet.
bool pack(std::vector<PackItem>& items, int sheetW, int sheetH, int gap = 1);

}  // namespace assetgen
