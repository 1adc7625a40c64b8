#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class Runtime;
}

namespace engine::net {

// The one Asio io_context shared by the socket facilities (WebSocket, TCP probe, HTTP). It is
// polled once per loop pass in the Network stage, and between passes the real-time loop waits in
// it, so callbacks run as their sockets become ready; never on a thread of its own. A work guard
// keeps it from stopping while it is idle.
class IoService {
 public:
  explicit IoService(Runtime& runtime);
  ~IoService();
  IoService(const IoService&) = delete;
  IoService& operator=(const IoService&) = delete;

  // Runs every ready handler; the loop calls it, tests may call it between passes.
  void poll();
  // Waits up to maxMs for one ready handler and runs it (the loop's wait between passes).
  void runOneFor(double maxMs);

  struct Impl;  // holds the io_context; only the engine's own sources see its definition
  Impl& impl() { return *impl_; }

 private:
  Runtime& runtime_;
  std::unique_ptr<Impl> impl_;
  std::uint64_t hook_ = 0;
};

}  // namespace engine::net
