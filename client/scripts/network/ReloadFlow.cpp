/*
 * Takes the player from a lost link back to the game or the menu. reload() shows the dialog, drops
 * the link and starts the reconnection loop; once the entry is answered, reloadSucceeded() sends
 * the reconnect request, and onReconnectReply() picks the screen from the server's answer.
 * rejoinKeepingListeners() uses the same loop but puts the earlier listener sets back instead of
 * asking about the game. Callbacks carry the value generation_ had at the start, so endPending()
 * voids them by raising it.
 */
#include "scripts/network/ReloadFlow.hpp"

#include <engine/core/Console.hpp>

#include "scripts/DataHandlerPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/network/LinkScreens.hpp"
#include "scripts/network/LinkTimers.hpp"
#include "scripts/network/ListenerKeys.hpp"
#include "scripts/network/ReconnectionClass.hpp"

using nlohmann::json;

ReconnectionClass* ReloadFlow::loop() {
  return ports_.reconnection->loop();
}

void ReloadFlow::endPending() {
  ++generation_;
  link_timers::cancel(replyTimer_);
  replyTimer_ = {};
}

void ReloadFlow::reload() {
  if (ports_.profile && ports_.profile->getFaceNGmailIsLive()) return;
  if (ports_.dialogs) {
    if (ports_.dialogs->getInstace()) ports_.dialogs->destroy();
    ports_.dialogs->createPopUp("popups",
                                json{{"okPopUp", true},
                                     {"isDisconnected", true},
                                     {"text", "Oops! Connection Lost."},
                                     {"msgg", "Disconnected"}},
                                [] {});
  }
  link_.justDisconnect();

  ReconnectionClass* l = loop();
  if (!l) {
    engine::print("PomeloNetworker: no reconnection loop; the link stays down");
    return;
  }
  // Read after justDisconnect(): if that drop leads to endPending(), a number read earlier would
  // already be void.
  const std::uint64_t generation = generation_;
  l->connect(liveness_.bind([this, generation] { reloadSucceeded(generation); }),
             liveness_.bind([this](const std::string&) {
               if (!ports_.dialogs) return;
               ports_.dialogs->changeText(
                   link_.isConnected() ? "Checking internet connection"
                                       : "No internet connection. Trying to connect. Please wait");
             }));
}

void ReloadFlow::rejoinKeepingListeners() {
  // Both sets are copied before the drop, because the loop's connect installs default listeners in
  // their place.
  const NetListenerSet waiting = link_.currentListeners();
  const NetListenerSet before = link_.savedListeners();
  link_.justDisconnect();
  ReconnectionClass* l = loop();
  if (!l) {
    engine::print("PomeloNetworker: no reconnection loop; the link stays down");
    link_.restoreListeners(waiting, before);
    return;
  }
  const std::uint64_t generation = generation_;
  l->connect(liveness_.bind([this, waiting, before, generation] {
    if (generation != generation_) return;
    // A successful entry does not end the loop, so it is stopped here before the listeners go
    // back; the raised event then tells them of the join.
    if (ReconnectionClass* running = loop()) running->stop();
    link_.restoreListeners(waiting, before);
    link_.raise(ListenerKeys::ON_JOIN_LOBBY, json::object());
  }),
             nullptr);
}

// May run more than once per reload: after an unanswered request, retry() makes the loop connect
// again with the same generation.
void ReloadFlow::reloadSucceeded(std::uint64_t generation) {
  if (generation != generation_) return;
  if (ports_.dialogs) ports_.dialogs->changeText("Reconnecting...");

  json body = {{"VCode", ports_.build->versionCode()}};
  // With no live game drawCount is left out; with a game that has no table size it is 0.
  if (auto game = liveScreen<GameScreen>(ports_))
    body["drawCount"] = game->drawTableSize().value_or(0);
  // Past the drop rule: it would hold the request back only if the entry were unanswered.
  link_.requestPastDropRule("connector.entryHandler.reconnect", body,
                            liveness_.bind([this, generation](const json& reply) {
                              onReconnectReply(reply, generation);
                            }));

  // A silent server must not keep the dialog up for ever: drop and try again.
  link_timers::cancel(replyTimer_);
  replyTimer_ = link_timers::after(liveness_, kReconnectReplyTimeoutMs, [this, generation] {
    replyTimer_ = {};
    if (generation != generation_) return;
    engine::print("PomeloNetworker: no answer to the reconnect request; reconnecting again");
    // justDisconnect() would end the loop here and leave retry() with nothing to run.
    link_.dropLink();
    if (ReconnectionClass* l = loop()) l->retry();
  });
}

void ReloadFlow::finishGoToMenu() {
  if (ports_.dialogs) ports_.dialogs->destroy();
  if (ports_.scenes) {
    ports_.scenes->removeScene("LOADING_SCENE");
    ports_.scenes->removeScene("GAME_SCENE");
    ports_.scenes->gotoScene("MAINMENU_SCENE");
  }
}

void ReloadFlow::onReconnectReply(const json& reply, std::uint64_t generation) {
  if (generation != generation_) return;
  link_timers::cancel(replyTimer_);
  replyTimer_ = {};
  // The loop's work is done once the server has answered.
  if (ReconnectionClass* l = loop()) l->stop();

  auto& dialogs = ports_.dialogs;
  if (dialogs) dialogs->changeText("Just few more seconds");

  // Any "go" value except the boolean false means the game is gone; a reply without "go" keeps it.
  const bool gameGone = reply.is_object() && reply.contains("go") && reply["go"] != false;
  // The screen change waits for the fetched details; with no data client it goes ahead at once.
  auto fetchDetails = [this](std::function<void()> then) {
    if (ports_.data) {
      ports_.data->fetchDetails(liveness_.bind([then](const json&) { then(); }));
    } else {
      engine::print("PomeloNetworker: no data client to fetch the details");
      then();
    }
  };

  if (gameGone) {
    const std::string scene = ports_.scenes ? ports_.scenes->currentScene() : std::string();
    if (scene != "MAINMENU_SCENE") {
      fetchDetails([this] { finishGoToMenu(); });
    } else {
      if (dialogs) dialogs->destroy();
      if (auto game = liveScreen<GameScreen>(ports_)) game->GameOver();
      if (auto board = liveScreen<InterScoreBoardScreen>(ports_)) board->removeSelf();
      if (auto end = liveScreen<EndGameScreen>(ports_)) end->destroy();
      // An open lobby is closed and the menu scene entered anew; with none, the menu on show just
      // gets its buttons back.
      if (auto lobby = liveScreen<LobbyScreen>(ports_)) {
        lobby->destroy();
        fetchDetails([this] { finishGoToMenu(); });
      } else {
        fetchDetails([this] {
          if (auto menu = liveScreen<MainMenuUiScreen>(ports_)) menu->disableEnableButtons(true);
        });
      }
    }
  } else {
    if (auto game = liveScreen<GameScreen>(ports_)) game->reconnection(reply);
    if (dialogs) dialogs->destroy();
  }

  if (dialogs) dialogs->changeText("Connected");
  // The loop connected with the default listeners, so the push dispatcher must be put back for
  // server pushes to reach the screens again.
  link_.installPushDispatcher();
  if (ports_.spinner) ports_.spinner->removeAllInstance();
}
