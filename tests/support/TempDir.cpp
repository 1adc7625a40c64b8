/*
 * Makes a directory path from the name, process id and a shared counter, clears leftovers of an
 * earlier run, creates it, and deletes the tree on destruction.
 */
#include "support/TempDir.hpp"

#include <unistd.h>

#include <atomic>

namespace testsupport {

TempDir::TempDir(const std::string& name) : TempDir(name, std::filesystem::path()) {}

TempDir::TempDir(const std::string& name, const std::filesystem::path& base) {
  static std::atomic<int> counter{0};
  std::error_code ec;
  const auto root = !base.empty() && std::filesystem::is_directory(base, ec)
                        ? base
                        : std::filesystem::temp_directory_path();
  path_ = root /
          ("pictorio-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports failure instead of throwing, which would terminate the
  // process here.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
