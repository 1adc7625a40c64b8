#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh directory under the system temp dir, unique to this process and call (several test
// processes of several checkouts run at once on one machine), removed when it goes.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  // The same under `base` (for example a memory file system), or the temp dir when it is not
  // a directory.
  TempDir(const std::string& name, const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
