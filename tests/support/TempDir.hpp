#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh directory under the system temp dir, unique to this process and call (several test
// processes of several checkouts run at once on one machine), removed when it goes.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
