/*
 * Declares the game-over screen and the module that holds the current one. The module's live_ is a
 * strong reference, handed out as the EndGameScreen interface or as the concrete type, and it
 * lasts until it is replaced or clear is called with that same screen. The screen reaches its
 * display objects through Ref handles that are locked at each use, while the text field and the
 * conversation are held by owning pointers. The accessors expose this state for reading without
 * giving up ownership.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/TextField.hpp>

#include "scripts/Module.hpp"
#include "scripts/class/chatBubbles.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/resultsHost.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

// The game-over screen: the final standings as cards, friend requests, the post-game chat, the
// refresh of the player's data and the way back to the main menu (with the interstitial).
class endGameClass : public Module, public EndGameScreen {
 public:
  static constexpr double kDotsMs = 500;
  static constexpr double kAdDecisionMs = 100;
  static constexpr double kAfterAdMs = 100;
  static constexpr std::size_t kLineNameBytes = 7;
  static constexpr const char* kChatPrompt = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
  static constexpr const char* kFriendPrompt =
      "YOU MUST BE LOGGED IN TO SEND FRIEND REQUEST TO OTHERS";
  static constexpr const char* kWaitText = "Returning to main menu. Please wait ";

  // The Refs do not keep the display objects alive, so a Card can outlast what it shows. Lock each
  // one and test it before use.
  struct Card {
    std::string uid;
    engine::display::Ref<engine::display::Group> group, friendRequest;
    engine::display::Ref<engine::display::DisplayObject> sent;
  };

  explicit endGameClass(const std::shared_ptr<engine::display::Group>& parent);

  void create(const std::shared_ptr<GameScreen>& game) override;
  // The same for a game given by what the result screens read of it.
  void createFor(ResultsGame* game);
  void createPlayersProfile();
  void destroy() override;
  bool boolcanSendChat() override { return _canSendChat; }
  void createMessage(const nlohmann::json& body) override;
  void msgScrollViewPosition();

  // The main-menu button's release.
  void gotoMainMenu();

  // The references returned here and below point into the screen, so a caller must not keep them
  // longer than the screen itself.
  const std::vector<Card>& cards() const { return cards_; }
  const std::string& winnerUid() const { return winnerUid_; }
  const std::vector<std::string>& participants() const { return participants_; }
  const nlohmann::json& endGameSceneParams() const { return sceneParams_; }
  // Locks the handle at the moment of the call; the result is null once the group has gone.
  std::shared_ptr<engine::display::Group> group() const { return group_.lock(); }
  std::shared_ptr<engine::input::TextField> messageField() const { return field_; }
  const chat_text::HeldText& messageToSend() const { return held_; }
  // A borrowed pointer: chat_ keeps ownership, and the result is null as long as no conversation
  // has been made.
  chat_bubbles::ChatConversation* conversation() const { return chat_.get(); }
  std::shared_ptr<engine::display::Text> waitText() const { return waitText_.lock(); }
  // The exchange sort of the final scores, highest first.
  static nlohmann::json sortScores(nlohmann::json list);

 private:
  void buildChat(engine::display::Group& g);
  void touchInputBox();
  void onField(const engine::input::TextFieldEvent& e);
  void send();
  void relay(const std::string& msg, bool line);
  void dotsStep();
  void adDecision();
  void toMainMenu();
  engine::TimerHandle after(double ms, std::function<void(endGameClass&)> fn);

  engine::display::Ref<engine::display::Group> group_, inputGroup_, strip_;
  engine::display::Ref<engine::display::Group> mainMenuBtn_;
  engine::display::Ref<engine::display::DisplayObject> blocker_, placeholder_;
  engine::display::Ref<engine::display::Text> waitText_;
  std::shared_ptr<engine::input::TextField> field_;
  std::unique_ptr<chat_bubbles::ChatConversation> chat_;
  chat_text::HeldText held_{" "};
  std::vector<std::string> participants_;
  std::vector<Card> cards_;
  // Starts as an empty array, not null, so it can be looped over as a list before any scores
  // arrive.
  nlohmann::json scores_ = nlohmann::json::array();
  nlohmann::json _friendsAvatar = nlohmann::json::object();
  nlohmann::json sceneParams_ = nlohmann::json::object();
  std::string winnerUid_;
  std::string displayName_, avatarFrame_;
  // True from construction, so boolcanSendChat() reports true until the screen changes it.
  bool _canSendChat = true;
  bool created_ = false;
  int _counter = 0;
  engine::TimerHandle _timerId;
  std::function<void()> spinner_;
  std::vector<engine::TimerHandle> timers_;
  engine::Liveness life_;  // last: callbacks made by the screen end before its members
};

// Module of END_GAME_CLASS: the live screen.
class endGameModule : public ScreenModule, public EndGameModule {
 public:
  static constexpr const char* kPath = "scripts/class/endGameClass";
  endGameModule();
  static endGameModule& get();

  std::shared_ptr<EndGameScreen> getInstacne() override { return live_; }
  // Goes through make, so a screen asked for by way of the interface also becomes the live one.
  std::shared_ptr<EndGameScreen> new_(DisplayGroupRef group) override { return make(group); }
  // An earlier live screen is replaced, not destroyed.
  std::shared_ptr<endGameClass> make(const DisplayGroupRef& group);
  std::shared_ptr<endGameClass> live() const { return live_; }
  // Compares the pointer first, so a replaced screen that ends late cannot drop its successor:
  // after make gives A and then B, clear(A) leaves B live and clear(B) empties the slot.
  void clear(const endGameClass* screen) {
    if (live_.get() == screen) live_.reset();
  }

 private:
  std::shared_ptr<endGameClass> live_;
};

}  // namespace client
