/*
 * Builds the main menu, wires its controls and tears it down again. create() arms the first
 * timers, makes the object and hands over to build(), which lays out the ad strip, top bar, lives
 * and bottom bar in that order and then publishes the menu as the module's live instance. The
 * bottom bar's panel buttons toggle a panel and then lock the controls for a moment. Apart from
 * the music, delayed work goes through later(), which drops it once the menu is gone or no longer
 * alive. remove() cancels the timers, clears alive_, frees the controls and withdraws the live
 * instance.
 */
#include "scripts/class/mainMenuUiClass.hpp"
#include "scripts/Lookup.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;

namespace {

// Nothing reads this object; it exists for its constructor, which receives the path and the
// factory during static initialisation.
const RegisterModule kModule(mainMenuUiClass::kPath,
                             [] { return std::make_shared<mainMenuUiModule>(); });

// Null when there is no config yet, when the key is not registered or when the module there has
// another type, so callers have to check the result.
mainMenuUiModule* menuModule() {
  if (!config || !config->ui.has(mainMenuUiClass::kKey)) return nullptr;
  return dynamic_cast<mainMenuUiModule*>(config->ui.find(mainMenuUiClass::kKey));
}

engine::Timers& timers() {
  return engine::Runtime::current().timers();
}

// The frame the bottom-bar buttons stand on, the Play button higher than the others.
constexpr double kBottomButtonsAbove = 95;
constexpr double kPlayAbove = 185;

}  // namespace

// ---- Module

mainMenuUiModule::mainMenuUiModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return live; }) {}

std::shared_ptr<MainMenuScreen> mainMenuUiModule::create(const SceneGroup& group,
                                                         const json& options) {
  mainMenuUiClass::CreateParams p;
  p.group = group;
  if (options.is_object()) {
    // An old count that is not passed stays null, which build() later takes as "unchanged" and so
    // shows no gain.
    if (options.contains("oldtrophy")) p.oldtrophy = options["oldtrophy"];
    if (options.contains("oldCoins")) p.oldCoins = options["oldCoins"];
    p.fromLoading = options.value("fromLoading", false) == true;
  }
  return mainMenuUiClass::create(p);
}

// Null before build() has published a menu and after remove() has withdrawn it.
std::shared_ptr<mainMenuUiClass> mainMenuUiClass::getInstace() {
  auto* m = menuModule();
  return m ? m->live : nullptr;
}

// ---- Building

mainMenuUiClass::mainMenuUiClass() = default;

// Defined here and not in the header because the unique_ptr members point to classes only declared
// there; destroying them needs the full types from mainMenuParts.hpp.
mainMenuUiClass::~mainMenuUiClass() = default;

std::shared_ptr<mainMenuUiClass> mainMenuUiClass::create(const CreateParams& params) {
  // 1. 2. Scheduled before anything is built; the music plays whatever happens meanwhile.
  timers().performWithDelay(kMusicDelayMs, [](const engine::TimerEvent&) {
    menuui::playSound(AudioManager::MAINMENU_THEME, json{{"volume", 1}});
  });
  // 3.
  auto self = std::make_shared<mainMenuUiClass>();
  // later() relies on weak_from_this(), so it works only once a shared_ptr owns the object; that
  // is why this and build() are not in the constructor. alive_ is still false at this point, but
  // it is checked when the timer fires, after build() has set it.
  self->later(kUserPropertiesDelayMs, [](mainMenuUiClass&) {
    auto* p = menuui::profile();
    if (!p) return;
    auto count = [](const json& list) { return list.is_array() ? list.size() : 0; };
    const json& stats = p->getStats();
    auto stat = [&](const char* k) {
      // A statistic the profile lacks is passed on as null, not as 0, and so is an empty optional
      // through opt below. The two list counts differ: anything but an array counts as 0.
      return stats.is_object() && stats.contains(k) ? stats[k] : json();
    };
    auto opt = [](const auto& o) { return o ? json(*o) : json(); };
    menuui::setUserProperty("username", opt(p->getUserName()));
    menuui::setUserProperty("trophy", opt(p->getTrophyCount()));
    menuui::setUserProperty("coins", opt(p->getCoinsCount()));
    menuui::setUserProperty("title_current", opt(p->getcurrentTitle()));
    menuui::setUserProperty("title_count", count(p->getTitles()));
    menuui::setUserProperty("location", p->getLocation());
    menuui::setUserProperty("level", p->getLevel());
    menuui::setUserProperty("guesses_correct_count", stat("guessCount"));
    menuui::setUserProperty("games_won_count", stat("gamewonCount"));
    menuui::setUserProperty("games_count", stat("gamesCount"));
    menuui::setUserProperty("friends_count", stat("friendsCount"));
    menuui::setUserProperty("firebase_last_notification", p->getNotificationToken());
    menuui::setUserProperty("drawings_count", stat("drawCount"));
    menuui::setUserProperty("avatar_current", opt(p->getcurrentavatar()));
    menuui::setUserProperty("avatar_count", count(p->getavatar()));
    menuui::setUserProperty("appreciations_count", stat("appreciationsCount"));
  });
  self->build(params);
  return self;
}

