// What the menu's action controls do: Play, invite, the leaderboard, the free treasure with its
// cooldown, and the banner hook.
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/ShareSheet.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/Settings.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/GameCenter.hpp"
#include "scripts/authentication/GoogleManager.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"
#include "scripts/class/unityAds.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;
namespace tr = engine::transition;

namespace {

engine::Timers& timers() {
  return engine::Runtime::current().timers();
}

// The returned function holds the spinner weakly, so it can be copied into several callbacks
// without keeping the spinner alive, and does nothing once the spinner is gone.
std::function<void()> spinnerRemover(const std::shared_ptr<spinnerClass>& spinner) {
  std::weak_ptr<spinnerClass> weak = spinner;
  return [weak] {
    if (auto s = weak.lock()) s->removeSelf();
  };
}

std::shared_ptr<spinnerClass> newSpinner() {
  return spinnerModule::get().new_();
}

std::string inviteLink() {
  return settings::text(mainMenuUiClass::kInviteLinkSetting, mainMenuUiClass::kDefaultInviteLink);
}

// Raised before the player goes to an outside screen and dropped when that ends; without a profile
// it does nothing.
void setOutsideActivity(bool on) {
  if (auto* p = menuui::profile()) p->setFaceNGmailIsLive(on);
}

}  // namespace

// ---- Play

void mainMenuUiClass::playGame() {
  // 1.
  menuui::buttonPress("mainmenu_PlayButton");
  auto removeSpinner = spinnerRemover(newSpinner());
  // 2. No party state counts as not in a party.
  auto party = menuui::party();
  bool inParty = party && party->isInParty();
  // A party with no users left in it is no party to start. The state is asked again after leaving
  // instead of being assumed, and decides which branch runs.
  if (inParty && party->getNumberOfUsers() == 0) {
    party->leaveParty();
    inParty = party->isInParty();
  }
  if (!inParty) {
    // 3.
    removeSpinner();
    // A missing profile is treated like having no lives, so the player gets the popup instead of
    // joining a room.
    auto* p = menuui::profile();
    if (!p || p->getLifeCount() < 1) {
      popupuiClass::createPopUp("outOfLifes", popUpOptions(json::object()));
    } else if (auto* n = menuui::network()) {
      n->callJoinRoomFunction();
    } else {
      menuui::note("no network facade; Play does nothing");
    }
  } else {
    // 4. After Yes the spinner stays until the waiting room removes it, the server refuses the
    // start, or the server never answers.
    std::weak_ptr<mainMenuUiClass> weak = weak_from_this();
    popUpOptions o(json{{"startParty", true}});
    // The dialog can outlive the menu, so the menu is captured weakly and the party state is
    // looked up again at the answer.
    o.yesFun = DialogFn([weak, removeSpinner](bool fillWithRandom) {
      auto self = weak.lock();
      auto state = menuui::party();
      if (!state) {
        removeSpinner();
        return;
      }
      // A successful start leaves the spinner up on purpose; only a refusal removes it here.
      auto done = [removeSpinner](bool started) {
        if (!started) removeSpinner();
      };
      if (fillWithRandom) {
        state->migrateToNormal(done);
      } else {
        state->startPartyGame(done);
      }
      // While the menu lives, the timeout is kept in a member so that another start replaces it.
      // Otherwise a free-standing timer does the job, and the spinner still cannot stay forever.
      if (self && self->alive_) {
        timers().cancel(self->partyTimeoutTimer_);
        self->partyTimeoutTimer_ = self->later(
            kStartPartyTimeoutMs, [removeSpinner](mainMenuUiClass&) { removeSpinner(); });
      } else {
        timers().performWithDelay(kStartPartyTimeoutMs,
                                  [removeSpinner](const engine::TimerEvent&) { removeSpinner(); });
      }
    });
    o.noFun = DialogFn([removeSpinner] { removeSpinner(); });
    popupuiClass::createPopUp("popups", o);
  }
  // 5.
  lock();
}

// ---- Invite

void mainMenuUiClass::shareInvite() {
  auto& sheet = engine::Runtime::current().service<engine::providers::ShareSheet>();
  const std::string link = inviteLink();
  // iOS gets the system share sheet, and the outside-activity flag is not touched. Elsewhere the
  // flag is raised before the popup opens and its closing callback drops it.
  if (engine::isIOS()) {
    sheet.showActivity({{"string", kInviteMessage}, {"url", link}});
    return;
  }
  setOutsideActivity(true);
  sheet.showSocialPopup("facebook", kInviteMessage, "", {link}, [] { setOutsideActivity(false); });
}

