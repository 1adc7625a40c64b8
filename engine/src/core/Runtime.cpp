/*
 * Drives the engine in passes: hooks run stage by stage in a fixed order, due timers fire between
 * the network and timer stages, and deferred work is drained last. Time comes from the steady
 * clock or from a virtual counter that advance() moves frame by frame, and timers and frame
 * listeners both read it through now(). Hooks, timers and deferred functions run inside guard(),
 * which turns an exception into an error report so the rest of the pass goes on. The newest
 * runtime is reachable through a global that the constructor sets and the destructor restores, so
 * nested runtimes have to end in reverse order.
 */
#include "engine/core/Runtime.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include "engine/core/JsonText.hpp"

namespace engine {
namespace {

Runtime* gCurrent = nullptr;

// Virtual clocks start here so epoch-based code sees a plausible, repeatable date.
constexpr double kVirtualEpochStart = 1798372800.0;  // 2026-12-27T12:00:00Z

double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::filesystem::path defaultDataDir() {
  // A variable that is set but empty counts as unset, here and for HOME below.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "pictorio";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "pictorio";
  }
  return std::filesystem::temp_directory_path() / "pictorio";
}

// The provider stand-ins' answers: "providers.json" in the data dir, unless the caller set them.
void loadProviderSettings(RuntimeOptions& options, Console& console) {
  // Indexing by key throws on JSON that is neither an object nor null, so other settings are
  // replaced before the lookup and the store below.
  if (!options.settings.is_object()) options.settings = nlohmann::json::object();
  if (options.settings.contains("providers")) return;
  const auto file = options.dataDir / "providers.json";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto read = parseJson(text.str(), file.string());
  // Text that does not parse becomes null, which fails the object test and shares its warning.
  nlohmann::json parsed = read ? std::move(*read) : nlohmann::json();
  if (!parsed.is_object()) {
    console.print("WARNING : " + file.string() + " is not a JSON object; providers use defaults");
    return;
  }
  options.settings["providers"] = std::move(parsed);
}

}  // namespace

Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)), timers_(*this) {
  if (options_.dataDir.empty()) options_.dataDir = defaultDataDir();
  if (options_.resourceDir.empty()) options_.resourceDir = PICTORIO_ASSET_DIR;
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  if (ec) console_.print("WARNING : cannot create data dir " + options_.dataDir.string());
  // Needs the final dataDir, since providers.json is looked up there.
  loadProviderSettings(options_, console_);
  realStart_ = steadyMs();
  previous_ = gCurrent;
  gCurrent = this;
}

Runtime::~Runtime() {
  // Facilities go first, newest first, while the runtime they may call back into still exists.
  while (!serviceOrder_.empty()) {
    // The facility leaves both containers before its last reference here is dropped, so its
    // destructor finds neither list half changed.
    auto last = std::move(serviceOrder_.back());
    serviceOrder_.pop_back();
    for (auto it = services_.begin(); it != services_.end(); ++it) {
      if (it->second == last) {
        services_.erase(it);
        break;
      }
    }
    last.reset();
  }
  // Hooks outlive the facilities because a facility's destructor may still call removeHook().
  hooks_.clear();
  if (gCurrent == this) gCurrent = previous_;
}

Runtime& Runtime::current() {
  if (!gCurrent) throw std::logic_error("no engine runtime is live");
  return *gCurrent;
}

Runtime* Runtime::currentOrNull() {
  return gCurrent;
}

double Runtime::now() const {
  return options_.virtualClock ? virtualNow_ : steadyMs() - realStart_;
}

