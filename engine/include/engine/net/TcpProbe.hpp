#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Runtime;
}

namespace engine::net {

// An asynchronous TCP connect with a time-out, used as a reachability probe. Never blocks the
// loop; the callback runs on the loop with whether the connect succeeded.
class TcpProbe {
 public:
  using Callback = std::function<void(bool reachable, const std::string& error)>;

  explicit TcpProbe(Runtime& runtime);
  ~TcpProbe();
  TcpProbe(const TcpProbe&) = delete;
  TcpProbe& operator=(const TcpProbe&) = delete;

  // The time-out counts wall-clock time, like the network itself (not the virtual clock).
  void probe(const std::string& host, int port, double timeoutMs, Callback cb);
  void cancelAll();  // pending callbacks never run

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine::net