// The timer holds the menu weakly, so a pending call does not prolong its life, and alive_ also
// covers a menu that has been removed but is still referenced somewhere. Keep the returned handle
// if the call must be cancelled early, as remove() does.
engine::TimerHandle mainMenuUiClass::later(double ms, std::function<void(mainMenuUiClass&)> fn,
                                           int iterations) {
  std::weak_ptr<mainMenuUiClass> weak = weak_from_this();
  return timers().performWithDelay(
      ms,
      [weak, fn = std::move(fn)](const engine::TimerEvent&) {
        auto self = weak.lock();
        if (self && self->alive_) fn(*self);
      },
      iterations);
}

void mainMenuUiClass::build(const CreateParams& params) {
  if (!params.group) menuui::note("no group given; the menu goes on the stage");
  _group = ed::newGroup(params.group);
  _group->setName("mainMenuUiClass");
  group_forFriendCls_ = ed::newGroup(_group);
  // Set before the parts are built, because later() and the button callbacks ignore a menu that is
  // not alive.
  alive_ = true;
  // 4. One to five hearts: the display has five slots.
  auto* p = menuui::profile();
  int hearts = p ? p->getHeartsCount() : 5;
  // A count below 1 is replaced by 5 and a larger one is cut to the slots: 0 gives 5, 3 stays 3, 8
  // gives 5. Without a profile it is 5 as well.
  maxLives_ = hearts < 1 ? 5 : std::min(hearts, MenuLives::kSlots);
  menuui::buttonPress("action_mainMenu");
  // 5. The menu always starts outside any party on the client side.
  if (auto m = find<PartyDealerModule>()) {
    m->new_();
  } else {
    menuui::note("no party state yet");
  }
  // 6.
  uid_ = p ? p->getUserID().value_or(std::string()) : std::string();
  // 7.
  buildAdStrip();
  // Centred half its height above the lower edge, so it ends flush with the screen: at a height of
  // 1920 the centre is at 1830.5. The 2.0 keeps the half that integer division would drop.
  menuui::art(*group_forFriendCls_, "bottombar", ed::contentWidth() / 2,
              ed::contentHeight() - 179 / 2.0, ed::contentWidth(), 179);
  // 8.
  _createTrophiesAndCoins_Btn();
  // 9.
  json oldT = params.oldtrophy, oldC = params.oldCoins;
  // The new counts are read when the timer fires, so changes during the wait are included. Coming
  // from a game with 120 trophies and now holding 150 gives a bubble of 30; a null old count is
  // replaced by the current one, which gives 0 and no bubble.
  bubblesTimer_ = later(kGainBubblesDelayMs, [oldT, oldC](mainMenuUiClass& m) {
    if (!m.topBar_ || !m.topBar_->exists()) return;
    auto* pr = menuui::profile();
    json trophies = pr && pr->getTrophyCount() ? json(*pr->getTrophyCount()) : json(0);
    json coins = pr && pr->getCoinsCount() ? json(*pr->getCoinsCount()) : json(0);
    m._showAddedTrophiesAndCoins(json{{"oldtrophy", oldT.is_null() ? trophies : oldT},
                                      {"newtrophy", trophies},
                                      {"oldCoins", oldC.is_null() ? coins : oldC},
                                      {"newCoins", coins}});
  });
  // 10.
  if (treasure_) treasure_->startPolling();
  // 11.
  lives_ = std::make_unique<MenuLives>(*this, *_group, maxLives_, uid_);
  lives_->start();
  // 12.
  buildBottomBar();
  // 13.
  if (auto* n = menuui::network()) {
    n->setGameCallBack();
  } else {
    menuui::note("no network facade: pushes are not dispatched");
  }
  // 14.
  if (auto* m = menuModule()) {
    // From here the module shares ownership and keeps the menu alive until remove() lets go. Until
    // this line getInstace() does not return the menu being built.
    m->live = shared_from_this();
    menuui::note("menu built");
  } else {
    menuui::note("menu module not in the registry; the menu is not reachable");
  }
  // 15.
  updateLevelTimer_ = later(kUpdateLevelDelayMs, [](mainMenuUiClass&) {
    if (auto map = find<BackGroundScreen>()) map->updateLevel();
  });
}