double Runtime::epochSeconds() const {
  if (options_.virtualClock) return kVirtualEpochStart + virtualNow_ / 1000.0;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Runtime::runStage(Stage stage) {
  // Copy: a hook may add or remove hooks while it runs.
  auto snapshot = hooks_;
  // The copy shares the Hook objects, so a hook removed earlier in this stage is skipped, while
  // one added now waits for the next stage run.
  for (auto& hook : snapshot) {
    if (hook->stage != stage || hook->removed) continue;
    guard("hook", hook->fn);
  }
}

void Runtime::runPass() {
  ++passes_;
  runStage(Stage::Input);
  runStage(Stage::Network);
  guard("timers", [this] { timers_.fireDue(now()); });
  runStage(Stage::Timers);
  runStage(Stage::Transitions);
  runStage(Stage::Frame);
  runStage(Stage::Draw);
  runStage(Stage::EndOfPass);
  // Deferred work may defer more; run until quiet, bounded so a loop cannot hang the pass.
  for (int round = 0; round < 16 && !deferred_.empty(); ++round) {
    // Work deferred by these functions lands in the emptied list and runs in the next round; what
    // is left after 16 rounds waits for the next pass.
    auto work = std::move(deferred_);
    deferred_.clear();
    for (auto& fn : work)
      guard("deferred", fn);
  }
  std::erase_if(hooks_, [](const auto& h) { return h->removed; });
}

void Runtime::advance(double ms) {
  const double step = 1000.0 / options_.fps;
  double target = virtualNow_ + ms;
  // At 60 fps, advance(40) from 0 runs passes at about 16.67 and 33.33, then a shorter one at 40.
  // The small tolerance keeps rounding from losing a full step.
  while (virtualNow_ + step <= target + 1e-9) {
    virtualNow_ += step;
    runPass();
  }
  if (virtualNow_ < target) {
    virtualNow_ = target;
    runPass();
  }
}

int Runtime::run() {
  const double frame = 1000.0 / options_.fps;
  double next = now();
  while (!quitting_) {
    if (options_.virtualClock) {
      advance(frame);
    } else {
      runPass();
    }
    // Adding to the previous due time, not to now(), keeps small oversleeps from piling up.
    next += frame;
    if (options_.virtualClock) continue;
    // Until the next pass is due: asleep, but network callbacks run as they arrive.
    double wait = next - now();
    while (wait > 0 && !quitting_) {
      if (idleWait_) {
        auto waitFor = idleWait_;  // the waiter may replace itself
        waitFor(wait);
      } else {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
      }
      // The waiter may come back early, so the rest of the wait is measured again.
      wait = next - now();
    }
    // At 60 fps the limit is about 67 ms; smaller delays are made up by passes that do not wait.
    if (wait < -frame * 4) next = now();  // fell far behind: do not try to catch up in a burst
  }
  return exitCode_;
}

void Runtime::quit(int code) {
  // Only sets a flag: the pass under way still finishes before run() returns the code.
  quitting_ = true;
  exitCode_ = code;
}

Runtime::HookId Runtime::addHook(Stage stage, std::function<void()> fn) {
  HookId id = nextHook_++;
  hooks_.push_back(std::make_shared<Hook>(Hook{id, stage, std::move(fn)}));
  return id;
}

void Runtime::removeHook(HookId id) {
  for (auto& h : hooks_) {
    // Only marked, as a stage may be running it; runPass() erases it at its end.
    if (h->id == id) h->removed = true;
  }
}

Runtime::HookId Runtime::addFrameListener(std::function<void(double)> fn) {
  return addHook(Stage::Frame, [this, fn = std::move(fn)] { fn(now()); });
}

void Runtime::defer(std::function<void()> fn) {
  deferred_.push_back(std::move(fn));
}

void Runtime::guard(std::string_view where, const std::function<void()>& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    reportError({"unhandledError", e.what(), std::string("in ") + std::string(where)});
  } catch (...) {
    reportError({"unhandledError", "unknown exception", std::string("in ") + std::string(where)});
  }
}

void Runtime::reportError(const ErrorEvent& event) noexcept {
  try {
    bool handled = false;
    if (errorListener_) {
      // The listener itself may throw; that must not recurse into the guard.
      auto listener = errorListener_;
      handled = listener(event);
    }
    // A listener that returns false, or none at all, leaves the error to the console.
    if (!handled) {
      console_.print("Runtime error: " + event.errorMessage + " (" + event.stackTrace + ")");
    }
  } catch (const std::exception& e) {
    console_.write(std::string("Runtime error in error listener: ") + e.what());
  } catch (...) {
    console_.write("Runtime error in error listener");
  }
}

}  // namespace engine
