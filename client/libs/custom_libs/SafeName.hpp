#pragma once

#include <filesystem>
#include <string>

namespace client {

// A file inside `folder` named by `name`; throws std::runtime_error when the name is empty,
// absolute, or would climb out of the folder.
std::filesystem::path fileInside(const std::filesystem::path& folder, const std::string& name);

}  // namespace client
