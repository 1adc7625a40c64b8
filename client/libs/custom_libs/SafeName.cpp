/*
 * Joins a relative name to a folder, after refusing by exception the names that could lead
 * elsewhere by their form.
 */
#include "libs/custom_libs/SafeName.hpp"

#include <stdexcept>

namespace client {

std::filesystem::path fileInside(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path relative(name);
  if (name.empty() || relative.is_absolute() || relative.has_root_name()) {
    throw std::runtime_error("refused file name '" + name + "'");
  }
  for (const auto& part : relative) {
    // Whole parts are compared, so "a..b" passes, while "a/../b" is refused even though it would
    // stay inside.
    if (part == "..") throw std::runtime_error("refused file name '" + name + "'");
  }
  return folder / relative;
}

}  // namespace client
