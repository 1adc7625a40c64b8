/*
 * Gives each screen interface a version that runs with nothing behind it: actions have empty
 * bodies, and the four queries answer with a null group, JSON null, false or nullopt. The structs
 * declare no fields, so calls may come in any order and leave no trace. Both bases are inherited
 * publicly, so one object can be passed as its screen interface or as a client::Module. Each
 * method is marked override, so a signature changed in an interface stops the build here instead
 * of leaving a fake that is never called.
 */
#pragma once

// Do-nothing versions of the screen interfaces: a test fake derives from one and overrides only
// what the test looks at. Each is also a client::Module, as live screen instances are.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/network/NetworkPorts.hpp"

struct NullMainMenuUiScreen : MainMenuUiScreen, client::Module {
  // There is no group to attach to; a test whose code puts something under the menu has to supply
  // a real one.
  DisplayGroupRef getGroup() override { return nullptr; }
  void disableEnableButtons(bool) override {}
  void friendsCount() override {}
  void partyCount() override {}
  void recentChatFun(const nlohmann::json&) override {}
};

struct NullBackGroundScreen : BackGroundScreen, client::Module {
  void updateLevel() override {}
};

struct NullFriendsScreen : FriendsScreen, client::Module {
  void transition() override {}
  void friends_list() override {}
  void chatCountFunc() override {}
};

struct NullPrivateChatScreen : PrivateChatScreen, client::Module {
  // JSON null equals no uid string, so a sender compared with it does not match until a fake
  // supplies a partner.
  nlohmann::json friendUid() override { return nullptr; }
  void removeMainGrp() override {}
  void createMessage(const nlohmann::json&, bool) override {}
};

struct NullPartyDealer : PartyDealer, client::Module {
  void SetCurrentPartyDetails() override {}
  void onActorJoin(const nlohmann::json&) override {}
  void onActorLeave(const nlohmann::json&) override {}
  void setChat(const nlohmann::json&) override {}
  void showPartyPopUp(const nlohmann::json&) override {}
};

struct NullPartyUiScreen : PartyUiScreen, client::Module {
  void createMessage(const nlohmann::json&, bool) override {}
};

struct NullProfileScreen : ProfileScreen, client::Module {
  void createProfile(const nlohmann::json&) override {}
  void createAvathars() override {}
};

struct NullLobbyScreen : LobbyScreen, client::Module {
  void create() override {}
  void createPlayers(int, const nlohmann::json&) override {}
  void COUNTDOWN(const nlohmann::json&) override {}
  void PREGAMESTART(const nlohmann::json&) override {}
  void onActorJoin(const nlohmann::json&) override {}
  void onActorLeave(const nlohmann::json&) override {}
  void destroy() override {}
};

struct NullSwapWordScreen : SwapWordScreen, client::Module {
  void timerFunction(const nlohmann::json&) override {}
};

struct NullInterScoreBoardScreen : InterScoreBoardScreen, client::Module {
  void setCountDownText(const nlohmann::json&, const nlohmann::json&,
                        const nlohmann::json&) override {}
  void removeSelf() override {}
  void appreciationPopUP(const nlohmann::json&) override {}
};

struct NullEndGameScreen : EndGameScreen, client::Module {
  // Keeps no reference to the game screen, so creating this one does not prolong the game's life.
  void create(const std::shared_ptr<GameScreen>&) override {}
  void destroy() override {}
  // Chat is refused by default; a test of end-game messages must return true here.
  bool boolcanSendChat() override { return false; }
  void createMessage(const nlohmann::json&) override {}
};

struct NullGameScreen : GameScreen, client::Module {
  void removeWordButtons() override {}
  void createText() override {}
  void playerWhoGoingtoDraw(const nlohmann::json&) override {}
  void playerWhoGoingtoGuess(const nlohmann::json&) override {}
  void GameStateData_setcurrentGuesser(const nlohmann::json&) override {}
  void GameStateData_setcurrentDrawer(const nlohmann::json&) override {}
  void setScore(const nlohmann::json&) override {}
  void clearAfterEveryRound() override {}
  void createInterScoreBoard(const nlohmann::json&) override {}
  void guessed(const nlohmann::json&) override {}
  void timer(const nlohmann::json&) override {}
  void gussedAnimation(const nlohmann::json&) override {}
  void draw(const std::string&) override {}
  void chooseWord(const nlohmann::json&) override {}
  void waitTillSelect(const nlohmann::json&) override {}
  void disableDraw() override {}
  void GameOver() override {}
  void reconnection(const nlohmann::json&) override {}
  // Means no draw list at all, which is different from a list of size 0.
  std::optional<std::size_t> drawTableSize() override { return std::nullopt; }
};
