/*
 * Records each share request as one text line and calls the closed callback when the scripted
 * answer arrives, whatever its outcome.
 */
#include "engine/plugins/providers/ShareSheet.hpp"

namespace engine::providers {

ShareSheet::ShareSheet(Runtime& runtime) : ScriptedProvider(runtime, "shareSheet") {}

void ShareSheet::showSocialPopup(const std::string& service, const std::string& message,
                                 const std::string& image, const std::vector<std::string>& urls,
                                 Closed closed) {
  // Service s, message hi, image a.png and one url u give "socialPopup:s:hi:image=a.png:u"; an
  // empty image adds nothing.
  std::string call = "socialPopup:" + service + ":" + message;
  if (!image.empty()) call += ":image=" + image;
  for (const auto& u : urls)
    call += ":" + u;
  record(std::move(call));
  deliver(script().next("socialPopup"), [closed](const Answer&) {
    if (closed) closed();
  });
}

void ShareSheet::showActivity(const std::vector<Item>& items, Closed closed) {
  std::string call = "activity";
  for (const auto& i : items)
    call += ":" + i.type + "=" + i.value;
  record(std::move(call));
  // The outcome is not passed on, but an answer that is not delivered leaves the callback
  // uncalled.
  deliver(script().next("activity"), [closed](const Answer&) {
    if (closed) closed();
  });
}

}  // namespace engine::providers
