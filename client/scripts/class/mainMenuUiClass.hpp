#pragma once

#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/scenes/ScenePorts.hpp"

namespace client {

class MenuButton;
class MenuLives;
class MenuFreeTreasure;

// The main menu (screen key MAINMENU_UI_CLASS): the hub over the level map with the counts, the
// lives, the free treasure and the bottom bar that opens one bottom panel at a time.
class mainMenuUiClass : public Module,
                        public MainMenuScreen,
                        public MainMenuUiScreen,
                        public MainMenuPanelHost,
                        public std::enable_shared_from_this<mainMenuUiClass> {
 public:
  static constexpr const char* kPath = "scripts/class/mainMenuUiClass";
  static constexpr const char* kKey = "MAINMENU_UI_CLASS";
  static constexpr double kLockMs = 300;
  static constexpr double kMusicDelayMs = 5000;
  static constexpr double kUserPropertiesDelayMs = 100;
  static constexpr double kGainBubblesDelayMs = 5000;
  static constexpr double kUpdateLevelDelayMs = 500;
  static constexpr double kPlayPulseMs = 1300;
  static constexpr double kLeaderboardHoldMs = 10000;
  // A party start the server never answers gives the controls back after this.
  static constexpr double kStartPartyTimeoutMs = 15000;
  static constexpr const char* kInviteMessage = "Hey join me in the #1 drawing and guessing game! ";
  static constexpr const char* kInviteLinkSetting = "inviteLink";
  static constexpr const char* kDefaultInviteLink = "https://pictorio2.page.link/invite";
  static constexpr const char* kGuestInviteText = "YOU MUST BE LOGGED IN TO INVITE FRIENDS";

  struct CreateParams {
    std::shared_ptr<engine::display::Group> group;
    nlohmann::json oldtrophy;  // null when not coming from a game
    nlohmann::json oldCoins;
    bool fromLoading = false;
  };

  // The live menu, or null.
  static std::shared_ptr<mainMenuUiClass> getInstace();
  static std::shared_ptr<mainMenuUiClass> create(const CreateParams& params);
  // The share sheet (also the friends and party screens' invite).
  static void shareInvite();

  mainMenuUiClass();
  ~mainMenuUiClass() override;

  // ---- MainMenuScreen / MainMenuUiScreen
  void inviteFriends() override { shareInvite(); }
  void remove() override;
  std::optional<engine::TimerHandle> playTimer() override;
  DisplayGroupRef getGroup() override { return _group; }
  void disableEnableButtons(bool enable) override;
  void friendsCount() override;
  void partyCount() override;
  // {fuid} from a chat push; {callBack} from the Friends button.
  void recentChatFun(const nlohmann::json& params) override;
  void recentChatFun(const nlohmann::json& params, const std::function<void()>& callBack);

  // ---- MainMenuPanelHost
  void tofrontForFriend() override;
  double adspaceY() override;
  double adspaceHeight() override;

  // ---- Badges and counts
  void destroyFrndsChatCoount();
  void destroyPartyCount();
  void profileNewCount() override;
  void RemoveProfileNewCount();
  void updateCoinsCount() override;
  // {oldtrophy, newtrophy, oldCoins, newCoins}
  void _showAddedTrophiesAndCoins(const nlohmann::json& counts) override;
  void removingAdd() override;

  // ---- Actions
  void playGame();
  void _showBanner();
  void _createTrophiesAndCoins_Btn();

  // ---- What tests and the panels look at
  const std::shared_ptr<engine::display::Group>& group_forFriendCls() const {
    return group_forFriendCls_;
  }
  std::shared_ptr<engine::display::DisplayObject> adspace() const { return adspace_; }
  std::shared_ptr<engine::display::Group> topBar() const { return topBar_; }
  std::shared_ptr<engine::display::Text> coinText() const { return coinText_; }
  std::shared_ptr<engine::display::Text> trophyText() const { return trophyText_; }
  MenuLives* lives() const { return lives_.get(); }
  MenuFreeTreasure* freeTreasure() const { return treasure_.get(); }
  // A control by its field name (play, partyBtn, shopBtn2, friendsBtn, profile, rewardBtn,
  // inviteBtn, shopMoreBtn, globalLeaderBoard); null when it does not exist.
  MenuButton* control(const std::string& name) const;
  std::shared_ptr<engine::display::Group> badge(const std::string& which) const;
  bool alive() const { return alive_; }
  int maxLives() const { return maxLives_; }

 private:
  void build(const CreateParams& params);
  void buildAdStrip();
  void buildBottomBar();
  // Runs fn after ms unless the menu has gone.
  engine::TimerHandle later(double ms, std::function<void(mainMenuUiClass&)> fn,
                            int iterations = 1);
  void lock();
  void toggleShop();
  void pressParty();
  void pressFriends();
  void pressProfile();
  void pressInvite();
  void pressLeaderboard();
  void pressFreeTreasure();
  void startPlayPulse();

  bool alive_ = false;
  int maxLives_ = 5;
  std::string uid_;
  std::shared_ptr<engine::display::Group> _group;
  std::shared_ptr<engine::display::Group> group_forFriendCls_;
  std::shared_ptr<engine::display::Group> topBar_;
  std::shared_ptr<engine::display::DisplayObject> adspace_;
  std::shared_ptr<engine::display::DisplayObject> tallTop_;
  std::shared_ptr<engine::display::Text> coinText_, trophyText_;
  std::shared_ptr<engine::display::DisplayObject> coinIcon_, trophyIcon_, coinBase_, trophyBase_;
  std::unique_ptr<MenuButton> play_, partyBtn_, shopBtn2_, friendsBtn_, profile_, rewardBtn_,
      inviteBtn_, shopMoreBtn_, globalLeaderBoard_;
  std::unique_ptr<MenuLives> lives_;
  std::unique_ptr<MenuFreeTreasure> treasure_;
  std::shared_ptr<engine::display::Group> friendsBadge_, partyBadge_, profileBadge_;
  std::shared_ptr<engine::display::Text> partyBadgeText_;
  std::shared_ptr<engine::display::Group> bubbles_;
  engine::TimerHandle _playTimer, lockTimer_, bubblesTimer_, updateLevelTimer_, leaderboardTimer_,
      partyTimeoutTimer_;
  BottomPanels panels_;
};

namespace menu_detail {
// The scene and the link each ask for the live menu under the same name and their own type.
struct SceneSide : MainMenuModule {
  std::shared_ptr<MainMenuScreen> getInstace() override { return liveForScene(); }
  virtual std::shared_ptr<MainMenuScreen> liveForScene() = 0;
};
struct NetSide : MainMenuUiModule {
  std::shared_ptr<MainMenuUiScreen> getInstace() override { return liveForNet(); }
  virtual std::shared_ptr<MainMenuUiScreen> liveForNet() = 0;
};
}  // namespace menu_detail

// The registry module: one live menu per run.
class mainMenuUiModule : public ScreenModule,
                         public menu_detail::SceneSide,
                         public menu_detail::NetSide {
 public:
  mainMenuUiModule();
  // options: {oldtrophy, oldCoins, fromLoading}
  std::shared_ptr<MainMenuScreen> create(const SceneGroup& group,
                                         const nlohmann::json& options) override;
  std::shared_ptr<MainMenuScreen> liveForScene() override { return live; }
  std::shared_ptr<MainMenuUiScreen> liveForNet() override { return live; }

  std::shared_ptr<mainMenuUiClass> live;
};

}  // namespace client
