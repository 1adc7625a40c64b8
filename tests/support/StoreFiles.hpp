#pragma once

// A store's file as another process sees it: what it holds on disk, and a write lock that holds
// the store's commits back.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace testsupport {

// The value the file holds on disk under key (committed writes only), read through a connection
// of its own.
std::optional<std::string> valueOnDisk(const std::filesystem::path& file, const std::string& key);

// Holds the write lock of a store's file from a connection of its own, as another process
// would: the store's commits wait behind it (up to the store's busy time-out of 2 s).
class StoreWriteLock {
 public:
  explicit StoreWriteLock(const std::filesystem::path& file);
  ~StoreWriteLock();
  StoreWriteLock(const StoreWriteLock&) = delete;
  StoreWriteLock& operator=(const StoreWriteLock&) = delete;

  bool held() const { return db_ != nullptr; }
  void release();
  // Releases from a thread of its own after ms of wall time, while the caller waits on the store.
  void releaseAfter(int ms);

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::thread releaser_;
};

}  // namespace testsupport
