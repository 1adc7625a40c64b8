/*
 * Opens the game scene and prepares it for the pushes that drive a game. Opening stores the
 * waiting room's cover under the scene's key before the switch, and create takes it back and
 * removes it after a delay. Create ends by giving the network facade the party flag; without the
 * facade the scene stays up but gets no pushes.
 */
#include "scripts/scenes/GameScene.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(GameScene::kPath, [] {
  return std::make_shared<SceneModule>([] { return std::make_unique<GameScene>(); });
});

void hideBanner() {
  if (auto* ads = find<Admob>()) ads->hide();
}

}  // namespace

void GameScene::open(json params, const std::shared_ptr<engine::display::DisplayObject>& cover,
                     const std::string& effect, double time) {
  // Stored before gotoScene, because create looks for the cover under this key.
  if (cover) handOverToScene(kKey, "backGround", cover);
  engine::scene::GotoOptions o;
  o.params = params.is_object() ? std::move(params) : json::object();
  o.effect = effect;
  o.time = time;
  gotoScene(kKey, std::move(o));
}

void GameScene::create(const engine::scene::SceneEvent& event) {
  hideBanner();
  engine::scene::current().removeHidden();
  if (auto* t = find<textureManager>()) {
    t->getTexture("gameScreen");
    t->getTexture("chat");
  }
  if (auto cover = takeHandOver(kKey, "backGround")) {
    // The timer holds the cover weakly: if it has gone before the 500 ms are over, there is
    // nothing left to remove.
    std::weak_ptr<engine::display::DisplayObject> weak = cover;
    engine::Runtime::current().timers().performWithDelay(kCoverRemovalMs,
                                                         [weak](const engine::TimerEvent&) {
                                                           if (auto c = weak.lock())
                                                             c->removeSelf();
                                                         });
  }
  const json& p = event.params;
  // The type is tested before get, which would throw on a non-boolean; a missing or wrongly typed
  // flag means no party.
  const bool inParty = p.is_object() && p.contains("isInParty") && p["isInParty"].is_boolean() &&
                       p["isInParty"].get<bool>();
  auto* network = find<PomeloNetworker>();
  if (!network) {
    engine::print("GameScene: no network facade; no game pushes");
    return;
  }
  network->setGameCallBack(json{{"isInParty", inParty}});
}

void GameScene::show(const engine::scene::SceneEvent&) {
  // Hidden again here, since a banner may have come up between create and show.
  hideBanner();
}

void GameScene::destroy(const engine::scene::SceneEvent&) {
  // The game screen built inside goes with the view.
  view().removeChildren();
}

}  // namespace client