void mainMenuUiClass::pressInvite() {
  menuui::buttonPress("mainmenu_inviteBtn");
  auto* p = menuui::profile();
  if (p && p->isLoggedinUser()) {
    shareInvite();
    return;
  }
  // The entry is looked up by name and may be absent or of another type; the cast turns both into
  // null, which is handled below.
  auto* module = config && config->ui.has("LOGIN_CLASS")
                     ? dynamic_cast<LoginClassModule*>(config->ui.find("LOGIN_CLASS"))
                     : nullptr;
  if (!module) return menuui::note("no account popup; invite does nothing");
  LoginCreateOptions o;
  o.group = topBar_;
  o.callingFrom = "endGameCalss";
  o.msg = kGuestInviteText;
  // create() returns a more general type. The link buttons are added in a second step, and the
  // empty options leave the Facebook button at its normal height.
  auto popup = std::dynamic_pointer_cast<loginClass>(module->create(o));
  if (popup) popup->loginPageFromEndGame(json::object(), [] {});
}

// ---- Leaderboard

void mainMenuUiClass::pressLeaderboard() {
  // 1.
  auto removeSpinner = spinnerRemover(newSpinner());
  menuui::buttonPress("mainmenu_leaderBoardBtn");
  setOutsideActivity(true);
  // The buttons stay off until the timer at the end turns them on, whichever of the three branches
  // runs.
  disableEnableButtons(false);
  if (engine::isIOS()) {
    // 2.
    if (auto* gc = find<GameCenter>()) gc->showLeaderBoard();
    removeSpinner();
  } else if (auto* auth = find<AuthHandler>()) {
    // 3.
    auth->google(
        [removeSpinner](const json&) {
          if (auto* gm = find<GoogleManager>()) gm->showLeaderBoard();
          removeSpinner();
        },
        [removeSpinner](const json&) { removeSpinner(); });
  } else {
    menuui::note("no sign-in handler; no leaderboard");
    removeSpinner();
  }
  // 4.
  timers().cancel(leaderboardTimer_);
  // The release depends on time alone, not on the leaderboard's answer, so the menu recovers even
  // if no callback comes. A second press has cancelled the earlier timer and gets the full hold
  // again.
  leaderboardTimer_ = later(kLeaderboardHoldMs, [](mainMenuUiClass& m) {
    m.disableEnableButtons(true);
    setOutsideActivity(false);
  });
}

// ---- Banner

void mainMenuUiClass::_showBanner() {
  auto* p = menuui::profile();
  if (p && p->getRemoveAdd()) return;
  double delay = p ? p->getAd_time() : 1000;
  // Written as a negated comparison so that NaN is caught along with negative values: -5 and NaN
  // become 1000, while 0 stays 0.
  if (!(delay >= 0)) delay = 1000;
  timers().performWithDelay(delay, [](const engine::TimerEvent&) {
    // Looked up when the delay is over, since the ad object may not exist yet, or no longer, at
    // the time of the call.
    if (auto* ads = find<Admob>()) ads->showBanner([](const json&) {}, [](const json&) {});
  });
}

// ---- Free treasure

void mainMenuUiClass::pressFreeTreasure() {
  if (treasure_) treasure_->play();
  // 5.
  menuui::buttonPress("mainmenu_getFreeTresure");
  lock();
}