// Places the strip the top bar is measured from, so it has to run before
// _createTrophiesAndCoins_Btn(). On a tall iOS screen a picture fills the top and the strip starts
// below it: with 266 for the picture and 194 for the strip, the strip's centre is at 363.
void mainMenuUiClass::buildAdStrip() {
  const double w = ed::contentWidth();
  const bool tall = engine::isIOS() && ed::contentHeight() >= 2000;
  double top = 0;
  if (tall) {
    tallTop_ = menuui::art(*group_forFriendCls_, "iphone_X", w / 2, 0, w, 266);
    // Created at y 0 and then moved down by half its height, so that its upper edge meets the top
    // of the screen.
    tallTop_->setY(tallTop_->height() / 2);
    top = tallTop_->height();
    // The menu owns this picture, so the listener captures it weakly to avoid a cycle of
    // ownership.
    tallTop_->addTouchListener([weak = weak_from_this()](const engine::input::TouchEvent& e) {
      auto self = weak.lock();
      if (self && self->alive_ && e.phase == "ended") self->toggleShop();
      return true;
    });
  }
  double h = 169 + 25;
  if (auto* ads = find<Admob>()) {
    // A banner height of 80, or one that is not positive, leaves the default of 194 in place; a
    // height of 90 is used as it is.
    if (double banner = ads->getHeight(); banner != 80 && banner > 0) h = banner;
  }
  adspace_ = menuui::art(*group_forFriendCls_, "adspace", w / 2, top + h / 2, w, h);
  // Nothing under the strip reacts to a touch on it.
  adspace_->addTouchListener([](const engine::input::TouchEvent&) { return true; });
  adspace_->addTapListener([](const engine::input::TapEvent&) { return true; });
  auto* p = menuui::profile();
  // For a player without ads, the tall layout hides both pictures but keeps their positions, so
  // the top bar stays where it was. Otherwise the strip moves just above the screen, its lower
  // edge at 0, and the top bar moves up with it.
  if (p && p->getRemoveAdd()) {
    if (tall) {
      adspace_->setVisible(false);
      tallTop_->setVisible(false);
    } else {
      adspace_->setY(-h / 2);
    }
  }
}

double mainMenuUiClass::adspaceY() {
  return adspace_ ? adspace_->y() : 0;
}
double mainMenuUiClass::adspaceHeight() {
  return adspace_ ? adspace_->height() : 0;
}

