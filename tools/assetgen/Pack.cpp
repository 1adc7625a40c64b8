#include "Pack.hpp"

#include <algorithm>
#include <numeric>

namespace assetgen {

namespace {
struct Segment {
  int x, y, w;  // a run of the skyline at height y
};

// The top y at which a w-wide item would rest when its left edge is at segment i.
std::optional<int> fitAt(const std::vector<Segment>& sky, std::size_t i, int w, int h, int sheetW,
                         int sheetH) {
  int x = sky[i].x;
  if (x + w > sheetW) return std::nullopt;
  int y = 0, left = w;
  for (std::size_t j = i; left > 0; ++j) {
    if (j >= sky.size()) return std::nullopt;
    y = std::max(y, sky[j].y);
    left -= sky[j].w;
  }
  if (y + h > sheetH) return std::nullopt;
  return y;
}

void place(std::vector<Segment>& sky, std::size_t i, int w, int top) {
  Segment added{sky[i].x, top, w};
  int end = added.x + w;
  std::vector<Segment> out(sky.begin(), sky.begin() + static_cast<long>(i));
  out.push_back(added);
  for (std::size_t j = i; j < sky.size(); ++j) {
    int segEnd = sky[j].x + sky[j].w;
    if (segEnd <= end) continue;
    Segment rest = sky[j];
    if (rest.x < end) rest.w = segEnd - end, rest.x = end;
    out.push_back(rest);
  }
  // Merge neighbours of equal height.
  sky.clear();
  for (auto& s : out) {
    if (!sky.empty() && sky.back().y == s.y)
      sky.back().w += s.w;
    else
      sky.push_back(s);
  }
}
}  // namespace

namespace {
bool packOnce(std::vector<PackItem>& items, int sheetW, int sheetH, int gap, int quantum,
              bool byWidth) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    auto ka = byWidth ? std::pair(items[a].w, items[a].h) : std::pair(items[a].h, items[a].w);
    auto kb = byWidth ? std::pair(items[b].w, items[b].h) : std::pair(items[b].h, items[b].w);
    return ka > kb;
  });
  // The gap is kept to the right of and below every item, so the sheet gets it as slack too.
  std::vector<Segment> sky{{0, 0, sheetW + gap}};
  for (std::size_t idx : order) {
    int w = items[idx].w + gap, h = (items[idx].h + quantum - 1) / quantum * quantum + gap;
    int bestY = 0, bestX = 0;
    std::size_t best = sky.size();
    for (std::size_t i = 0; i < sky.size(); ++i) {
      auto y = fitAt(sky, i, w, h, sheetW + gap, sheetH + gap);
      if (!y) continue;
      if (best == sky.size() || *y < bestY || (*y == bestY && sky[i].x < bestX)) {
        best = i, bestY = *y, bestX = sky[i].x;
      }
    }
    if (best == sky.size()) return false;
    items[idx].x = sky[best].x;
    items[idx].y = bestY;
    place(sky, best, w, bestY + h);
  }
  return true;
}
}  // namespace

bool pack(std::vector<PackItem>& items, int sheetW, int sheetH, int gap) {
  // Rows of nearly equal heights pack badly bottom-left; rounding heights up evens them out.
  for (bool byWidth : {false, true}) {
    for (int quantum : {1, 2, 4, 8, 16}) {
      if (packOnce(items, sheetW, sheetH, gap, quantum, byWidth)) return true;
    }
  }
  return false;
}

}  // namespace assetgen
