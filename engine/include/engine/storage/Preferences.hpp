#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::storage {

class StoreWriter;

// A durable key-value store (SQLite, one transaction per write): a process killed at any moment
// leaves the old or the new value of a key, never a torn or empty one. Its file is opened on a
// thread of its own (the first read, write or ok() waits for that) and its writes are committed
// on the writer's thread (its own, or one shared with other stores). A write returns once its
// commit is on disk, or at once while the writer defers writes; reads see it either way.
class KeyValueStore {
 public:
  explicit KeyValueStore(const std::filesystem::path& file, bool ownerOnly = false,
                         std::shared_ptr<StoreWriter> writer = nullptr);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::optional<std::string> get(const std::string& key) const;
  bool set(const std::string& key, const std::string& value);
  bool remove(const std::string& key);
  // Every key that starts with `prefix`, with its value, in key order (one range read, however
  // the keys are numbered); nullopt when the file fails to answer.
  std::optional<std::vector<std::pair<std::string, std::string>>> withPrefix(
      const std::string& prefix) const;
  bool ok() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The app's preference store: <data dir>/preferences.db. It shares the runtime's writer with the
// protected store (storeWriter()).
class Preferences : public KeyValueStore {
 public:
  explicit Preferences(Runtime& runtime);
};

// The store for secrets (per-user key, provider tokens): its own owner-only file
// <data dir>/protected.db. Its values are never written to any log.
class ProtectedStore : public KeyValueStore {
 public:
  explicit ProtectedStore(Runtime& runtime);
};

// <data dir>/documents, created on first use.
std::filesystem::path documentsDir(Runtime& runtime);
// A path inside the read-only resource directory.
std::filesystem::path resourcePath(Runtime& runtime, const std::string& relative);

}  // namespace engine::storage
