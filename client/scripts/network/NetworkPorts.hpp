#pragma once

// What the network facade, its push dispatcher and its reload flow call in the rest of the app,
// as small interfaces. The app wires the real modules in; tests hand in recording stand-ins.
// Every port may be missing: the step that needs it is then skipped with a console line.

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/BuildPort.hpp"
#include "scripts/DialogPort.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/network/NetScreenModule.hpp"
#include "scripts/network/PhotonCallbackHelper.hpp"

namespace engine::display {
class Group;
}

// The shared neighbours; a caller includes the header of each it uses.
namespace client {
class DataHandlerPort;
class PlatformPort;
class SoundPort;
class SpinnerPort;
class UnlocksPort;
}  // namespace client

// A display group as the screens take it.
using DisplayGroupRef = std::shared_ptr<engine::display::Group>;

// The client binding: one protocol client bound to the game server.
class NetBinding {
 public:
  using Reply = std::function<void(const nlohmann::json&)>;
  virtual ~NetBinding() = default;
  virtual void connect() = 0;
  virtual void destroy() = 0;
  virtual void clean() = 0;
  virtual bool isConnected() const = 0;
  virtual void request(const std::string& route, const nlohmann::json& msg, Reply cb) = 0;
  virtual void notify(const std::string& route, const nlohmann::json& msg) = 0;
  virtual void joinRandomRoom(nlohmann::json& options, Reply cb) = 0;
  virtual void createRoom(const nlohmann::json& options, Reply cb) = 0;
  virtual void joinRoom(const nlohmann::json& rid, const nlohmann::json& options, Reply cb) = 0;
  virtual void leaveRoom() = 0;
  virtual void setUID(const nlohmann::json& value) = 0;
  virtual nlohmann::json getUID() = 0;
  virtual void setSID(const nlohmann::json& value) = 0;
  virtual void setRID(const nlohmann::json& value) = 0;
  virtual void setTime(const nlohmann::json& value) = 0;
};
// Makes a binding that raises its listener keys through `forwarders`.
using NetBindingFactory = std::function<std::unique_ptr<NetBinding>(NetListenerMap forwarders)>;

class NetScenes {
 public:
  virtual ~NetScenes() = default;
  virtual std::string currentScene() = 0;  // registry key, empty when none
  virtual void gotoScene(const std::string& key) = 0;
  virtual void removeScene(const std::string& key) = 0;
  virtual DisplayGroupRef sceneView(const std::string& key) = 0;  // null when it does not exist
  virtual DisplayGroupRef newFreeGroup() = 0;                     // belongs to no scene
};

// ---- Screens, as the screen registry yields them (module -> instance getter -> instance).
// A screen's registry module also derives from the matching *Module interface below, and its
// instance from the matching *Screen interface; the app's ports cross-cast to them.

class MainMenuUiScreen {
 public:
  virtual ~MainMenuUiScreen() = default;
  virtual DisplayGroupRef getGroup() = 0;
  virtual void disableEnableButtons(bool enable) = 0;
  virtual void friendsCount() = 0;
  virtual void partyCount() = 0;
  virtual void recentChatFun(const nlohmann::json& params) = 0;
  // Called by the dialogs and the title effect; a menu without them ignores the call.
  virtual void updateCoinsCount() {}
  virtual void profileNewCount() {}
  virtual void inviteFriends() {}
  // The treasure chest's calls: the ad-free prize and the coins bubble ({oldCoins, newCoins}).
  virtual void removingAdd() {}
  virtual void _showAddedTrophiesAndCoins(const nlohmann::json& /*counts*/) {}
};
struct MainMenuUiModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"MAINMENU_UI_CLASS"};
  virtual std::shared_ptr<MainMenuUiScreen> getInstace() = 0;
};

