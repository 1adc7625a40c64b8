#pragma once

// A second player for flow tests: a bare WebSocket peer that speaks the link in the client's
// direction (through the stand-in's own codec helpers), on a reader thread of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawPlayer {
 public:
  // Connects, completes the handshake and enters as uid: ready once the entry is answered.
  RawPlayer(std::uint16_t port, std::string uid);
  ~RawPlayer();
  RawPlayer(const RawPlayer&) = delete;
  RawPlayer& operator=(const RawPlayer&) = delete;

  bool ready() const { return ready_; }
  const std::string& uid() const { return uid_; }
  void request(const std::string& route, const nlohmann::json& body);
  void notify(const std::string& route, const nlohmann::json& body);

  struct Push {
    std::string route;
    nlohmann::json body;
  };
  std::vector<Push> pushes() const;
  // "onChat" bodies that carry the field (present, not false).
  std::vector<nlohmann::json> chat(const std::string& field) const;
  // Waits (real time) until pred holds for the pushes so far.
  bool waitFor(const std::function<bool(const std::vector<Push>&)>& pred, int ms) const;

 private:
  void send(const std::vector<std::uint8_t>& package);
  void readLoop();

  int fd_ = -1;
  std::string uid_;
  std::uint32_t nextId_ = 1;
  std::atomic<bool> stop_{false};
  bool ready_ = false;
  std::thread reader_;
  std::mutex sendMutex_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Push> pushes_;
  std::vector<std::uint32_t> answered_;  // ids of the replies so far
  std::vector<std::uint8_t> buf_;
};

}  // namespace testsupport
