// Reload after a lost link or a resume: the connection-lost dialog, the reconnection loop and the
// server's answer on whether the game goes on.

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/ReconnectionClass.hpp"

using nlohmann::json;

namespace {

// Gives null both when no screen lookup is wired and when the screen under that key is of another
// type, so callers need just one test before using it.
template <class Module>
std::shared_ptr<Module> moduleOf(NetworkPorts& ports, const char* key) {
  if (!ports.screenModule) return nullptr;
  return std::dynamic_pointer_cast<Module>(ports.screenModule(key));
}

}  // namespace

void PomeloNetworker::reload() {
  // While this flag is set nothing below runs: no dialog, no disconnect and no reconnection
  // attempt.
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
  justDisconnect();

  ReconnectionClass* loop = ports_.reconnection ? ports_.reconnection() : nullptr;
  if (!loop) {
    engine::print("PomeloNetworker: no reconnection loop; the link stays down");
    return;
  }
  // The success callback carries the counter as it stands after the disconnect. If it has moved by
  // the time the link is back, reloadSucceeded() ignores the call.
  const std::uint64_t generation = reloadGeneration_;
  loop->connect([this, generation] { reloadSucceeded(generation); },
                [this](const std::string&) {
                  if (!ports_.dialogs) return;
                  ports_.dialogs->changeText(
                      isConnected() ? "Checking internet connection"
                                    : "No internet connection. Trying to connect. Please wait");
                });
}

// Reconnects without a dialog and without the reconnect request that reload() leads to. The
// listener sets go back as they were, whether or not there is a loop, and a successful link is
// announced to them as an ON_JOIN_LOBBY event with an empty body.
void PomeloNetworker::rejoinKeepingListeners() {
  // Copied by value before the disconnect, so the same sets can be put back whatever it does to
  // the table.
  const NetListenerSet waiting = table_.getListeners();
  const NetListenerSet before = previous_;
  justDisconnect();
  ReconnectionClass* loop = ports_.reconnection ? ports_.reconnection() : nullptr;
  if (!loop) {
    engine::print("PomeloNetworker: no reconnection loop; the link stays down");
    table_.setListeners(waiting);
    previous_ = before;
    return;
  }
  const std::uint64_t generation = reloadGeneration_;
  loop->connect(
      [this, waiting, before, generation] {
        if (generation != reloadGeneration_) return;
        // No server answer is awaited on this path, so the loop stops here. After reload() it
        // keeps going until onReconnectReply(), because a silent server needs another try.
        if (ReconnectionClass* l = ports_.reconnection ? ports_.reconnection() : nullptr) l->stop();
        table_.setListeners(waiting);
        previous_ = before;
        table_.call(ON_JOIN_LOBBY, json::object());
      },
      nullptr);
}

// The link is up again, but only the server knows whether the game still runs, so this asks and
// leaves the outcome to onReconnectReply().
void PomeloNetworker::reloadSucceeded(std::uint64_t generation) {
  if (generation != reloadGeneration_) return;
  if (ports_.dialogs) ports_.dialogs->changeText("Reconnecting...");

  json body = {{"VCode", ports_.versionCode()}};
  if (auto games = moduleOf<GameModule>(ports_, "GAME_CLASS")) {
    // Without a game the field is left out; a game that reports no table size sends 0.
    if (auto game = games->getInstance()) body["drawCount"] = game->drawTableSize().value_or(0);
  }
  // Straight to the binding: the drop rule would hold it back only if the entry were unanswered.
  binding_->request("connector.entryHandler.reconnect", body,
                    [this, generation](const json& reply) { onReconnectReply(reply, generation); });

  // A silent server must not keep the dialog up for ever: drop and try again.
  cancel(reconnectReplyTimer_);
  // The reply cancels this timer. If it fires first, the link is dropped before the retry so that
  // the loop starts from a closed one.
  reconnectReplyTimer_ = after(kReconnectReplyTimeoutMs, [this, generation] {
    reconnectReplyTimer_ = {};
    if (generation != reloadGeneration_) return;
    engine::print("PomeloNetworker: no answer to the reconnect request; reconnecting again");
    dropLink();
    if (ReconnectionClass* loop = ports_.reconnection ? ports_.reconnection() : nullptr)
      loop->retry();
  });
}

