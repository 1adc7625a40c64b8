/*
 * Holds the two tables that tie short keys to module paths, and the module that loads the first of
 * them. Services are loaded together, in table order, so moving a line changes what a module can
 * find while it loads. The screen table is not loaded by init. Both arrays state their length: an
 * extra line without a new length does not compile, while a length larger than the list leaves
 * blank entries at the end, which a loop over the table would also visit.
 */
#pragma once

#include <array>

#include "scripts/Registry.hpp"

namespace client::paths {

// The module's own path, under which it is registered; it is not in either table, so init does not
// load itself.
inline constexpr const char* kPath = "scripts/paths";

// The services in load order: a module may take at load only the entries listed before it.
inline constexpr std::array<RegistryEntry, 23> _CLASS = {{
    {"PROFILE_MANAGER", "scripts/class/ProfileManager"},
    {"PROFILEPIC_DEALER", "scripts/class/fetchProfilePic"},
    {"DATABASE_HANDLER", "scripts/class/dbDealer"},
    {"POMELO_CLIENT_CLASS", "scripts/network/pomelo_client_class"},
    {"POMELO_CALLBACK_HELPER", "scripts/network/PhotonCallbackHelper"},
    {"POMELO_NETWORKER", "scripts/network/PomeloNetworker"},
    {"NETWORK_CLASS", "scripts/network/NetworkFunctionClass"},
    {"FACEBOOK_MANAGER", "scripts/authentication/facebookManager"},
    {"GOOGLE_MANAGER", "scripts/authentication/GoogleManager"},
    {"FACEBOOK_HANDLER", "scripts/authentication/FacebookHandler"},
    {"GOOGLE_HANDLER", "scripts/authentication/GoogleHandler"},
    {"GAME_CENTER", "scripts/authentication/GameCenter"},
    {"GOOGLE_MANAGER_IOS", "scripts/authentication/GoogleManageriOS"},
    {"REMOTE_CONFIG", "scripts/authentication/RemoteConfig"},
    {"AUTH_HANDLER", "scripts/authentication/AuthHandler"},
    {"SYSTEM_EVENT_HANDLER", "scripts/SystemEventHandler"},
    {"FIREBASE_ANALYTICS", "scripts/Firebase"},
    {"UNLOCK_MANAGER", "scripts/class/unlockManager"},
    {"AD_MOB", "scripts/class/Admob"},
    {"APPLOVIN", "scripts/class/Applovin"},
    {"VUNGLE", "scripts/class/vungle"},
    {"UNITYADS", "scripts/class/unityAds"},
    {"RECONNECTION", "scripts/network/ReconnectionClass"},
}};

// Screen and scene modules by key.
inline constexpr std::array<RegistryEntry, 37> _UI = {{
    {"LOADING_SCENE", "scripts/scenes/LoadingScene"},
    {"MAINMENU_SCENE", "scripts/scenes/MainmenuScene"},
    {"GAME_SCENE", "scripts/scenes/GameScene"},
    {"SPINNER_CLASS", "scripts/class/spinnerClass"},
    {"SPINE_CUSTOM", "scripts/class/spineCustomLib"},
    {"POPUPUI_CLASS", "scripts/class/popupuiClass"},
    {"POP_DECIDER", "scripts/class/popUpDecider"},
    {"SKIP_LEVEL_POPUP", "scripts/class/skipLevelPopup"},
    {"LOGIN_CLASS", "scripts/class/loginClass"},
    {"GAME_CLASS", "scripts/class/gameClass"},
    {"DRAW_CLASS", "scripts/class/drawClass"},
    {"LOBBY_CLASS", "scripts/class/lobbyClass"},
    {"SWAP_WORD_CLASS", "scripts/class/swapWordClass"},
    {"INTER_SCORE_BOARD", "scripts/class/inter_scoreBoard"},
    {"END_GAME_CLASS", "scripts/class/endGameClass"},
    {"SCORE_BOARD_CLASS", "scripts/class/scoreboardClass"},
    {"REPORT_PLAYER_CLASS", "scripts/class/reportplayerClass"},
    {"MAINMENU_UI_CLASS", "scripts/class/mainMenuUiClass"},
    {"BACKGROUND_CLASS", "scripts/class/backGroundClass"},
    {"SHOP_CLASS", "scripts/class/shopClass"},
    {"TREASURE_ANIM_CLASS", "scripts/class/treasureAnimClass"},
    {"FRIENDS_CLASS", "scripts/class/friendsClass"},
    {"CHAT_CLASS", "scripts/class/privateChatClass"},
    {"PARTY_DEALER_CLASS", "scripts/class/partyClass"},
    {"PARTY_UI_CLASS", "scripts/class/partyUiClass"},
    {"ADD_FRIENDS_TO_PARTY", "scripts/class/addFriendToPartypopup"},
    {"PROFILE_CLASS", "scripts/class/profileClass"},
    {"LEVELUP_ANIM", "scripts/class/anim/levelup"},
    {"TITLE_ANIM", "scripts/class/anim/titleAnim"},
    {"TITLE_CHANGE_ANIM", "scripts/class/anim/titleChangeAnim"},
    {"PIC_CHANGE_ANIM", "scripts/class/anim/picchangeAnim"},
    {"WORD_GUESS", "scripts/class/anim/wordGuess"},
    {"WINNER_ANIM", "scripts/class/anim/winnerAnim"},
    {"HEARTFILL_ANIM", "scripts/class/anim/heartFill"},
    {"LEVEL_COMPLETED_ANIM", "scripts/class/anim/levelCompleted"},
    {"BUTTON_EFFECT_ANIM", "scripts/class/anim/buttonEffectAnim"},
    {"MENU_TUTORIAL_ANIM", "scripts/class/anim/menuTutorial"},
}};

// The module scripts/paths: its init loads every service of _CLASS, in list order, into the
// given map, storing each as soon as it has loaded.
class PathsModule : public Module {
 public:
  // Goes on past a module that fails to load, so its return does not mean that the map is
  // complete: a caller must expect a key to be missing. For example, if the third service throws,
  // the first two are already in the map, the third is left out and the fourth is tried next,
  // without the third to build on.
  void init(Registry& classes);
  // What each path yielded (`_files`).
  const Registry& files() const { return _files; }

 private:
  // Keyed by path, whereas the map given to init is keyed by the short name; both receive the same
  // module object.
  Registry _files{"service"};
};

}  // namespace client::paths
