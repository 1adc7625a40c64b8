#pragma once

// What the data-handler client reaches outside the profile and the link, one small interface
// per neighbour. The app wires the versions in dbDealer.cpp; tests start from the Null* ones.

#include <nlohmann/json.hpp>
#include <string>

namespace client {

// The loading scene, where a rejected key sends the player back.
class DealerScenes {
 public:
  virtual ~DealerScenes() = default;
  virtual bool isLoadingSceneCurrent() = 0;
  // Removes the current scene and goes to the loading scene.
  virtual void openLoadingScene() = 0;
  // The loading scene is current: builds it anew so its start-up flow runs again.
  virtual void restartLoadingScene() = 0;
};

// The screens a start-up load updates, each a no-op when it is not open.
class DealerScreens {
 public:
  virtual ~DealerScreens() = default;
  // The main menu recomputes its Friends badge (friendsCount).
  virtual void mainMenuFriendsCount() = 0;
  // The friends screen redraws its unread counts (chatCountFunc with no list).
  virtual void friendsChatCountFunc() = 0;
  // The party service offers the invitation ({rid, fromUserName}).
  virtual void showPartyPopUp(const nlohmann::json& invite) = 0;
};

// No loading scene: going back to it only says so on the console.
class NullDealerScenes : public DealerScenes {
 public:
  bool isLoadingSceneCurrent() override { return false; }
  void openLoadingScene() override;
  void restartLoadingScene() override;
};

class NullDealerScreens : public DealerScreens {
 public:
  void mainMenuFriendsCount() override {}
  void friendsChatCountFunc() override {}
  void showPartyPopUp(const nlohmann::json&) override {}
};

}  // namespace client
