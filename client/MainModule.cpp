/*
 * Starts the app and answers notifications and the back key. runMainModule shows the splash, opens
 * the stores and sets a timer; when it fires, startUp installs the notification listener, builds
 * the configuration and then handles a notification that launched the app. The back key is heard
 * before that timer fires, so its handler must cope with a configuration and dialogs that do not
 * exist yet. The handlers share the run's flags in RunState and the quit-dialog mark in
 * ExitDialog, which keeps repeated presses from stacking dialogs.
 */
#include "MainModule.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/display/DisplayObject.hpp>
#include <engine/input/Input.hpp>
#include <engine/storage/Preferences.hpp>
#include <engine/system/System.hpp>

#include <engine/core/JsonText.hpp>
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/others/Note.hpp"
#include "scripts/DialogPort.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/popUpDecider.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/scenes/LoadingScene.hpp"

namespace client {
namespace {

const Note note{"main"};

// The quit dialog this module opened, while it waits for an answer.
struct ExitDialog {
  explicit ExitDialog(engine::Runtime& /*runtime*/) {}
  bool marked = false;
  bool tracked = false;  // the dialog factory told us what it made
  std::weak_ptr<const engine::Lifetime> dialog;

  // The mark holds only while that dialog is still up: a dialog that went away by any road
  // (replaced by another, removed with its scene) must not leave the back key dead.
  bool set() {
    // A mark without a tracked dialog cannot be checked this way, so it holds until an answer
    // clears it.
    if (marked && tracked) {
      auto d = dialog.lock();
      if (!d || !d->alive()) clear();
    }
    return marked;
  }
  void clear() {
    marked = false;
    tracked = false;
    dialog.reset();
  }
};

// One per run, as a facility of the runtime.
ExitDialog& exitDialog() {
  return engine::Runtime::current().service<ExitDialog>();
}

// The panels as the back key finds them: a panel whose module is absent is simply not open.
BottomPanels backKeyPanels() {
  return BottomPanels([](const std::string& key) { return quietScreenModule(key.c_str()).get(); });
}

void openQuitDialog() {
  auto& mark = exitDialog();
  // Before the configuration exists, or without a dialog module, this returns with the mark
  // untouched, so a later press can try again.
  ScreenModule* module = config ? config->ui.find(DialogPort::kKey.name) : nullptr;
  if (!module) return;
  auto* dialogs = dynamic_cast<DialogPort*>(module);
  if (!dialogs) {
    note("the dialog factory cannot make the quit dialog");
    return;
  }
  // The mark is set before createPopUp, so an answer that arrives during that call clears it for
  // good instead of being overwritten afterwards.
  mark.clear();
  mark.marked = true;
  popUpOptions options(nlohmann::json{{"fromLobby", true}});
  options.yesFun = [] {
    exitDialog().clear();
    engine::Runtime::current().service<engine::system::System>().exitApp();
  };
  options.noFun = [] { exitDialog().clear(); };
  dialogs->createPopUp("popups", options);
  auto made = dialogs->shownDialog();
  if (!made.expired()) {
    mark.tracked = true;
    mark.dialog = made;
  }
}

// A name outside this list gives null, which makes onNotification drop the event. The results are
// string literals, so the delayed log can keep the bare pointer.
const char* levelForCustomName(const std::string& name) {
  if (name == "invite") return "actn_push_invite";
  if (name == "msg") return "actn_push_message";
  if (name == "friendRequest") return "actn_push_friendRequest";
  if (name == "acpt") return "actn_push_friendRequestAccepted";
  if (name == "localNot") return "actn_localNotification";
  return nullptr;
}

// Only the first argument with the prefix counts: if its JSON is unreadable, later ones are not
// tried. For example, notification={"type":"local","custom":{"name":"msg"}} gives a Local event
// whose name later maps to actn_push_message.
std::optional<engine::notify::NotificationEvent> launchNotification() {
  for (const auto& arg : run().launchArgs) {
    // A backward search from position 0 can match only at the start, which makes this a prefix
    // test.
    if (arg.rfind(kLaunchNotificationArg, 0) != 0) continue;
    auto parsed = engine::parseJson(arg.substr(std::string(kLaunchNotificationArg).size()),
                                    "the launch notification");
    nlohmann::json record = parsed ? std::move(*parsed) : nlohmann::json();
    if (!record.is_object()) {
      note("launch notification unreadable; ignored");
      return std::nullopt;
    }
    engine::notify::NotificationEvent event;
    // Any other type string, or no type at all, counts as Remote.
    event.type = record.value("type", "") == "local"
                     ? engine::notify::NotificationEvent::Type::Local
                     : engine::notify::NotificationEvent::Type::Remote;
    if (record.contains("alert") && record["alert"].is_string()) event.alert = record["alert"];
    if (record.contains("custom") && record["custom"].is_object()) event.custom = record["custom"];
    return event;
  }
  return std::nullopt;
}

// The order matters: the listener is in place before push registration can answer, and the launch
// notification comes last because onNotification looks up services that the configuration's init
// sets up.
void startUp(engine::Runtime& rt) {
  auto& notifications = rt.service<engine::notify::Notifications>();
  notifications.setListener([](const engine::notify::NotificationEvent& e) { onNotification(e); });
  rt.service<engine::system::System>();  // the platform answers from here on
  notifications.registerForPush(engine::isIOS() ? nlohmann::json::array({"badge", "sound", "alert"})
                                                : nlohmann::json::array());
  rt.service<AppState>().makeConfig().init();
  if (auto event = launchNotification()) onNotification(*event);
}

}  // namespace

// A registration event stores its token and then goes on to the name check like the others, so it
// is logged only if it also carries a known custom name. A failed registration stops at once and
// leaves the earlier token in place.
void onNotification(const engine::notify::NotificationEvent& event) {
  using Type = engine::notify::NotificationEvent::Type;
  if (event.type == Type::RemoteRegistration) {
    if (event.isError) return;
    run().myToken = event.token;
    auto* profile = find<ProfileManager>();
    if (profile) {
      profile->setNotificationToken(event.token);
    } else {
      note("push token not stored: no profile store");
    }
  }
  if (!event.custom.is_object() || !event.custom.contains("name") ||
      !event.custom["name"].is_string()) {
    return;
  }
  const char* level = levelForCustomName(event.custom["name"].get<std::string>());
  if (!level) return;
  // The lookup happens now, and the timer's copy of the shared pointer keeps the service alive
  // until the delayed log.
  std::shared_ptr<Firebase> analytics = findShared<Firebase>();
  engine::Runtime::current().timers().performWithDelay(
      kNotificationLogDelayMs, [analytics, level](const engine::TimerEvent&) {
        if (analytics) analytics->log(level);
      });
}

bool onBackKey(const engine::input::KeyEvent& event) {
  if (event.keyName != "back") return false;
  // One press brings a "down" and then an "up". The first is consumed here without action, so each
  // press acts once, on release.
  if (event.phase != "up") return true;
  auto& system = engine::Runtime::current().service<engine::system::System>();
  if (system.platform() != "android") return true;  // no back key there: consumed, no action
  // A promotional image is up: the key closes it as its close button does, and nothing else.
  if (popIsActive) {
    if (auto* decider = popUpDecider::getInstance(); decider && decider->_destroyCallBack) {
      // Calling a copy keeps the function alive even if closing the image resets the stored
      // callback.
      auto close = decider->_destroyCallBack;
      close();
    }
    return true;
  }
  // Tested before toMainmenu: the chat lies over the friends list, so this press goes to the chat
  // alone and the panels beneath stay.
  if (tofriendClass) {
    if (auto chat = backKeyPanels().liveChat()) chat->transitionFromRightToLeft();
    return false;
  }
  if (toMainmenu) {
    // The flag does not tell which panel is open, so each kind is asked for and those found live
    // are closed.
    const BottomPanels panels = backKeyPanels();
    if (auto p = panels.live<FriendsPanel>()) p->destroy();
    if (auto chat = panels.liveChat()) chat->removeMainGrp();
    if (auto p = panels.live<PartyPanel>()) p->destroy();
    if (auto p = panels.live<ShopPanel>()) p->destroy();
    if (auto p = panels.live<ProfilePanel>()) p->destroy();
    return false;
  }
  // While an earlier quit dialog still waits, set() is true and the press is consumed without
  // opening a second one.
  if (canExitApp && !exitDialog().set()) openQuitDialog();
  return true;
}

void runMainModule(engine::Runtime& rt) {
  // Kept now because launchNotification reads the arguments only after the splash delay.
  run().launchArgs = rt.options().launchArgs;
  auto& display = engine::display::current();
  const double w = display.contentWidth(), h = display.contentHeight();
  // The image fills the content area and is placed by half its size: 320 by 480 gives 160, 240. A
  // missing image does not stop the launch.
  if (auto splash = engine::display::newImageRect(nullptr, kSplashImage, w, h)) {
    splash->setPosition(w / 2, h / 2);
    run().splashScreen = splash;
  } else {
    run().splashScreen.reset();
    rawPrint(std::string("splash image ") + kSplashImage + " is missing; starting without it");
  }
  LoadingScene::decodeAtlasesAhead();
  // The stores open (a new player's are made, with their syncs to disk) while the splash shows.
  rt.service<engine::storage::Preferences>();
  rt.service<engine::storage::ProtectedStore>();
  // This only schedules startUp, so the key listener below is in place before the configuration is
  // built.
  rt.timers().performWithDelay(kSplashMs, [&rt](const engine::TimerEvent&) { startUp(rt); });
  rt.service<engine::input::Input>().addKeyListener(
      [](const engine::input::KeyEvent& e) { return onBackKey(e); });
}

}  // namespace client