class BackGroundScreen {
 public:
  virtual ~BackGroundScreen() = default;
  virtual void updateLevel() = 0;
  // skipBtn.setEnabled of the map's skip button.
  virtual void skipBtn_setEnabled(bool /*enabled*/) {}
  // The promotional rate-us prompt over the map.
  virtual void showRateUs() {}
};
struct BackGroundModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"BACKGROUND_CLASS"};
  virtual std::shared_ptr<BackGroundScreen> getInstace() = 0;
};

class FriendsScreen {
 public:
  virtual ~FriendsScreen() = default;
  virtual void transition() = 0;
  virtual void friends_list() = 0;
  virtual void chatCountFunc() = 0;
};
struct FriendsModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"FRIENDS_CLASS"};
  virtual std::shared_ptr<FriendsScreen> getInstace() = 0;
};

class PrivateChatScreen {
 public:
  virtual ~PrivateChatScreen() = default;
  virtual nlohmann::json friendUid() = 0;
  virtual void removeMainGrp() = 0;
  virtual void createMessage(const nlohmann::json& message, bool withSound) = 0;
  // Called by the dialogs around the chat's text field.
  virtual void showTextFeild() {}
  virtual void setTextFieldVisiblility(bool /*visible*/) {}
};
struct PrivateChatModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"CHAT_CLASS"};
  virtual std::shared_ptr<PrivateChatScreen> getInstace() = 0;
};

// The party object, as the link's pushes and the main menu reach it. The defaults are those of a
// player outside any party.
class PartyDealer {
 public:
  virtual ~PartyDealer() = default;
  virtual void SetCurrentPartyDetails() = 0;
  virtual void onActorJoin(const nlohmann::json& entry) = 0;
  virtual void onActorLeave(const nlohmann::json& uid) = 0;
  virtual void setChat(const nlohmann::json& body) = 0;
  virtual void showPartyPopUp(const nlohmann::json& body) = 0;
  // From the friends screen's party invite; a party without it ignores the call.
  virtual void sendPartyInvite(const nlohmann::json& /*params*/) {}
  // The main menu's Play and badges.
  virtual bool isInParty() const { return false; }
  // The other members (the player not counted).
  virtual int getNumberOfUsers() const { return 0; }
  // Every member's user id, the player's own included.
  virtual std::vector<std::string> getCurrentPartyUserIDs() const { return {}; }
  virtual void leaveParty(std::function<void(const nlohmann::json&)> /*callBack*/ = nullptr) {}
  // The server answers with pushes; done(false) only when it answers with an explicit error.
  virtual void startPartyGame(std::function<void(bool started)> /*done*/ = nullptr) {}
  virtual void migrateToNormal(std::function<void(bool started)> /*done*/ = nullptr) {}
};
struct PartyDealerModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"PARTY_DEALER_CLASS"};
  virtual std::shared_ptr<PartyDealer> getInstance() = 0;
  // A fresh party object (outside any party) replacing the live one.
  virtual std::shared_ptr<PartyDealer> new_() = 0;
};

class PartyUiScreen {
 public:
  virtual ~PartyUiScreen() = default;
  virtual void createMessage(const nlohmann::json& body, bool withSound) = 0;
};
struct PartyUiModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"PARTY_UI_CLASS"};
  virtual std::shared_ptr<PartyUiScreen> getInstace() = 0;
};

class ProfileScreen {
 public:
  virtual ~ProfileScreen() = default;
  virtual void createProfile(const nlohmann::json& options) = 0;
  virtual void createAvathars() = 0;
};
struct ProfileModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"PROFILE_CLASS"};
  virtual std::shared_ptr<ProfileScreen> getInstace() = 0;
};

class LobbyScreen {
 public:
  virtual ~LobbyScreen() = default;
  virtual void create() = 0;
  virtual void createPlayers(int lastIndex, const nlohmann::json& rows) = 0;
  virtual void COUNTDOWN(const nlohmann::json& body) = 0;
  virtual void PREGAMESTART(const nlohmann::json& body) = 0;
  virtual void onActorJoin(const nlohmann::json& entry) = 0;
  virtual void onActorLeave(const nlohmann::json& entry) = 0;
  virtual void destroy() = 0;
};
struct LobbyModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"LOBBY_CLASS"};
  virtual std::shared_ptr<LobbyScreen> getinstance() = 0;
  // The open waiting room, or a new one in `group`.
  virtual std::shared_ptr<LobbyScreen> new_(DisplayGroupRef group) = 0;
};

