#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Console.hpp"
#include "engine/core/ErrorEvent.hpp"
#include "engine/core/Timers.hpp"

namespace engine {

struct RuntimeOptions {
  bool headless = true;                // no window, no sound device
  bool virtualClock = false;           // time moves only through advance() (tests)
  std::filesystem::path dataDir;       // documents and preferences; empty: per-user default
  std::filesystem::path resourceDir;   // read-only assets; empty: the build's asset dir
  std::string platform = "android";    // "android" | "ios"
  std::string environment = "device";  // "device" | "simulator"
  int screenWidth = 540;               // pixels of the window or the offscreen surface (portrait)
  int screenHeight = 960;
  double fps = 30;
  std::vector<std::string> launchArgs;
  // Free-form settings of the stand-ins (push token, server address, storage url, ...).
  nlohmann::json settings = nlohmann::json::object();
};

// One runtime per process (or per test): owns the loop, the clock, the timer queue, the console,
// the error guard and every engine facility (created on first use through service<T>()).
class Runtime {
 public:
  // The stages of one loop pass, in order.
  enum class Stage { Input, Network, Timers, Transitions, Frame, Draw, EndOfPass };
  using HookId = std::uint64_t;

  explicit Runtime(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime; current() throws std::logic_error when there is none.
  static Runtime& current();
  static Runtime* currentOrNull();

  const RuntimeOptions& options() const { return options_; }
  RuntimeOptions& mutableOptions() { return options_; }
  const std::filesystem::path& dataDir() const { return options_.dataDir; }
  const std::filesystem::path& resourceDir() const { return options_.resourceDir; }

  // Milliseconds since the runtime started (virtual or real).
  double now() const;
  // Seconds since the epoch (virtual clock: a fixed start plus the virtual time).
  double epochSeconds() const;

  // One pass of the loop at the current time.
  void runPass();
  // Virtual clock: moves time forward in steps of one frame, running a pass after each step.
  void advance(double ms);
  // Real-time loop at options().fps until quit(); returns the exit code.
  int run();
  void quit(int code = 0);
  bool quitting() const { return quitting_; }
  int exitCode() const { return exitCode_; }
  std::uint64_t passCount() const { return passes_; }

  HookId addHook(Stage stage, std::function<void()> fn);
  void removeHook(HookId id);

  // Per-frame listeners get the runtime clock in ms; they run in the Frame stage.
  HookId addFrameListener(std::function<void(double timeMs)> fn);
  void removeFrameListener(HookId id) { removeHook(id); }

  // How the real-time loop waits between passes: it hands the time left until the next pass to
  // this (the network's io_context runs callbacks as they arrive, sleeping in the kernel), and
  // sleeps plainly when none is set. The waiter returns early after running a callback.
  using IdleWait = std::function<void(double maxMs)>;
  void setIdleWait(IdleWait wait) { idleWait_ = std::move(wait); }

  // Work to run at the end of the current pass (scene switches, releases).
  void defer(std::function<void()> fn);

  Timers& timers() { return timers_; }
  Console& console() { return console_; }

  // Error guard: runs fn, and hands an escaping exception to the unhandled-error listener.
  void guard(std::string_view where, const std::function<void()>& fn) noexcept;
  void reportError(const ErrorEvent& event) noexcept;
  using ErrorListener = std::function<bool(const ErrorEvent&)>;
  void setUnhandledErrorListener(ErrorListener listener) { errorListener_ = std::move(listener); }
  bool hasUnhandledErrorListener() const { return static_cast<bool>(errorListener_); }

  // Engine facilities, made on first use with T(Runtime&) and destroyed with the runtime, in
  // the reverse order of their creation.
  template <class T>
  T& service() {
    auto it = services_.find(std::type_index(typeid(T)));
    if (it != services_.end()) return *static_cast<T*>(it->second.get());
    auto owned = std::make_shared<T>(*this);
    T& ref = *owned;
    services_.emplace(std::type_index(typeid(T)), owned);
    serviceOrder_.push_back(std::move(owned));
    return ref;
  }
  template <class T>
  T* findService() {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  struct Hook {
    HookId id;
    Stage stage;
    std::function<void()> fn;
    bool removed = false;
  };
  void runStage(Stage stage);

  RuntimeOptions options_;
  Timers timers_;
  Console console_;
  ErrorListener errorListener_;
  IdleWait idleWait_;
  std::vector<std::shared_ptr<Hook>> hooks_;
  std::vector<std::function<void()>> deferred_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::shared_ptr<void>> serviceOrder_;
  HookId nextHook_ = 1;
  double virtualNow_ = 0;
  double realStart_ = 0;
  bool quitting_ = false;
  int exitCode_ = 0;
  std::uint64_t passes_ = 0;
  Runtime* previous_ = nullptr;
};

}  // namespace engine