void mainMenuUiClass::buildBottomBar() {
  const double w = ed::contentWidth(), h = ed::contentHeight();
  // With a content height of 1920 these buttons stand at 1825 and Play at 1735.
  const double y = h - kBottomButtonsAbove;
  auto& g = *group_forFriendCls_;
  auto weak = weak_from_this();
  // Turns a member function into a button callback that does nothing once the menu is gone or
  // removed. It captures the weak pointer by value because the buttons keep the callback after
  // this method returns.
  auto act = [weak](void (mainMenuUiClass::*fn)()) {
    return [weak, fn] {
      if (auto self = weak.lock(); self && self->alive_) ((*self).*fn)();
    };
  };
  play_ =
      std::make_unique<MenuButton>(g, "play", "playup", "playdown", w / 2, h - kPlayAbove,
                                   AudioManager::MAINMENU_PLAY, act(&mainMenuUiClass::playGame));
  // Needs play_ to exist, since it takes the button's group from it.
  startPlayPulse();
  partyBtn_ = std::make_unique<MenuButton>(g, "partyBtn", "partyup", "partydown", w / 2 + 265, y,
                                           AudioManager::MAINMENU_BOTTOM_BTN,
                                           act(&mainMenuUiClass::pressParty));
  shopBtn2_ = std::make_unique<MenuButton>(g, "shopBtn2", "shopup", "shopdown", w / 2 + 445, y,
                                           AudioManager::MAINMENU_BOTTOM_BTN, [weak] {
                                             auto self = weak.lock();
                                             if (!self || !self->alive_) return;
                                             menuui::buttonPress("mainmenu_shopBtn");
                                             self->toggleShop();
                                             self->lock();
                                           });
  friendsBtn_ = std::make_unique<MenuButton>(g, "friendsBtn", "friendsup", "friendsdown",
                                             w / 2 - 265, y, AudioManager::MAINMENU_BOTTOM_BTN,
                                             act(&mainMenuUiClass::pressFriends));
  profile_ = std::make_unique<MenuButton>(g, "profile", "editavatarup", "editavatardown",
                                          w / 2 - 445, y, AudioManager::MAINMENU_BOTTOM_BTN,
                                          act(&mainMenuUiClass::pressProfile));
}

void mainMenuUiClass::startPlayPulse() {
  std::weak_ptr<ed::Group> weakPlay = play_->group();
  _playTimer = later(
      kPlayPulseMs,
      [weakPlay](mainMenuUiClass&) {
        auto g = weakPlay.lock();
        if (!g || !g->exists()) return;
        auto step = [&g](double scale, double time, double delay) {
          tr::Props p;
          p.xScale = scale;
          p.yScale = scale;
          tr::Options o;
          o.time = time;
          o.delay = delay;
          tr::to(g, p, o);
        };
        // The four steps are queued together, and each delay is the sum of the times before it: 0,
        // 100, 100 + 150 = 250, 250 + 100 = 350. The double beat ends at 450 ms, which leaves 850
        // ms of rest before the next round.
        step(1.1, 100, 0);
        step(1, 150, 100);
        step(1.1, 100, 250);
        step(1, 100, 350);
      },
      engine::Timers::kForever);
}

std::optional<engine::TimerHandle> mainMenuUiClass::playTimer() {
  if (!_playTimer) return std::nullopt;
  return _playTimer;
}

// ---- Controls

void mainMenuUiClass::lock() {
  disableEnableButtons(false);
  // Without this, an earlier lock would end the new one too soon: with presses at 0 and 200 ms the
  // controls come back at 500 ms, not at 300.
  timers().cancel(lockTimer_);
  lockTimer_ = later(kLockMs, [](mainMenuUiClass& m) { m.disableEnableButtons(true); });
}

// Covers the level map's skip button as well as the menu's own. Controls that do not exist at the
// moment are null and are passed over, so this can be called while the menu is only partly built.
void mainMenuUiClass::disableEnableButtons(bool enable) {
  if (auto map = find<BackGroundScreen>()) map->skipBtn_setEnabled(enable);
  for (MenuButton* b :
       {partyBtn_.get(), shopBtn2_.get(), profile_.get(), play_.get(), friendsBtn_.get(),
        shopMoreBtn_.get(), treasure_ ? treasure_->button() : nullptr, globalLeaderBoard_.get(),
        inviteBtn_.get()}) {
    if (b) b->setEnabled(enable);
  }
}

