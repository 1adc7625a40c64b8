#pragma once

#include <cmath>
#include <engine/core/Liveness.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/core/Timers.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "scripts/Settings.hpp"

namespace client {

// One plug-in answer awaited by an adapter: the first of the answer and the time-out runs `done`
// (the time-out with `timedOut`); later or second answers do nothing. Returns the listener to
// give the plug-in.
inline std::function<void(const nlohmann::json&)> awaitOnce(
    double timeoutMs, nlohmann::json timedOut, std::function<void(const nlohmann::json&)> done,
    const engine::Liveness& life) {
  struct Wait {
    std::function<void(const nlohmann::json&)> done;
    engine::TimerHandle timer;
  };
  auto wait = std::make_shared<Wait>(Wait{std::move(done), {}});
  auto finish = [wait, token = life.watch()](const nlohmann::json& event) {
    if (!wait->done || !engine::Liveness::alive(token)) return;
    auto fn = std::move(wait->done);
    wait->done = nullptr;
    if (auto* rt = engine::Runtime::currentOrNull(); rt && wait->timer)
      rt->timers().cancel(wait->timer);
    fn(event);
  };
  wait->timer = engine::Runtime::current().timers().performWithDelay(
      timeoutMs, [finish, timedOut](const engine::TimerEvent&) { finish(timedOut); }, 1,
      life.lifetime());
  return finish;
}

// A plain delay tied to the adapter.
inline void afterDelay(double ms, std::function<void()> fn, const engine::Liveness& life) {
  engine::Runtime::current().timers().performWithDelay(
      ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); }, 1, life.lifetime());
}

// A runtime setting read as text, or the built-in default when it is absent or not text.
inline std::string settingOr(const char* key, const char* fallback) {
  return client::settings::text(key, fallback);
}

// A plug-in event flagged as an error (any value but absent, null or false).
inline bool flaggedError(const nlohmann::json& event) {
  if (!event.is_object()) return false;
  auto it = event.find("isError");
  return it != event.end() && !it->is_null() && *it != false;
}

// The record's "trophy" as a whole number, or nothing when it is absent or not one.
inline std::optional<long long> trophyOf(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("trophy");
  if (it == record.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9e15) return std::nullopt;
  return static_cast<long long>(v);
}

}  // namespace client
