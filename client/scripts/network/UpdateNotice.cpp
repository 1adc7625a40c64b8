/*
 * Shows the update dialog and, when it is confirmed, opens the platform's store page; after that a
 * mandatory update exits the app, while an optional one closes the dialog and may bring the link
 * back.
 */
#include "scripts/network/UpdateNotice.hpp"

#include <engine/core/Console.hpp>
#include <string>

#include "libs/others/JsonFields.hpp"
#include "scripts/PlatformPort.hpp"

using nlohmann::json;

void UpdateNotice::show(const json& params, std::function<void()> whenClosedOffline) {
  const bool critical = client::fields::present(params, "criticalUp");
  std::string title, text;
  if (critical) {
    title = "Mandatory Update";
    text = "Please update the game to continue playing.\n Thanks!";
  } else {
    title = "Update Available!";
    text = "There's a new version available for update. \n" + std::string(17, ' ') +
           "Please update the game. ";
  }
  // whenClosedOffline is not called on this path, as no dialog ever closes.
  if (!ports_.dialogs) {
    engine::print("PomeloNetworker: no dialog factory for the update notice");
    return;
  }
  json options = {{"okPopUp", true},     {"text", text},        {"headLinetext", title},
                  {"FontSize_head", 70}, {"FontSize_text", 50}, {"msgg", "update"}};
  ports_.dialogs->createPopUp(
      "popups", options, liveness_.bind([this, critical, whenClosedOffline] {
        if (ports_.system)
          ports_.system->openURL(ports_.isIOS ? ports_.iosStoreUrl : ports_.androidStoreUrl);
        if (critical) {
          if (ports_.system) ports_.system->exitApp();
          return;
        }
        // A missing linkUp_ counts as a link that is down, so whenClosedOffline still runs if one
        // was given.
        if (ports_.dialogs) ports_.dialogs->destroy();
        // The notice dropped the link; without this nothing would bring it back.
        if (!(linkUp_ && linkUp_()) && whenClosedOffline) whenClosedOffline();
      }));
}