class SwapWordScreen {
 public:
  virtual ~SwapWordScreen() = default;
  virtual void timerFunction(const nlohmann::json& seconds) = 0;
  // Shows the word choice again (from the score popup).
  virtual void ShowSwapWordClass() {}
};
struct SwapWordModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"SWAP_WORD_CLASS"};
  virtual std::shared_ptr<SwapWordScreen> getInstance() = 0;
};

class InterScoreBoardScreen {
 public:
  virtual ~InterScoreBoardScreen() = default;
  // Absent arguments are null.
  virtual void setCountDownText(const nlohmann::json& seconds, const nlohmann::json& dispTime,
                                const nlohmann::json& drawerUid) = 0;
  virtual void removeSelf() = 0;
  virtual void appreciationPopUP(const nlohmann::json& params) = 0;
};
struct InterScoreBoardModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"INTER_SCORE_BOARD"};
  virtual std::shared_ptr<InterScoreBoardScreen> getInstance() = 0;
};

class GameScreen;

class EndGameScreen {
 public:
  virtual ~EndGameScreen() = default;
  virtual void create(const std::shared_ptr<GameScreen>& game) = 0;
  virtual void destroy() = 0;
  virtual bool boolcanSendChat() = 0;
  virtual void createMessage(const nlohmann::json& body) = 0;
};
struct EndGameModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"END_GAME_CLASS"};
  virtual std::shared_ptr<EndGameScreen> getInstacne() = 0;
  virtual std::shared_ptr<EndGameScreen> new_(DisplayGroupRef group) = 0;
};

class GameScreen {
 public:
  virtual ~GameScreen() = default;
  virtual void removeWordButtons() = 0;
  virtual void createText() = 0;
  virtual void playerWhoGoingtoDraw(const nlohmann::json& body) = 0;
  virtual void playerWhoGoingtoGuess(const nlohmann::json& body) = 0;
  virtual void GameStateData_setcurrentGuesser(const nlohmann::json& uid) = 0;  // null: none
  virtual void GameStateData_setcurrentDrawer(const nlohmann::json& uid) = 0;
  virtual void setScore(const nlohmann::json& score) = 0;
  virtual void clearAfterEveryRound() = 0;
  virtual void createInterScoreBoard(const nlohmann::json& params) = 0;
  virtual void guessed(const nlohmann::json& record) = 0;
  virtual void timer(const nlohmann::json& body) = 0;
  virtual void gussedAnimation(const nlohmann::json& body) = 0;
  virtual void draw(const std::string& packed) = 0;
  virtual void chooseWord(const nlohmann::json& body) = 0;
  virtual void waitTillSelect(const nlohmann::json& body) = 0;
  virtual void disableDraw() = 0;  // of its drawing canvas
  virtual void GameOver() = 0;
  virtual void reconnection(const nlohmann::json& reply) = 0;
  // Length of the turn's draw list; nothing when the game holds none.
  virtual std::optional<std::size_t> drawTableSize() = 0;
};
struct GameModule : NetScreenModule {
  static constexpr client::ScreenKey kKey{"GAME_CLASS"};
  virtual std::shared_ptr<GameScreen> getInstance() = 0;
  // params: {isInParty, users, gameTime}
  virtual std::shared_ptr<GameScreen> new_(DisplayGroupRef group, const nlohmann::json& params) = 0;
};