// The pointer is only borrowed. Those of the top bar end when _createTrophiesAndCoins_Btn()
// rebuilds it, and remove() frees the others, so look the control up again instead of keeping it.
MenuButton* mainMenuUiClass::control(const std::string& name) const {
  if (name == "play") return play_.get();
  if (name == "partyBtn") return partyBtn_.get();
  if (name == "shopBtn2") return shopBtn2_.get();
  if (name == "friendsBtn") return friendsBtn_.get();
  if (name == "profile") return profile_.get();
  if (name == "rewardBtn") return treasure_ ? treasure_->button() : nullptr;
  if (name == "inviteBtn") return inviteBtn_.get();
  if (name == "shopMoreBtn") return shopMoreBtn_.get();
  if (name == "globalLeaderBoard") return globalLeaderBoard_.get();
  return nullptr;
}

void mainMenuUiClass::toggleShop() {
  panels_.toggleShop(_group);
}

void mainMenuUiClass::pressParty() {
  menuui::buttonPress("mainmenu_PartyButton");
  // The badge goes as soon as the button is pressed, whether the panel is opening or closing.
  destroyPartyCount();
  panels_.toggleParty(_group);
  lock();
}

void mainMenuUiClass::pressFriends() {
  menuui::buttonPress("mainmenu_FriendsButton");
  if (auto* p = menuui::profile()) p->setChatCountForMain(false);
  std::weak_ptr<mainMenuUiClass> weak = weak_from_this();
  // The panel hands its opening step to this callback, which passes it on to recentChatFun() with
  // empty parameters instead of running it directly. If the menu is gone by then, the step is
  // dropped.
  panels_.toggleFriends(_group, [weak](std::function<void()> open) {
    if (auto self = weak.lock()) self->recentChatFun(json::object(), open);
  });
  lock();
}

void mainMenuUiClass::pressProfile() {
  panels_.toggleProfile(_group);
  RemoveProfileNewCount();
  menuui::buttonPress("mainmenu_profileButton");
  lock();
}

// The order matters: the bar goes to the front first and the badges after it, or the bar would
// cover them.
void mainMenuUiClass::tofrontForFriend() {
  if (group_forFriendCls_) group_forFriendCls_->toFront();
  for (const auto& b : {friendsBadge_, profileBadge_, partyBadge_}) {
    if (b && b->exists()) b->toFront();
  }
}

// ---- Teardown

void mainMenuUiClass::remove() {
  // Makes a second call harmless, and one on a menu that was never built. The last step below
  // withdraws the live instance only if it is still this menu, so a newer one stays published.
  // That may release the last reference to this object, so no member may be used after it.
  if (!alive_) return;
  // 1.
  RemoveProfileNewCount();
  destroyPartyCount();
  destroyFrndsChatCoount();
  // The panels' groups go with ours: free them now so each opens again under the next menu.
  panels_.dropAll();
  // 3. Before the group goes, so no tick finds half a menu.
  for (auto h : {_playTimer, lockTimer_, bubblesTimer_, updateLevelTimer_, leaderboardTimer_,
                 partyTimeoutTimer_}) {
    timers().cancel(h);
  }
  if (lives_) lives_->stop();
  if (treasure_) treasure_->stop();
  // Cleared before the group is removed, so a callback set off by the removal finds a menu that is
  // no longer alive and does nothing.
  alive_ = false;
  // 2. Transitions of these objects go with them; those of the rest of the app keep running.
  if (_group) _group->removeSelf();
  // The buttons are freed here, while lives_ and treasure_ were only stopped and are destroyed
  // together with the menu object.
  play_.reset();
  partyBtn_.reset();
  shopBtn2_.reset();
  friendsBtn_.reset();
  profile_.reset();
  inviteBtn_.reset();
  shopMoreBtn_.reset();
  globalLeaderBoard_.reset();
  // 4.
  if (auto* m = menuModule(); m && m->live.get() == this) m->live.reset();
}

}  // namespace client
