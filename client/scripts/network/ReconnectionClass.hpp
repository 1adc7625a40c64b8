#pragma once

#include <cstdint>
#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/Settings.hpp"
#include "scripts/network/ReconnectLink.hpp"

// Where the reachability probe goes: the cloud-storage host, port 80 unless the URL names one.
struct ProbeTarget {
  std::string host;
  int port = 80;
};
ProbeTarget storageProbeTarget(const std::string& storageUrl);

// The reconnection loop: probe the network, reconnect, until an entry request is answered
// without an error. One loop runs at a time; starting one (or stop()) ends the previous.
class ReconnectionClass : public client::ObjectBase {
 public:
  using Status = std::function<void(const std::string&)>;
  // An asynchronous TCP connect; `done` runs on the loop with the outcome.
  using Probe = std::function<void(const std::string& host, int port, double timeoutMs,
                                   std::function<void(bool reachable)> done)>;

  static constexpr double kProbeTimeoutMs = 3000;
  static constexpr double kWatchdogMs = 20000;
  static constexpr double kUnreachableFirstMs = 500;
  static constexpr double kUnreachableSecondMs = 1000;
  static constexpr double kRecheckMs = 8000;

  static constexpr const char* kPath = "scripts/network/ReconnectionClass";
  static constexpr client::ServiceKey kKey{"RECONNECTION"};
  // The cloud-storage host when no --storage-url is given.
  static constexpr const char* kDefaultStorageUrl = client::settings::kDefaultStorageUrl;

  // The app's loop: the facade from the service registry, the engine's TCP probe, the storage
  // host of the run's "storageUrl" setting.
  explicit ReconnectionClass(const Params& params);
  ReconnectionClass(std::function<ReconnectLink*()> facade, Probe probe, ProbeTarget target);
  ~ReconnectionClass() override;
  ReconnectionClass(const ReconnectionClass&) = delete;
  ReconnectionClass& operator=(const ReconnectionClass&) = delete;

  void connect(std::function<void()> success, Status status);
  void stop();
  // A new attempt of the running loop (the reconnect request went unanswered).
  void retry();
  bool running() const { return loop_ != nullptr; }

  // Two tries of the probe; `done` gets whether either connected.
  void probeStorage(std::function<void(bool)> done);

 private:
  struct Loop {
    std::function<void()> success;
    Status status;
    std::uint64_t attempt = 0;
    bool waiting = false;  // the current attempt waits for its entry reply
    std::vector<engine::TimerHandle> timers;
  };
  void runAttempt(const std::shared_ptr<Loop>& loop);
  void onProbe(const std::shared_ptr<Loop>& loop, std::uint64_t attempt, bool reachable);
  void after(const std::shared_ptr<Loop>& loop, double ms, std::function<void()> fn);
  bool current(const std::shared_ptr<Loop>& loop, std::uint64_t attempt) const {
    return loop == loop_ && loop->attempt == attempt;
  }

  std::function<ReconnectLink*()> facade_;
  Probe probe_;
  ProbeTarget target_;
  std::shared_ptr<Loop> loop_;
  engine::Liveness liveness_;
};
