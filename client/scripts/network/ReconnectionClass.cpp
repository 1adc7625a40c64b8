/*
 * Brings a lost link back by looping until the server answers an entry request without an error.
 * connect() starts a Loop and runAttempt() probes the storage host; onProbe() then either waits
 * and tries again, or asks the facade to connect and starts a watchdog. A late callback counts
 * only if loop_ is still the Loop it was made for, and for probes and timers the attempt number
 * must match too. A successful entry leaves the loop in place until stop() or the next connect().
 */
#include "scripts/network/ReconnectionClass.hpp"

#include <engine/core/Runtime.hpp>
#include <nlohmann/json.hpp>

#include "libs/others/JsonFields.hpp"

using nlohmann::json;

ProbeTarget storageProbeTarget(const std::string& storageUrl) {
  ProbeTarget target;
  std::string rest = storageUrl;
  if (auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  std::string portText;
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    // An unclosed bracket leaves the host empty, which probeStorage() answers with false.
    if (close == std::string::npos) return target;
    target.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') portText = rest.substr(close + 2);
  } else if (auto colon = rest.find(':'); colon != std::string::npos) {
    target.host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
  } else {
    target.host = rest;
  }
  if (auto port = client::fields::port(portText)) target.port = *port;
  return target;
}

ReconnectionClass::ReconnectionClass(std::function<ReconnectLink*()> facade, Probe probe,
                                     ProbeTarget target)
    : BASE_CLASS("ReconnectionClass"),
      facade_(std::move(facade)),
      probe_(std::move(probe)),
      target_(std::move(target)) {}

ReconnectionClass::~ReconnectionClass() {
  stop();
}

void ReconnectionClass::after(const std::shared_ptr<Loop>& loop, double ms,
                              std::function<void()> fn) {
  auto& timers = engine::Runtime::current().timers();
  // Forgets handles that have fired, so a long run of retries does not grow the list.
  std::erase_if(loop->timers, [&timers](engine::TimerHandle h) { return !timers.pending(h); });
  loop->timers.push_back(timers.performWithDelay(
      ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); }, 1, liveness_.lifetime()));
}

void ReconnectionClass::stop() {
  if (!loop_) return;
  // The destructor comes through here too, when the runtime may already be gone.
  if (auto* rt = engine::Runtime::currentOrNull()) {
    for (auto h : loop_->timers)
      rt->timers().cancel(h);
  }
  loop_.reset();
}

void ReconnectionClass::connect(std::function<void()> success, Status status) {
  stop();
  auto loop = std::make_shared<Loop>();
  loop->success = std::move(success);
  loop->status = std::move(status);
  loop_ = loop;
  if (loop->status) loop->status("Reconnecting...");
  runAttempt(loop);
}

void ReconnectionClass::retry() {
  if (loop_) runAttempt(loop_);
}

void ReconnectionClass::probeStorage(std::function<void(bool)> done) {
  if (!probe_ || target_.host.empty()) {
    log(1, "no storage host to probe");
    done(false);
    return;
  }
  auto host = target_.host;
  int port = target_.port;
  auto probe = probe_;
  probe(host, port, kProbeTimeoutMs, [probe, host, port, done](bool first) {
    if (first) {
      done(true);
      return;
    }
    probe(host, port, kProbeTimeoutMs, [done](bool second) { done(second); });
  });
}

void ReconnectionClass::runAttempt(const std::shared_ptr<Loop>& loop) {
  if (loop != loop_) return;
  const std::uint64_t attempt = ++loop->attempt;
  loop->waiting = false;
  // Probe results of a stopped loop or an older attempt are dropped.
  std::weak_ptr<Loop> weak = loop;
  probeStorage(liveness_.bind([this, weak, attempt](bool reachable) {
    if (auto l = weak.lock()) onProbe(l, attempt, reachable);
  }));
}

void ReconnectionClass::onProbe(const std::shared_ptr<Loop>& loop, std::uint64_t attempt,
                                bool reachable) {
  if (!current(loop, attempt)) return;
  auto report = [loop](const std::string& text) {
    if (loop->status) loop->status(text);
  };
  ReconnectLink* net = facade_ ? facade_() : nullptr;

  // The next attempt starts 500 + 1000 = 1500 ms later. If it is still waiting for its entry reply
  // 8000 ms after that, it is replaced, well before its own 20000 ms watchdog.
  if (!reachable || !net) {
    report("No internet connection. Trying to connect. Please wait");
    after(loop, kUnreachableFirstMs, [this, loop, attempt] {
      if (!current(loop, attempt)) return;
      after(loop, kUnreachableSecondMs, [this, loop, attempt] {
        if (!current(loop, attempt)) return;
        runAttempt(loop);
        const std::uint64_t next = loop->attempt;
        after(loop, kRecheckMs, [this, loop, next] {
          if (current(loop, next) && loop->waiting) runAttempt(loop);
        });
      });
    });
    return;
  }

  // Set before defaultCallbacks(), so a reply that comes during the call is not overwritten.
  loop->waiting = true;
  after(loop, kWatchdogMs, [this, loop, attempt] {
    if (!current(loop, attempt) || !loop->waiting) return;
    log(1, "no entry reply in time; trying again");
    if (ReconnectLink* n = facade_ ? facade_() : nullptr) n->dropLink();
    runAttempt(loop);
  });
  report("Connecting to server...");
  std::weak_ptr<Loop> weak = loop;
  net->defaultCallbacks(
      true,
      [this, weak, report](const json& reply) {
        auto l = weak.lock();
        if (!l || l != loop_) return;
        l->waiting = false;
        // Any value but the boolean false is a failure: "code": 500 fails, "error": false does
        // not, and a reply that is no object passes.
        const bool failed =
            reply.is_object() && ((reply.contains("error") && reply["error"] != false) ||
                                  (reply.contains("code") && reply["code"] != false));
        if (failed) {
          if (ReconnectLink* n = facade_ ? facade_() : nullptr) n->dropLink();
          runAttempt(l);
          return;
        }
        report("Connected");
        // success() may call stop(); the local l keeps the Loop, and the function being run, alive
        // until it returns.
        if (l->success) l->success();
      },
      nullptr, nullptr);
}
