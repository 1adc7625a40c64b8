#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::providers {

// How one operation of a provider stand-in answers.
struct Answer {
  // "success": `data` after `delayMs`; "error": a failure with `errorMessage`; "cancel": the
  // player backed out; "never": no answer at all; "late": a success after `lateMs`;
  // "duplicate": the same success twice, `delayMs` apart.
  std::string outcome = "success";
  double delayMs = 0;
  double lateMs = 600000;
  nlohmann::json data = nlohmann::json::object();
  std::string errorMessage;

  bool delivers() const { return outcome != "never"; }
  bool ok() const { return outcome == "success" || outcome == "late" || outcome == "duplicate"; }
  static Answer fromJson(const nlohmann::json& j, Answer base);
  static Answer fromJson(const nlohmann::json& j);
};

// What a stand-in was told to do, from settings["providers"][name] or a test.
//   {"absent": bool, "loadFails": bool,
//    "answers": {"<operation>": Answer, ...},          answers every call of the operation
//    "queued":  {"<operation>": [Answer, ...], ...}}   one-shot answers used first, in order
struct ProviderScript {
  bool absent = false;     // no plug-in on this build
  bool loadFails = false;  // the plug-in is there but does not load
  std::map<std::string, Answer> answers;
  std::map<std::string, std::deque<Answer>> queued;

  static ProviderScript fromJson(const nlohmann::json& j, ProviderScript base);
  static ProviderScript fromJson(const nlohmann::json& j);
  // The answer for the next call of `operation` (a queued one first, else the standing one,
  // else a plain success with no data).
  Answer next(const std::string& operation);
};

// Shared plumbing of the provider stand-ins: the script, the record of calls, and delivery of an
// answer on the loop through timers that die with the stand-in.
class ScriptedProvider {
 public:
  // Reads settings["providers"][name] of the runtime when it is an object.
  ScriptedProvider(Runtime& runtime, std::string name);
  virtual ~ScriptedProvider();
  ScriptedProvider(const ScriptedProvider&) = delete;
  ScriptedProvider& operator=(const ScriptedProvider&) = delete;

  ProviderScript& script() { return script_; }
  const std::string& name() const { return name_; }
  // Every operation asked of the stand-in, in order ("login", "request:me", ...). Secrets are
  // never part of an entry.
  const std::vector<std::string>& calls() const { return calls_; }
  std::size_t count(const std::string& call) const;

 protected:
  void record(std::string call) { calls_.push_back(std::move(call)); }
  // Runs `deliver(answer)` as the answer says: once after its delay (or `lateMs`), twice for a
  // duplicate, never for "never". Zero delays still wait for the next timer stage.
  void deliver(const Answer& answer, std::function<void(const Answer&)> deliver);
  Runtime& runtime() { return runtime_; }

 private:
  Runtime& runtime_;
  std::string name_;
  ProviderScript script_;
  std::vector<std::string> calls_;
  std::vector<std::uint64_t> timers_;
};

}  // namespace engine::providers
