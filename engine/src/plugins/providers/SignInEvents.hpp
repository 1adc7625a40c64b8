#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/plugins/providers/ScriptedAnswers.hpp"

namespace engine::providers::detail {

// The event a sign-in plug-in hands its listener for one answer: the scripted data's fields
// (minus the script's own control fields), then the error flag and, for a failure, its message.
inline nlohmann::json eventOf(const Answer& answer, std::initializer_list<const char*> control) {
  nlohmann::json event = answer.data.is_object() ? answer.data : nlohmann::json::object();
  for (const char* key : control)
    event.erase(key);
  event["isError"] = !answer.ok();
  if (answer.outcome == "cancel") {
    event["isCancelled"] = true;
    event["errorMessage"] = answer.errorMessage.empty() ? "SIGN_IN_CANCELLED" : answer.errorMessage;
  } else if (!answer.ok()) {
    event["errorMessage"] = answer.errorMessage.empty() ? "ERROR" : answer.errorMessage;
  }
  return event;
}

inline nlohmann::json failureEvent(const std::string& message) {
  return {{"isError", true}, {"errorMessage", message}};
}

// A one-time secret the stand-in game server can tell accounts apart by: "<account>:<nonce>",
// or the scripted value as given.
inline std::string secretOf(const Answer& answer, const char* scriptedKey, unsigned& nonce) {
  const nlohmann::json& data = answer.data;
  if (data.is_object()) {
    if (auto it = data.find(scriptedKey); it != data.end() && it->is_string())
      return it->get<std::string>();
  }
  std::string account = "g-1001";
  if (data.is_object()) {
    if (auto it = data.find("account"); it != data.end() && it->is_string())
      account = it->get<std::string>();
  }
  return account + ":" + std::to_string(++nonce);
}

}  // namespace engine::providers::detail