// The menu must already be owned by a shared_ptr when this runs. Otherwise the weak pointer taken
// here is empty and the later callbacks would take the menu for gone.
MenuFreeTreasure::MenuFreeTreasure(mainMenuUiClass& menu, ed::Group& topBar, double x, double y,
                                   std::function<void()> onPress)
    : menu_(menu.weak_from_this()) {
  holder_ = ed::newGroup(topBar);
  holder_->setName("freeTreasure");
  holder_->setPosition(x, y);
  button_ = std::make_unique<MenuButton>(*holder_, "rewardBtn", "rewardedadup", "rewardedaddown", 0,
                                         0, AudioManager::ALL_BUTTON, std::move(onPress));
  // The light sweep crosses the button every 4000 ms, clipped to the button's face. A clip
  // rectangle rather than the mask image: a mask moving every frame is recomputed on the CPU
  // each frame, and the window renderer then drops the rest of the menu from such frames.
  const auto& face = button_->group()->children().front();
  // The face's size sets both the clip and the sweep distance; 200 by 120 stands in when the first
  // child is null.
  const double w = face ? face->contentWidth() : 200, h = face ? face->contentHeight() : 120;
  auto clip = ed::newContainer(*button_->group(), w, h);
  clip->setName("sweep");
  // Starts one full width to the left, outside the clip, so it is invisible between sweeps.
  shine_ = menuui::art(*clip, "rewardadshine", -w, 0);
  std::weak_ptr<ed::DisplayObject> weakShine = shine_;
  sweepTimer_ = engine::Runtime::current().timers().performWithDelay(
      4000,
      [weakShine, w](const engine::TimerEvent&) {
        auto s = weakShine.lock();
        if (!s || !s->exists()) return;
        // Each tick puts the light back at the left and starts a move that waits 2000 ms and runs
        // 2000 ms, which fills the 4000 ms period. For a width of 200 it travels from -200 to 200.
        s->setX(-w);
        tr::Props p;
        p.x = w;
        tr::Options o;
        o.time = 2000;
        o.delay = 2000;
        tr::to(s, p, o);
      },
      engine::Timers::kForever, shine_);
  claimed_ = menuui::art(*holder_, "rewardedadclaimed", 0, 0);
  text_ = menuui::label(*holder_, "00:00", 40, 0, 30);
  text_->setName("cooldownText");
  auto* p = menuui::profile();
  // With no profile the cooldown counts as over, so the button is offered. The button and the
  // claimed picture with its text are never shown together.
  const bool over = !p || p->getAdPlayTimerOver();
  button_->setVisible(over);
  claimed_->setVisible(!over);
  text_->setVisible(!over);
}

MenuFreeTreasure::~MenuFreeTreasure() {
  // The poll and countdown timers capture this object and must be cancelled before it goes.
  // Without a runtime there are no timers left to cancel, and asking for the current one would not
  // be valid.
  if (engine::Runtime::currentOrNull()) {
    stop();
    engine::Runtime::current().timers().cancel(sweepTimer_);
  }
}

void MenuFreeTreasure::startPolling() {
  poll();
  auto& t = engine::Runtime::current().timers();
  // Cancelling first keeps a single poll timer even when play() leads here repeatedly.
  t.cancel(pollTimer_);
  std::weak_ptr<mainMenuUiClass> weak = menu_;
  pollTimer_ = t.performWithDelay(
      kPollMs,
      [this, weak](const engine::TimerEvent&) {
        // The menu owns this object's context, so its state is checked before a poll; once it is
        // no longer alive, the timer ends itself.
        auto m = weak.lock();
        if (!m || !m->alive()) {
          engine::Runtime::current().timers().cancel(pollTimer_);
          return;
        }
        poll();
      },
      engine::Timers::kForever, holder_);
}

void MenuFreeTreasure::stop() {
  auto& t = engine::Runtime::current().timers();
  t.cancel(pollTimer_);
  stopCountdown();
}

bool MenuFreeTreasure::polling() const {
  return engine::Runtime::current().timers().pending(pollTimer_);
}
bool MenuFreeTreasure::counting() const {
  return engine::Runtime::current().timers().pending(countdownTimer_);
}

void MenuFreeTreasure::poll() {
  auto* db = menuui::data();
  if (!db) return;
  std::weak_ptr<mainMenuUiClass> weak = menu_;
  // The answer's content is not used here; it is the signal to read the profile again. The
  // treasure is reached through the menu, not through this, because it may have been replaced by
  // the time of the answer.
  db->getTimeLastHePlayedAd(json::object(), [weak](const json&) {
    auto m = weak.lock();
    if (m && m->alive() && m->freeTreasure()) m->freeTreasure()->refresh();
  });
}

void MenuFreeTreasure::refresh() {
  // 1.
  auto* p = menuui::profile();
  const bool over = !p || p->getAdPlayTimerOver();
  // Stopped on both paths, so an old countdown never runs on beside a new one or behind the
  // visible button.
  stopCountdown();
  if (over) {
    // 2.
    button_->setVisible(true);
    claimed_->setVisible(false);
    text_->setVisible(false);
    // Once the button is back there is nothing left to wait for, so polling ends until the next
    // play.
    engine::Runtime::current().timers().cancel(pollTimer_);
    return;
  }
  // 3.
  button_->setVisible(false);
  claimed_->setVisible(true);
  text_->setVisible(true);
  // The profile is not null here, because a missing one has already taken the branch above.
  json left = p->getAndSetTimeRemaningToShowAds();
  auto m =
      left.is_object() && left.contains("minute") ? menuui::numberOf(left["minute"]) : std::nullopt;
  auto s =
      left.is_object() && left.contains("second") ? menuui::numberOf(left["second"]) : std::nullopt;
  // Without both numbers the claimed state stays with its present text, and the next poll tries
  // again.
  if (!m || !s) return;
  // Negative values become 0 and fractions are cut off.
  int mi = static_cast<int>(std::max(0.0, *m)), se = static_cast<int>(std::max(0.0, *s));
  // Takes one second off with a borrow from the minutes: 3:00 becomes 2:59, 2:10 becomes 2:09, and
  // 0:00 stays. The result is written back to the profile before the countdown starts from it.
  if (se > 0) {
    --se;
  } else if (mi > 0) {
    --mi;
    se = 59;
  }
  p->getAndSetTimeRemaningToShowAds(json{{"minute", mi}, {"second", se}});
  startCountdown(mi, se);
}