// The module interface of each screen interface and its live-instance getter (the getters keep
// the names the screens give them), so a live screen can be found by its type alone.
template <>
struct ScreenOf<MainMenuUiScreen> {
  using Module = MainMenuUiModule;
  static std::shared_ptr<MainMenuUiScreen> live(Module& m) { return m.getInstace(); }
};
template <>
struct ScreenOf<BackGroundScreen> {
  using Module = BackGroundModule;
  static std::shared_ptr<BackGroundScreen> live(Module& m) { return m.getInstace(); }
};
template <>
struct ScreenOf<FriendsScreen> {
  using Module = FriendsModule;
  static std::shared_ptr<FriendsScreen> live(Module& m) { return m.getInstace(); }
};
template <>
struct ScreenOf<PrivateChatScreen> {
  using Module = PrivateChatModule;
  static std::shared_ptr<PrivateChatScreen> live(Module& m) { return m.getInstace(); }
};
template <>
struct ScreenOf<PartyDealer> {
  using Module = PartyDealerModule;
  static std::shared_ptr<PartyDealer> live(Module& m) { return m.getInstance(); }
};
template <>
struct ScreenOf<PartyUiScreen> {
  using Module = PartyUiModule;
  static std::shared_ptr<PartyUiScreen> live(Module& m) { return m.getInstace(); }
};
template <>
struct ScreenOf<ProfileScreen> {
  using Module = ProfileModule;
  static std::shared_ptr<ProfileScreen> live(Module& m) { return m.getInstace(); }
};
template <>
struct ScreenOf<LobbyScreen> {
  using Module = LobbyModule;
  static std::shared_ptr<LobbyScreen> live(Module& m) { return m.getinstance(); }
};
template <>
struct ScreenOf<SwapWordScreen> {
  using Module = SwapWordModule;
  static std::shared_ptr<SwapWordScreen> live(Module& m) { return m.getInstance(); }
};
template <>
struct ScreenOf<InterScoreBoardScreen> {
  using Module = InterScoreBoardModule;
  static std::shared_ptr<InterScoreBoardScreen> live(Module& m) { return m.getInstance(); }
};
template <>
struct ScreenOf<EndGameScreen> {
  using Module = EndGameModule;
  static std::shared_ptr<EndGameScreen> live(Module& m) { return m.getInstacne(); }
};
template <>
struct ScreenOf<GameScreen> {
  using Module = GameModule;
  static std::shared_ptr<GameScreen> live(Module& m) { return m.getInstance(); }
};

class ReconnectionClass;

// The screen registry.
class NetScreenRegistry {
 public:
  virtual ~NetScreenRegistry() = default;
  // The module under a key, or null.
  virtual std::shared_ptr<NetScreenModule> screenModule(const std::string& key) = 0;
};

// The reconnection loop service, looked up at use.
class NetReconnection {
 public:
  virtual ~NetReconnection() = default;
  virtual ReconnectionClass* loop() = 0;  // null when there is none
};

class NullNetScreenRegistry : public NetScreenRegistry {
 public:
  std::shared_ptr<NetScreenModule> screenModule(const std::string&) override { return nullptr; }
};

class NullNetReconnection : public NetReconnection {
 public:
  ReconnectionClass* loop() override { return nullptr; }
};

// Everything the facade reaches outside the link.
struct NetworkPorts {
  NetBindingFactory makeBinding;
  std::shared_ptr<client::ProfilePort> profile;
  std::shared_ptr<client::DialogPort> dialogs;
  std::shared_ptr<client::SpinnerPort> spinner;
  std::shared_ptr<NetScenes> scenes;
  std::shared_ptr<client::PlatformPort> system;
  std::shared_ptr<client::SoundPort> sound;
  std::shared_ptr<client::DataHandlerPort> data;
  std::shared_ptr<client::UnlocksPort> unlocks;
  // Never null: each starts as its do-nothing version.
  std::shared_ptr<NetScreenRegistry> screenRegistry = std::make_shared<NullNetScreenRegistry>();
  std::shared_ptr<NetReconnection> reconnection = std::make_shared<NullNetReconnection>();
  std::shared_ptr<client::BuildPort> build = std::make_shared<client::NullBuildPort>();
  std::string androidStoreUrl;
  std::string iosStoreUrl;
  bool isIOS = false;
};
