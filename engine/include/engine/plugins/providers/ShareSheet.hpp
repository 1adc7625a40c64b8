#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/plugins/providers/ScriptedAnswers.hpp"

namespace engine::providers {

// Stand-in of the platform's share sheets. Scripted by settings["providers"]["shareSheet"]; the
// operations are "socialPopup" (Android's share popup for a named service) and "activity" (the
// iOS activity sheet). Each reports back once it closes, whatever the player did, unless its
// answer is "never".
class ShareSheet : public ScriptedProvider {
 public:
  using Closed = std::function<void()>;
  struct Item {
    std::string type;  // "string" or "url"
    std::string value;
  };

  explicit ShareSheet(Runtime& runtime);

  void showSocialPopup(const std::string& service, const std::string& message,
                       const std::string& image, const std::vector<std::string>& urls,
                       Closed closed = {});
  void showActivity(const std::vector<Item>& items, Closed closed = {});
};

}  // namespace engine::providers