void MenuFreeTreasure::startCountdown(int m, int s) {
  stopCountdown();
  minutes_ = m;
  seconds_ = s;
  // Shows the current value first and then lowers it, so the fields hold the value for the next
  // tick. From 1:00 the text reads 01:00, then 00:59. At zero it keeps showing 00:00 until a
  // refresh or stop ends the timer.
  auto step = [this] {
    text_->setText(menuui::twoDigits(minutes_) + ":" + menuui::twoDigits(seconds_));
    if (seconds_ > 0) {
      --seconds_;
    } else if (minutes_ > 0) {
      --minutes_;
      seconds_ = 59;
    }
  };
  // Run once at once, so the old text is not left standing for the first interval.
  step();
  countdownTimer_ = engine::Runtime::current().timers().performWithDelay(
      kCountdownMs, [step](const engine::TimerEvent&) { step(); }, engine::Timers::kForever,
      holder_);
}

void MenuFreeTreasure::stopCountdown() {
  engine::Runtime::current().timers().cancel(countdownTimer_);
  countdownTimer_ = {};
}

void MenuFreeTreasure::play() {
  auto* db = menuui::data();
  std::weak_ptr<mainMenuUiClass> weak = menu_;
  // 1. The server records the play before the video shows.
  if (db) {
    // Polling starts from the server's answer, so the first poll already sees the recorded play.
    // Without a data client this step is skipped and the video is still offered.
    db->setTimeWhenPlayAd(json::object(), [weak](const json&) {
      auto m = weak.lock();
      if (m && m->alive() && m->freeTreasure()) m->freeTreasure()->startPolling();
    });
  }
  // 2.
  auto* admob = find<Admob>();
  if (admob) admob->hide();
  // 3.
  auto* p = menuui::profile();
  const json from = p ? p->getAddsShownFrom() : json();
  AdWrapperBase* wrapper = nullptr;
  // The number 1 selects the first wrapper; any other value, including a missing profile or a
  // non-number, selects the second.
  if (menuui::numberOf(from) == 1.0) {
    wrapper = admob;
  } else {
    wrapper = find<unityAds>();
  }
  // Leaves before the outside-activity flag is raised, because no ad callback would come to lower
  // it.
  if (!wrapper) {
    menuui::note("no ad wrapper; no free treasure");
    return;
  }
  // 4.
  setOutsideActivity(true);
  wrapper->showRewarded(
      [weak](const json&) {
        // The chest appears after a short delay and does not need the menu to be alive; only the
        // banner that follows it does.
        engine::Runtime::current().timers().performWithDelay(
            kAfterAdMs, [weak](const engine::TimerEvent&) {
              treasureAnimClass::Params chest;
              chest.isReward = true;
              chest.isPurchase = true;
              chest.showBanner = [weak] {
                if (auto m = weak.lock(); m && m->alive()) m->_showBanner();
              };
              treasureAnimClass::new_(chest);
            });
        setOutsideActivity(false);
      },
      [weak](const json&) {
        // This path gives no chest: the flag drops at once and the banner returns after the same
        // delay.
        setOutsideActivity(false);
        engine::Runtime::current().timers().performWithDelay(
            kAfterAdMs, [weak](const engine::TimerEvent&) {
              if (auto m = weak.lock(); m && m->alive()) m->_showBanner();
            });
      });
}

void MenuFreeTreasure::slideBy(double dy, double ms) {
  if (!holder_ || !holder_->exists()) return;
  tr::Props p;
  // The target is relative to the present position: from y = 100 a dy of -300 leads to -200. A
  // call during a running slide therefore counts from wherever the holder is at that moment.
  p.y = holder_->y() + dy;
  tr::Options o;
  o.time = ms;
  tr::to(holder_, p, o);
}

}  // namespace client