void PomeloNetworker::finishGoToMenu(std::uint64_t generation) {
  if (ports_.dialogs) ports_.dialogs->destroy();
  if (ports_.scenes) {
    ports_.scenes->removeScene("LOADING_SCENE");
    ports_.scenes->removeScene("GAME_SCENE");
    ports_.scenes->gotoScene("MAINMENU_SCENE");
  }
}

// Cancels the timeout first, so a late timer cannot drop a link the server has just answered on.
void PomeloNetworker::onReconnectReply(const json& reply, std::uint64_t generation) {
  if (generation != reloadGeneration_) return;
  cancel(reconnectReplyTimer_);
  reconnectReplyTimer_ = {};
  // The loop's work is done once the server has answered.
  if (ReconnectionClass* loop = ports_.reconnection ? ports_.reconnection() : nullptr) loop->stop();

  auto& dialogs = ports_.dialogs;
  if (dialogs) dialogs->changeText("Just few more seconds");

  // Only a literal false, or no `go` at all, keeps the game. {"go": true} ends it, and so do
  // {"go": 0} and {"go": null}, since neither equals JSON false.
  const bool gameGone = reply.is_object() && reply.contains("go") && reply["go"] != false;
  // Runs the continuation even without a data client, so the player is not left waiting behind the
  // dialog.
  auto fetchDetails = [this](std::function<void()> then) {
    if (ports_.data) {
      ports_.data->fetchDetails([then](const json&) { then(); });
    } else {
      engine::print("PomeloNetworker: no data client to fetch the details");
      then();
    }
  };

  if (gameGone) {
    const std::string scene = ports_.scenes ? ports_.scenes->currentScene() : std::string();
    if (scene != "MAINMENU_SCENE") {
      fetchDetails([this, generation] { finishGoToMenu(generation); });
    } else {
      if (dialogs) dialogs->destroy();
      if (auto m = moduleOf<GameModule>(ports_, "GAME_CLASS")) {
        if (auto game = m->getInstance()) game->GameOver();
      }
      if (auto m = moduleOf<InterScoreBoardModule>(ports_, "INTER_SCORE_BOARD")) {
        if (auto board = m->getInstance()) board->removeSelf();
      }
      if (auto m = moduleOf<EndGameModule>(ports_, "END_GAME_CLASS")) {
        if (auto end = m->getInstacne()) end->destroy();
      }
      std::shared_ptr<LobbyScreen> lobby;
      if (auto m = moduleOf<LobbyModule>(ports_, "LOBBY_CLASS")) lobby = m->getinstance();
      // A lobby over the menu is torn down and the menu opened afresh; with no lobby the menu is
      // already in place and just gets its buttons back.
      if (lobby) {
        lobby->destroy();
        fetchDetails([this, generation] { finishGoToMenu(generation); });
      } else {
        fetchDetails([this] {
          if (auto m = moduleOf<MainMenuUiModule>(ports_, "MAINMENU_UI_CLASS")) {
            if (auto menu = m->getInstace()) menu->disableEnableButtons(true);
          }
        });
      }
    }
  } else {
    if (auto m = moduleOf<GameModule>(ports_, "GAME_CLASS")) {
      if (auto game = m->getInstance()) game->reconnection(reply);
    }
    if (dialogs) dialogs->destroy();
  }

  // When the details are still being fetched the dialog is still up, and shows this until
  // finishGoToMenu() closes it.
  if (dialogs) dialogs->changeText("Connected");
  setGameCallBack(json::object());
  if (ports_.spinner) ports_.spinner->removeAllInstance();
}
