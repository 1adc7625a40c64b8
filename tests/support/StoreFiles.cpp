/*
 * Opens SQLite connections of its own on a store file, either to read what has been committed or
 * to hold the write lock so that other writers are kept out.
 */
#include "support/StoreFiles.hpp"

#include <sqlite3.h>

#include <chrono>

namespace testsupport {

// Gives nullopt when the file cannot be opened, the query fails or the key is absent.
std::optional<std::string> valueOnDisk(const std::filesystem::path& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k=?1", -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        const void* data = sqlite3_column_blob(stmt, 0);
        // SQLite returns a null pointer for an empty blob, hence the fallback.
        out = std::string(static_cast<const char*>(data ? data : ""),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
      }
    }
    sqlite3_finalize(stmt);
  }
  // Needed even after a failed open, which can still leave a handle.
  sqlite3_close_v2(db);
  return out;
}

StoreWriteLock::StoreWriteLock(const std::filesystem::path& file) {
  // IMMEDIATE takes the write lock now, not at the first write.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

StoreWriteLock::~StoreWriteLock() {
  // Joined first because the thread uses this object.
  if (releaser_.joinable()) releaser_.join();
  release();
}

void StoreWriteLock::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Makes a second release harmless.
  if (!db_) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void StoreWriteLock::releaseAfter(int ms) {
  // Call once per object: assigning over a joinable thread terminates the program.
  releaser_ = std::thread([this, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    release();
  });
}

}  // namespace testsupport
