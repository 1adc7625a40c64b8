/*
 * Turns JSON settings into scripted answers and delivers them by timer, as the shared base for
 * providers that imitate plug-ins. A provider asks its script for the next answer to a named
 * operation and hands it to deliver(), which calls back later, twice or not at all depending on
 * the outcome.
 */
#include "engine/plugins/providers/ScriptedAnswers.hpp"

#include <algorithm>

#include "engine/core/Console.hpp"
#include "engine/core/Runtime.hpp"
#include "engine/core/Timers.hpp"

namespace engine::providers {

using nlohmann::json;

// A bare string is short for an object with just that outcome. Fields that are missing or of the
// wrong type keep their value from base.
Answer Answer::fromJson(const json& j, Answer base) {
  if (j.is_string()) {
    base.outcome = j.get<std::string>();
  } else if (j.is_object()) {
    if (auto it = j.find("outcome"); it != j.end() && it->is_string()) base.outcome = *it;
    if (auto it = j.find("delayMs"); it != j.end() && it->is_number()) base.delayMs = *it;
    if (auto it = j.find("lateMs"); it != j.end() && it->is_number()) base.lateMs = *it;
    if (auto it = j.find("data"); it != j.end() && !it->is_null()) base.data = *it;
    if (auto it = j.find("errorMessage"); it != j.end() && it->is_string()) base.errorMessage = *it;
  }
  static const char* known[] = {"success", "error", "cancel", "never", "late", "duplicate"};
  if (std::none_of(std::begin(known), std::end(known),
                   [&](const char* k) { return base.outcome == k; })) {
    // Later code compares outcomes as text, so a misspelt one is turned into an error here; the
    // delays and data read above are kept.
    print("providers: unknown outcome \"" + base.outcome + "\"; answering with an error");
    base.outcome = "error";
  }
  return base;
}

Answer Answer::fromJson(const json& j) {
  return fromJson(j, Answer{});
}

ProviderScript ProviderScript::fromJson(const json& j) {
  return fromJson(j, ProviderScript{});
}

ProviderScript ProviderScript::fromJson(const json& j, ProviderScript base) {
  if (!j.is_object()) return base;
  if (auto it = j.find("absent"); it != j.end() && it->is_boolean()) base.absent = *it;
  if (auto it = j.find("loadFails"); it != j.end() && it->is_boolean()) base.loadFails = *it;
  if (auto it = j.find("answers"); it != j.end() && it->is_object()) {
    // An entry replaces the whole answer base had for that operation; the two are not merged field
    // by field. The queued answers below are added after those already in base.
    for (auto a = it->begin(); a != it->end(); ++a)
      base.answers[a.key()] = Answer::fromJson(*a);
  }
  if (auto it = j.find("queued"); it != j.end() && it->is_object()) {
    for (auto q = it->begin(); q != it->end(); ++q) {
      if (!q->is_array()) continue;
      for (const json& a : *q)
        base.queued[q.key()].push_back(Answer::fromJson(a));
    }
  }
  return base;
}

// Queued answers are used up first, in order. After that the standing answer for the operation
// repeats for each call, and an operation with neither gets a default Answer.
Answer ProviderScript::next(const std::string& operation) {
  if (auto q = queued.find(operation); q != queued.end() && !q->second.empty()) {
    Answer a = q->second.front();
    q->second.pop_front();
    return a;
  }
  if (auto a = answers.find(operation); a != answers.end()) return a->second;
  return Answer{};
}

ScriptedProvider::ScriptedProvider(Runtime& runtime, std::string name)
    : runtime_(runtime), name_(std::move(name)) {
  const json& settings = runtime.options().settings;
  if (settings.is_object() && settings.contains("providers") && settings["providers"].is_object())
    script_ = ProviderScript::fromJson(settings["providers"].value(name_, json()));
}

ScriptedProvider::~ScriptedProvider() {
  // Pending callbacks may point into the provider, so they are cancelled with it.
  for (auto id : timers_)
    runtime_.timers().cancel(TimerHandle{id});
}

std::size_t ScriptedProvider::count(const std::string& call) const {
  return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
}

void ScriptedProvider::deliver(const Answer& answer, std::function<void(const Answer&)> fn) {
  if (!answer.delivers() || !fn) return;
  const double first = answer.outcome == "late" ? answer.lateMs : answer.delayMs;
  const int times = answer.outcome == "duplicate" ? 2 : 1;
  // Both deliveries of a duplicate share one callable, so state it keeps carries over from the
  // first to the second.
  auto shared = std::make_shared<std::function<void(const Answer&)>>(std::move(fn));
  for (int i = 0; i < times; ++i) {
    // The second call of a duplicate comes at least 1 ms after the first: a delayMs of 50 gives 50
    // and 100, and a delayMs of 0 gives 0 and 1.
    auto h =
        runtime_.timers().performWithDelay(first + i * std::max(answer.delayMs, 1.0),
                                           [answer, shared](const auto&) { (*shared)(answer); });
    timers_.push_back(h.id);
  }
}

}  // namespace engine::providers
