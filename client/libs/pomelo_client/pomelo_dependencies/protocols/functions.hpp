#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"

namespace pomelo::functions {

// Copies `count` elements of src from srcPos into dst from dstPos (0-based), growing dst as
// needed; a source position beyond the end copies nothing further.
template <class T>
void copyArray(std::vector<T>& dst, std::size_t dstPos, const std::vector<T>& src,
               std::size_t srcPos, long long count) {
  for (long long k = 0; k < count; ++k) {
    std::size_t from = srcPos + static_cast<std::size_t>(k);
    if (from >= src.size()) break;
    std::size_t to = dstPos + static_cast<std::size_t>(k);
    if (to >= dst.size()) dst.resize(to + 1);
    dst[to] = src[from];
  }
}

// Elements from `first` to `last` inclusive, 1-based; a negative last counts from the end.
template <class T>
std::vector<T> sliceTable(const std::vector<T>& list, long long first = 1, long long last = -1) {
  const long long n = static_cast<long long>(list.size());
  if (last < 0) last = n + last + 1;
  if (last > n) last = n;
  if (first < 1 || first > n || last < first) return {};
  return std::vector<T>(list.begin() + (first - 1), list.begin() + last);
}

// Writes one console line "k=KEY,v=VALUE" for every entry, in key order.
inline void printTable(const std::map<std::string, std::string>& table) {
  for (const auto& [k, v] : table)
    consoleLine("k=" + k + ",v=" + v);
}

}  // namespace pomelo::functions
