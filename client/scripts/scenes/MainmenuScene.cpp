/*
 * Runs the menu scene from entry to teardown. On creation it takes over what the last scene handed
 * on, swaps atlases and, unless a mandatory update holds it back, builds the level map, then the
 * menu, then any ban dialog, and schedules a trophy submission. The map, menu and network facade
 * are looked up when needed, and each may be absent: a plain background or a bare push dispatcher
 * then stands in. Once on screen it drops the game scene and the handed-over group. Hiding and
 * destroying share one teardown that does its work only once.
 */
#include "scripts/scenes/MainmenuScene.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/authentication/GameCenter.hpp"
#include "scripts/authentication/GoogleManager.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/scenes/MenuBackground.hpp"

namespace client {
namespace {

using nlohmann::json;
namespace display = engine::display;

const RegisterModule kModule(MainmenuScene::kPath, [] {
  return std::make_shared<SceneModule>([] { return std::make_unique<MainmenuScene>(); });
});

const Note note{"MainmenuScene"};

textureManager* textures() {
  return find<textureManager>();
}
ProfileManager* profile() {
  return find<ProfileManager>();
}
PomeloNetworker* network() {
  return find<PomeloNetworker>();
}
// Null when there is no config or when the module found under the key is not a Port, so callers
// test the result before use.
template <class Port>
Port* screenPort(const char* key) {
  return dynamic_cast<Port*>(config ? config->ui.find(key) : nullptr);
}

// An unknown count is still submitted, as a JSON null under "trophy".
void submitTrophies(const std::optional<long long>& trophies) {
  if (!config) return;
  const char* key = engine::isIOS() ? GameCenter::kKey.name : GoogleManager::kKey.name;
  auto* board = dynamic_cast<LeaderBoard*>(config->class_.find(key));
  if (!board) return;  // no leaderboard: nothing on screen
  board->setTrophies(json{{"trophy", trophies ? json(*trophies) : json()}});
}

// Accepts 1 and 1.0; true and the string "1" are not numbers in JSON and fail.
bool isOne(const json& v) {
  return v.is_number() && v.get<double>() == 1;
}

}  // namespace

void MainmenuScene::open(json params, const SceneGroup& group, const std::string& effect,
                         double time) {
  // Handed over before the scene change, because create collects it under the same key and name.
  if (group) handOverToScene(kKey, "group", group);
  engine::scene::GotoOptions o;
  o.params = params.is_object() ? std::move(params) : json::object();
  o.effect = effect;
  // A time of zero or less leaves the scene manager's default in place.
  if (time > 0) o.time = time;
  gotoScene(kKey, std::move(o));
}

void MainmenuScene::create(const engine::scene::SceneEvent& event) {
  takeOverFromLastScene();
  const Return back = returnFromGame(event.params);
  swapAtlases();
  // The atlases are already swapped here; a held scene gets no map, menu, ban dialog or trophy
  // submission.
  if (holdForMandatoryUpdate()) return;
  buildLevelMap(back);
  buildMenu(back);
  showBanDialogs();
  submitTrophiesLater();
}

void MainmenuScene::takeOverFromLastScene() {
  canExitApp = true;
  engine::scene::current().removeHidden();
  handedGroup_ = takeHandOver(kKey, "group");
}

// oldTrophy alone decides whether the player comes from a game. {"oldTrophy": 120} gives 120 and
// null coins, while {"oldCoins": 50} alone leaves both null.
MainmenuScene::Return MainmenuScene::returnFromGame(const json& params) {
  Return back;
  if (params.is_object() && params.contains("oldTrophy") && !params["oldTrophy"].is_null()) {
    back.oldTrophy = params["oldTrophy"];
    back.oldCoins = params.contains("oldCoins") ? params["oldCoins"] : json();
  }
  return back;
}

// The in-game atlases are released first, so both sets need not be in memory together.
void MainmenuScene::swapAtlases() {
  if (auto* t = textures()) {
    for (const char* atlas : kInGameAtlases)
      t->destroyTexture(atlas);
    for (const char* atlas : kMenuAtlases)
      t->getTexture(atlas);
  }
}

// A pending mandatory update is all the player sees.
bool MainmenuScene::holdForMandatoryUpdate() {
  // Needs both the flag and a strictly greater version code: with the app at 12, a key code of 13
  // holds the menu and 12 does not.
  if (!mandateUpdate || run().keyVerCode <= run().APP_VERSION_CODE) return false;
  gated_ = true;
  if (auto* n = network()) {
    n->showAppUpdateAvailable(json{{"criticalUp", true}, {"optionalUp", false}});
  } else {
    note("no network facade to show the mandatory update");
  }
  return true;
}

void MainmenuScene::buildLevelMap(const Return& back) {
  auto view = viewShared();
  if (auto* maps = screenPort<LevelMapModule>("BACKGROUND_CLASS")) {
    json options = json::object();
    if (!back.oldTrophy.is_null()) {
      options["fromEndGame"] = true;
      // Coming back from a game clears the first-time login popup flag before the map is created.
      if (auto* p = profile(); p && p->getLoginPopupForFirstTime()) {
        p->setLoginPopupForFirstTime(false);
      }
    } else {
      options["fromLoadingScene"] = true;
    }
    map_ = maps->create(view, options);
  } else {
    note("no level map yet; showing the menu's background");
    auto bg = newMenuBackground(view);
    bg->setName("menu background");
  }
}

void MainmenuScene::buildMenu(const Return& back) {
  // Each menu starts from a fresh party object: no party state outlives the menu.
  if (auto party = find<PartyDealerModule>()) party->new_();
  if (auto* menus = screenPort<MainMenuModule>("MAINMENU_UI_CLASS")) {
    json options = json::object();
    if (!back.oldTrophy.is_null()) {
      options["oldtrophy"] = back.oldTrophy;
      options["oldCoins"] = back.oldCoins;
    }
    menu_ = menus->create(viewShared(), options);
    // The module may return no menu, so the counts are requested only on a real one.
    if (menu_) {
      menu_->friendsCount();
      menu_->partyCount();
    }
  } else if (auto* n = network()) {
    // The menu would install the push dispatcher; without it pushes and link losses still need
    // their handlers.
    note("no main menu yet; installing the push dispatcher");
    n->setGameCallBack();
  }
}

// Submitted even when the scene has gone by then.
void MainmenuScene::submitTrophiesLater() {
  auto* p = profile();
  // The count is read now and copied into the timer, so trophies changed during the delay are not
  // in it. The callback holds no pointer to the scene, which may be gone when it fires.
  std::optional<long long> trophies = p ? p->getTrophyCount() : std::nullopt;
  engine::Runtime::current().timers().performWithDelay(
      kTrophyDelayMs, [trophies](const engine::TimerEvent&) { submitTrophies(trophies); });
}

// Shows one dialog at most: a ban returns before the warning is looked at.
void MainmenuScene::showBanDialogs() {
  auto* p = profile();
  if (!p) return;
  auto dialog = [](const char* head, const char* text, const char* msgg, bool closes) {
    popUpOptions o(json{{"okPopUp", true},
                        {"headLinetext", head},
                        {"text", text},
                        {"msgg", msgg},
                        {"FontSize_head", 70},
                        {"FontSize_text", 50}});
    if (closes) {
      o.okFun = [] {
        if (auto* f = popupuiClass::getInstace()) f->destroy();
      };
    } else {
      // The ban dialog's OK handler does nothing, whereas the warning's destroys the popup.
      o.okFun = [] {};
    }
    popupuiClass::createPopUp("popups", o);
  };
  if (p->getIsBanned() == 1) {
    dialog("Banned", kBannedText, "suspended", false);
    return;
  }
  const json& data = p->getprofiledata();
  if (data.is_object() && data.contains("shouldWarn") && isOne(data["shouldWarn"])) {
    dialog("Ban Imminent", kWarnText, "Banned", true);
  }
}

void MainmenuScene::show(const engine::scene::SceneEvent& event) {
  if (event.phase != engine::scene::Phase::Did) return;
  if (auto game = find<EndGameScreen>()) game->destroy();
  removeScene("GAME_SCENE");
  if (handedGroup_) {
    // The timer holds the group weakly, so it does not prolong its life and does nothing if the
    // group is already gone. Resetting the member keeps a second show from scheduling another
    // removal.
    std::weak_ptr<display::DisplayObject> weak = handedGroup_;
    handedGroup_.reset();
    engine::Runtime::current().timers().performWithDelay(kGroupRemovalMs,
                                                         [weak](const engine::TimerEvent&) {
                                                           if (auto g = weak.lock())
                                                             g->removeSelf();
                                                         });
  }
}

// Called from both hide and destroy; the flag is set first, so a later call returns at once.
void MainmenuScene::removeMenu() {
  if (menuRemoved_) return;
  menuRemoved_ = true;
  auto* menus = screenPort<MainMenuModule>("MAINMENU_UI_CLASS");
  // Falls back to the module's current instance when this scene holds no menu.
  auto menu = menu_ ? menu_ : (menus ? menus->getInstace() : nullptr);
  if (menu) {
    // The play timer is cancelled before the menu is removed, so it cannot fire on a removed menu.
    if (auto timer = menu->playTimer(); timer && *timer) {
      engine::Runtime::current().timers().cancel(*timer);
    }
    menu->remove();
  }
  menu_.reset();
  if (map_) map_->removeGroup();
  map_.reset();
  // Catches a map the module still reports after this scene's own has been removed.
  if (auto* maps = screenPort<LevelMapModule>("BACKGROUND_CLASS")) {
    if (auto still = maps->getInstace()) still->removeGroup();
  }
}

// Acts before the transition only, and removes the scene itself, so each visit to the menu builds
// a new one.
void MainmenuScene::hide(const engine::scene::SceneEvent& event) {
  if (event.phase != engine::scene::Phase::Will || menuRemoved_) return;
  removeMenu();
  removeScene(kKey);
}

void MainmenuScene::destroy(const engine::scene::SceneEvent&) {
  removeMenu();
  if (auto* t = textures()) {
    for (const char* atlas : kReleasedAtlases)
      t->destroyTexture(atlas);
  }
  // Only drops the reference, if show never passed the group to its timer; the group is not
  // removed from the display here.
  handedGroup_.reset();
  canExitApp = false;
}

}  // namespace client
