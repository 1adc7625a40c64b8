#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pictorio::server {

// The stand-in for the cloud-storage host: serves the client's start-up text files over plain
// HTTP on loopback, from memory. Paths are "/<folder>/<file>"; anything else is a 404. Files
// can be replaced, removed or made to fail while it runs (tests), or read once from a folder.
class StorageServer {
 public:
  static constexpr const char* kFolders[] = {"pct2-production", "pct2-development"};
  static constexpr const char* kFiles[] = {"dontdelete.txt",      "maintenance.txt",
                                           "maintenance_IOS.txt", "andriod_priceList.txt",
                                           "ios_priceList.txt",   "ios_inappValues.txt"};

  struct Reply {
    int status = 200;
    std::string body;
    int delayMs = 0;  // tests: answer this late
    // Tests: hold the answer until this is set (then delayMs more), so an order of events does
    // not hang on how fast a loaded machine runs.
    std::shared_ptr<std::atomic<bool>> heldUntil;
  };

  explicit StorageServer(std::string host = "127.0.0.1", std::uint16_t port = 0);
  ~StorageServer();
  StorageServer(const StorageServer&) = delete;
  StorageServer& operator=(const StorageServer&) = delete;

  // The default contents of every file in both folders (no maintenance, this version, no price
  // changes).
  void setDefaults();
  // Replaces the files found under dir/<folder>/<file>, for the known names only. Answers how
  // many were read.
  int loadDirectory(const std::filesystem::path& dir);
  void setFile(const std::string& folder, const std::string& file, std::string body,
               int status = 200, int delayMs = 0);
  // The file, answered only once `release` is set (and delayMs after that).
  void setHeldFile(const std::string& folder, const std::string& file, std::string body,
                   std::shared_ptr<std::atomic<bool>> release, int delayMs = 0);
  void removeFile(const std::string& folder, const std::string& file);

  // Binds; false (with a line on stderr) when it cannot.
  bool listen();
  // Serves on a thread of its own until stop() or destruction.
  void start();
  void stop();
  std::uint16_t port() const { return port_; }
  std::string url() const;

  // Paths asked for, in order.
  std::vector<std::string> requested() const;
  void clearRequested();

  // The default text of a file.
  static std::string defaultBody(const std::string& file);

 private:
  void serve();
  void handle(int fd);
  void answer(int fd, const std::string& method, const Reply& reply);

  std::string host_;
  std::uint16_t port_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> late_;  // delayed answers
  mutable std::mutex mutex_;
  std::map<std::string, Reply> files_;
  std::vector<std::string> requested_;
};

}  // namespace pictorio::server
