#pragma once

#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

class progress_bar;

// The display objects of one drawn row of the waiting room: a player's row, or a waiting row
// (`waiting`, with only its frame, picture and text).
struct lobbyRowDetails {
  bool waiting = false;
  std::weak_ptr<engine::display::Group> row;
  std::weak_ptr<engine::display::DisplayObject> frame;
  std::weak_ptr<engine::display::DisplayObject> avatarFrame;
  std::weak_ptr<engine::display::DisplayObject> avatar;  // the avatar image or the picture's group
  std::weak_ptr<engine::display::DisplayObject> trophyIcon;
  std::weak_ptr<engine::display::Text> trophyCount;
  std::weak_ptr<engine::display::Text> title;
  std::weak_ptr<engine::display::Text> name;
  std::weak_ptr<engine::display::Group> friendRequest;
  std::weak_ptr<engine::display::DisplayObject> requestSent;
  std::weak_ptr<engine::display::DisplayObject> picture;  // waiting rows
  std::weak_ptr<engine::display::Text> text;              // waiting rows
};

// The waiting room: a panel over the main menu with one row per player, waiting rows for the
// free places, the lives as hearts, the status line that becomes the countdown, and a close
// button.
class lobbyClass : public Module,
                   public LobbyScreen,
                   public std::enable_shared_from_this<lobbyClass> {
 public:
  static constexpr int kMaxPlayers = 7;
  static constexpr int kShownPlaces = 6;
  static constexpr double kHeartsTimerMs = 5000;
  static constexpr const char* kWaiting = "Waiting for more players";
  static constexpr const char* kWaitingRow = "Waiting for players to join......";
  static constexpr const char* kLeaveQuestion =
      "Are you sure you want to leave the game and return to main menu?";

  explicit lobbyClass(const DisplayGroupRef& group);
  ~lobbyClass() override;

  void create() override;
  void createPlayers(int lastIndex, const nlohmann::json& rows) override;
  void COUNTDOWN(const nlohmann::json& body) override;
  void PREGAMESTART(const nlohmann::json& body) override;
  void onActorJoin(const nlohmann::json& entry) override;
  void onActorLeave(const nlohmann::json& entry) override;
  void destroy() override;

  bool checkIsFriend(const nlohmann::json& uid) const;
  std::shared_ptr<engine::display::Group> checkAndCreateFriendsGroup();

  // For tests and the screens above.
  std::shared_ptr<engine::display::Group> group() const { return _lobbyGroup.lock(); }
  std::shared_ptr<engine::display::Group> rows() const { return _FriendsGroup.lock(); }
  std::shared_ptr<engine::display::Text> waitingText() const { return _waitingText.lock(); }
  std::shared_ptr<engine::display::DisplayObject> closeButton() const { return _closeBtn.lock(); }
  const nlohmann::json& players() const { return _mainDataFromRemote; }
  std::optional<int> lastPosition() const { return _mainDataFromRemoteLength; }
  const std::vector<std::shared_ptr<progress_bar>>& hearts() const { return hearts_; }
  bool heartsTimerRunning() const;
  // The rows drawn last, by position: players from 0, then the waiting rows.
  const std::vector<lobbyRowDetails>& rowDetails() const { return numOfPlayersDetails; }
  // The friend-request buttons drawn last, by row position (null where none is left).
  std::vector<std::shared_ptr<engine::display::Group>> friendButtons() const;

 private:
  void drawFrame();
  void drawHearts();
  void heartStep(const nlohmann::json& prev, const nlohmann::json& percent,
                 const nlohmann::json& time);
  lobbyRowDetails drawPlayerRow(engine::display::Group& rows, int position,
                                const nlohmann::json& record, double y);
  lobbyRowDetails drawWaitingRow(engine::display::Group& rows, double y);
  void sendFriendRequest(int position, const std::string& uid);
  void leaveByButton();
  void closeBottomPanels();

  std::weak_ptr<engine::display::Group> _lobbyGroup;
  std::weak_ptr<engine::display::Group> _FriendsGroup;
  std::weak_ptr<engine::display::Text> _waitingText;
  std::weak_ptr<engine::display::DisplayObject> _closeBtn;
  nlohmann::json _mainDataFromRemote = nlohmann::json::array();
  std::optional<int> _mainDataFromRemoteLength;
  engine::TimerHandle timerId;
  std::vector<std::shared_ptr<progress_bar>> hearts_;
  std::vector<lobbyRowDetails> numOfPlayersDetails;
  int lifeAtDraw_ = 0;
  bool heartRunning_ = false;
  bool frameDrawn_ = false;
};

// The module (screen key LOBBY_CLASS): at most one room is open.
class lobbyModule : public ScreenModule, public LobbyModule {
 public:
  static constexpr const char* kPath = "scripts/class/lobbyClass";
  lobbyModule();
  static lobbyModule* get();  // of the live run, null when it cannot load

  std::shared_ptr<LobbyScreen> getinstance() override { return live_; }
  std::shared_ptr<LobbyScreen> new_(DisplayGroupRef group) override;
  std::shared_ptr<lobbyClass> live() const { return live_; }
  void forget(const lobbyClass* room);

 private:
  std::shared_ptr<lobbyClass> live_;
};

}  // namespace client
