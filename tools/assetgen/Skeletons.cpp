#include "Generator.hpp"

namespace assetgen {
void writeSkeletons(const Context&) {}
}  // namespace assetgen
