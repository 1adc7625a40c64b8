#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class Runtime;
}

namespace engine::net {

// The one Asio io_context shared by the socket facilities (WebSocket, TCP probe, HTTP). It is
// polled once per loop pass in the Network stage (a bounded share of the ready work), and between
// passes the real-time loop waits in it, so callbacks run as their sockets become ready; never on a
// thread of its own. A work guard keeps it from stopping while it is idle.
class IoService {
 public:
  explicit IoService(Runtime& runtime);
  ~IoService();
  IoService(const IoService&) = delete;
  IoService& operator=(const IoService&) = delete;

  // The most ready handlers one poll runs; the rest wait for the next pass.
  static constexpr int kMaxHandlersPerPass = 256;

  // Runs the ready handlers, at most kMaxHandlersPerPass; the loop calls it once per pass, tests
  // may call it between passes.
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
