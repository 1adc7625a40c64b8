// The link panel of the account popup and its Facebook and Google link flows.
#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <exception>

#include "CustomConfig.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/popupuiParts.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace {

using nlohmann::json;
namespace ed = engine::display;
namespace parts = popup_parts;
using Variant = loginClass::LinkVariant;

// The Facebook and Google link buttons of the panel built last.
loginClass::LinkButton& fbLinkBtn() {
  // The function-local static is built on first use and kept for the rest of the run, so it
  // outlives the panel. The view inside it is held weakly, which is why readers go through
  // viewOf() instead of using it directly.
  static loginClass::LinkButton b;
  return b;
}
loginClass::LinkButton& googleLinkBtn() {
  static loginClass::LinkButton b;
  return b;
}

constexpr ed::Color kMessageColor{0, 0, 0, 0.7};

const Note note{"loginClass"};

// find() can come back empty, so callers of this and the next three helpers test the pointer
// before using it, and call again inside callbacks instead of keeping an old pointer.
PomeloNetworker* facade() {
  return find<PomeloNetworker>();
}
ProfileManager* profile() {
  return find<ProfileManager>();
}
dbDealer* dataClient() {
  return find<dbDealer>();
}
AuthHandler* signInFront() {
  return find<AuthHandler>();
}

const engine::RuntimeOptions& runOptions() {
  return engine::Runtime::current().options();
}

// A missing key, null and false count as false; everything else counts as true, including 0 and
// the empty string. A reply with "error": 0 is therefore treated as an error.
bool truthy(const json& r, const char* key) {
  auto it = r.find(key);
  return it != r.end() && !it->is_null() && *it != false;
}
// A value of another type reads as the empty string, so a numeric uid such as 12 is handled like a
// missing one and get() cannot throw.
std::string textOf(const json& r, const char* key) {
  auto it = r.find(key);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The popup variant leaves this profile flag alone; the panel and page variants raise it when a
// flow starts and drop it when the flow ends.
void setFlag(Variant v, bool live) {
  if (v == Variant::Popup) return;
  if (auto* p = profile()) p->setFaceNGmailIsLive(live);
}

void event(const std::string& name, const json& value = nullptr) {
  parts::press(popupuiClass::host(), name, value);
}

// Goes through currentOrNull() so that a cancel during shutdown, with no runtime left, does
// nothing instead of failing.
engine::Timers* timers() {
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? &rt->timers() : nullptr;
}
// The handle is emptied even when there is no timer service, so a second cancel of the same handle
// has no effect.
void cancel(std::optional<engine::TimerHandle>& h) {
  if (h) {
    if (auto* t = timers()) t->cancel(*h);
  }
  h.reset();
}

// A weak pointer that still locks is not enough: the group may already be removed from the display
// while something holds the object. Both cases come back as null.
std::shared_ptr<ed::Group> viewOf(const loginClass::LinkButton& b) {
  auto v = b.view.lock();
  return v && v->exists() ? v : nullptr;
}

}  // namespace

// ---- the buttons

std::shared_ptr<ed::Group> loginClass::fbLinkButton() {
  return viewOf(fbLinkBtn());
}
std::shared_ptr<ed::Group> loginClass::googleLinkButton() {
  return viewOf(googleLinkBtn());
}
bool loginClass::fbLinkButtonEnabled() {
  return *fbLinkBtn().enabled;
}
bool loginClass::googleLinkButtonEnabled() {
  return *googleLinkBtn().enabled;
}

// The result keeps one slot per button in creation order, with null for a view that is gone, so an
// index means the same button throughout.
std::vector<std::shared_ptr<ed::Group>> loginClass::popupButtons() const {
  std::vector<std::shared_ptr<ed::Group>> out;
  for (const auto& b : popupButtons_)
    out.push_back(viewOf(b));
  return out;
}
std::vector<std::shared_ptr<ed::Group>> loginClass::pageButtons() const {
  std::vector<std::shared_ptr<ed::Group>> out;
  for (const auto& b : pageButtons_)
    out.push_back(viewOf(b));
  return out;
}

// The press handler captures a copy of the button's enabled pointer, not of its value. Turning the
// flag off later through any copy of the LinkButton therefore blocks a button already on screen.
// The flag is read at release, so a touch that began while the button was enabled is still ignored
// if it was disabled in between.
loginClass::LinkButton loginClass::makeButton(ed::Group& parent, const char* up, const char* down,
                                              double x, double y, std::function<void()> onRelease) {
  LinkButton b;
  auto enabled = b.enabled;
  b.view = parts::button(popupuiClass::host(), parent, "login", up, down, x, y, "ALL_BUTTON",
                         [enabled, onRelease = std::move(onRelease)] {
                           if (*enabled && onRelease) onRelease();
                         });
  return b;
}

// Works on the buttons of linkVariant_, so a flow must set that field before it calls this. On the
// page the guest button is switched together with the two provider buttons.
void loginClass::setLinkButtons(bool enabled) {
  switch (linkVariant_) {
    case Variant::Panel:
      *fbLinkBtn().enabled = enabled;
      *googleLinkBtn().enabled = enabled;
      break;
    case Variant::Popup:
      for (auto& b : popupButtons_)
        *b.enabled = enabled;
      break;
    case Variant::Page:
      for (auto& b : pageButtons_)
        *b.enabled = enabled;
      break;
  }
}

// ---- the link panel

void loginClass::loginPageFromEndGame(const json& options, std::function<void()>) {
  // Both display objects are held weakly and may have gone with the popup; without either there is
  // nothing to attach to or to take the position from.
  auto panel = _loginGroupForEndGame.lock();
  auto base = popUpBase.lock();
  if (!panel || !base) {
    note("no panel to hold the link buttons");
    return;
  }
  // Gives the newly built panel one automatic Facebook retry; facebookFailed() uses it up.
  fbRetry_ = true;
  // The button handlers hold the popup weakly, so the buttons alone do not keep it alive after it
  // is closed.
  std::weak_ptr<loginClass> weak = weak_from_this();
  const double x = base->x(), y = base->y();
  auto fb = makeButton(*panel, "loginfbup", "loginfbdown", x, y, [weak] {
    if (auto self = weak.lock()) self->fbExecution();
  });
  panel->toFront();
  auto fbView = viewOf(fb);
  // The Facebook button's height is the unit of the layout. With y = 400 and h = 100 the Google
  // button sits at 510 and the message at 400 - 120 = 280.
  const double h = fbView->contentHeight();
  auto google = makeButton(*panel, "logingoogleup", "logingoogledown", x, y + 1.1 * h, [weak] {
    if (auto self = weak.lock()) self->googleExecution();
  });
  auto googleView = viewOf(google);

  // Decided once, when the panel is built.
  std::string uid, loginType;
  if (auto* p = profile()) {
    uid = p->getUserID().value_or("");
    loginType = p->getloginType().value_or("");
  }
  // rfind with position 0 tests the first character alone: "P12" is linked, "GP1" is not. A linked
  // player whose login type is "g" still gets the Facebook button, one with type "f" gets neither,
  // and an unlinked player gets both.
  const bool linked = uid.rfind('P', 0) == 0;
  fbView->setVisible(!linked || loginType == "g");
  googleView->setVisible(!linked);
  // These copies point to the same enabled flags as the handlers made above, which is how
  // setLinkButtons() reaches the panel. They replace the buttons of the panel built before.
  fbLinkBtn() = fb;
  googleLinkBtn() = google;

  // With this option the Facebook button moves down by half its height, from 400 to 450 for h =
  // 100. This has to come before the label is made, because the label takes its position from the
  // button: it then lands at 330 instead of 280.
  if (options.is_object() && options.contains("fb") && options["fb"] == true) {
    fbView->setY(y + h / 2);
  }
  auto msg = parts::label(popupuiClass::host(), *panel, msgToDisplay, 48, parts::cx(),
                          fbView->y() - 1.2 * h, fbView->contentWidth(), kMessageColor);
  msg->setName("loginMessage");
}

// ---- the listener set of a pending sign-in

void loginClass::pomeloCallBacks() {
  auto* net = facade();
  if (!net) {
    note("no network facade; no listener set for the sign-in");
    return;
  }
  // Already active (a re-run): the set saved before it stays the screen's own.
  if (pendingSet_ && net->currentCallbacks() == pendingSet_) return;
  std::weak_ptr<loginClass> weak = weak_from_this();
  NetListenerMap set;
  // Joining the lobby while a sign-in is still pending means the connection was lost and came
  // back, so the same provider flow is started again with the same variant. That start takes a new
  // run number, which makes answers to the interrupted attempt stale. With nothing pending, the
  // spinner goes and the previous listener set returns.
  set[PomeloNetworker::ON_JOIN_LOBBY] = [weak](const json&) {
    auto self = weak.lock();
    if (self && self->linkWaiting_ && self->googlePressed) {
      self->runGoogle(self->linkVariant_);
      return;
    }
    if (self && self->linkWaiting_ && self->fbPressed) {
      self->runFacebook(self->linkVariant_);
      return;
    }
    if (self) self->removeSpinner();
    if (auto* n = facade()) n->loadPrevCallback();
  };
  // The link must come back even while the provider has the player: reload() would not.
  set[PomeloNetworker::ON_DISCONNECT] = [](const json&) {
    if (auto* n = facade()) n->rejoinKeepingListeners();
  };
  // The set is kept as a member so that later calls can tell by identity whether it is still the
  // active one.
  pendingSet_ = makeListenerSet(std::move(set));
  net->setCallbacks(pendingSet_);
}

// Steps back only while this popup's own set is current. If another screen has installed its
// listeners since, stepping back here would take away that screen's set. Calling it for the popup
// variant, which installs no set of its own, is harmless for the same reason.
void loginClass::restoreListeners() {
  auto* net = facade();
  if (net && pendingSet_ && net->currentCallbacks() == pendingSet_) net->loadPrevCallback();
}

// ---- shared steps

void loginClass::newFullSpinner() {
  // The old spinner has to go before its handle is overwritten, or this object could no longer
  // remove it.
  removeSpinner();
  _spinnerObj = spinnerModule::get().new_(
      json{{"x", parts::cx()}, {"y", parts::cy()}, {"loadingSpinner", false}});
}

// Adds the device's present identity to whatever the provider returned, overwriting keys of the
// same name. The uid is the one from before the link, and an empty string when there is no profile
// or no id. A non-object input is replaced by an empty object, since keys cannot be set on other
// JSON types such as a string.
json loginClass::completeCode(json code) const {
  if (!code.is_object()) code = json::object();
  auto* p = profile();
  code["uid"] = p ? json(p->getUserID().value_or("")) : json("");
  code["notToken"] = p ? p->getNotificationToken() : std::string();
  code["platform"] =
      linkVariant_ == Variant::Page ? runOptions().platform : (engine::isIOS() ? "ios" : "android");
  return code;
}

// One guard exists at a time: arming it for the server's reply replaces the one for the provider's
// answer, so each stage gets its own full time limit. With no timer service the stage simply runs
// without a limit.
void loginClass::guard(std::uint64_t run, double ms, std::function<void()> onTimeout) {
  cancel(linkGuard_);
  auto* t = timers();
  if (!t) return;
  std::weak_ptr<loginClass> weak = weak_from_this();
  linkGuard_ = t->performWithDelay(ms, [weak, run, onTimeout](const engine::TimerEvent&) {
    auto self = weak.lock();
    // Cancelling covers the usual case; the run number also catches a timeout that belongs to an
    // attempt already replaced.
    if (!self || self->linkRun_ != run) return;
    // Emptied before the callback, because the callback may go on to cancel or arm guards and must
    // not find the handle of a timer that has already fired.
    self->linkGuard_.reset();
    onTimeout();
  });
}

// Called before a new run number is taken, so that no timer of the previous attempt is left
// running beside the new one.
void loginClass::stopLinkTimers() {
  cancel(linkGuard_);
  cancel(reenableTimer_);
  cancel(retryTimer_);
  cancel(pageTimer_);
}

// The common exit for failures outside the provider step. It accepts only the current run, then
// undoes what the start of a flow did: timers, waiting state, disabled buttons, profile flag,
// spinners and listeners. Unlike facebookFailed() it never retries.
void loginClass::linkFailed(std::uint64_t run, const std::string& why) {
  if (run != linkRun_) return;
  note(why + "; the link buttons are usable again");
  ++linkRun_;  // whatever of this attempt comes later finds nothing to do
  stopLinkTimers();
  linkWaiting_ = false;
  setLinkButtons(true);
  setFlag(linkVariant_, false);
  removeSpinner();
  spinnerModule::get().removeAllInstance();
  restoreListeners();
}

// ---- Facebook

void loginClass::fbExecution() {
  runFacebook(Variant::Panel);
}

void loginClass::runFacebook(Variant variant) {
  // Set first, because setLinkButtons(), completeCode() and the failure paths all read the variant
  // from this field.
  linkVariant_ = variant;
  // The two pressed flags are kept opposite, so the lobby listener knows which provider to
  // restart.
  fbPressed = true;
  googlePressed = false;
  // The popup variant keeps the listeners that are already active; the other two install the
  // pending set before the player leaves for the provider.
  if (variant != Variant::Popup) pomeloCallBacks();
  setLinkButtons(false);
  event(variant == Variant::Page ? "login_fbBtn" : "login_gustFbBtn");
  setFlag(variant, true);
  newFullSpinner();
  stopLinkTimers();
  // The run number identifies this attempt in every callback below. If this is run 4 and it fails,
  // linkRun_ becomes 5, and an answer that still carries 4 is dropped.
  const std::uint64_t run = ++linkRun_;
  linkWaiting_ = true;
  // On the page the buttons come back after this delay even if Facebook has not answered, so the
  // player can choose another way in. Pressing one starts a new run and makes this one stale.
  if (variant == Variant::Page) {
    std::weak_ptr<loginClass> weak = weak_from_this();
    pageTimer_ =
        timers()->performWithDelay(kFacebookRetryMs, [weak, run](const engine::TimerEvent&) {
          auto self = weak.lock();
          if (!self || self->linkRun_ != run) return;
          self->pageTimer_.reset();
          self->setLinkButtons(true);
        });
  }
  // The simulator skips the provider and feeds a configured code into the same path as a real
  // answer. A missing, non-string or empty setting ends the attempt through linkFailed(), so no
  // retry is spent on it.
  if (engine::isSimulator()) {
    const auto& settings = runOptions().settings;
    auto it = settings.find(kSimulatorFacebookCodeSetting);
    if (it == settings.end() || !it->is_string() || it->get<std::string>().empty()) {
      linkFailed(run, "no simulator Facebook code is set in this build");
      return;
    }
    facebookSignedIn(run, json{{"code", *it}});
    return;
  }
  askFacebook(run);
}

// Shared by the first attempt and the automatic retry; the caller has already taken the run number
// and shown any spinner.
void loginClass::askFacebook(std::uint64_t run) {
  auto* front = signInFront();
  if (!front || !front->getHandler(AuthHandler::kFacebook)) {
    note("no Facebook sign-in on this device");
    // A missing handler takes the same path as a refusal, so the first time it also leads to one
    // delayed retry.
    facebookFailed(run);
    return;
  }
  std::weak_ptr<loginClass> weak = weak_from_this();
  // Armed before the provider is asked, so an answer that arrives at once finds a guard to cancel
  // or replace.
  guard(run, kProviderAnswerTimeoutMs, [weak, run] {
    if (auto self = weak.lock()) {
      note("Facebook did not answer");
      self->facebookFailed(run);
    }
  });
  // Held by the callbacks: an answer after the popup's teardown still runs its steps.
  auto self = shared_from_this();
  front->facebook([self, run](const json& result) { self->facebookSignedIn(run, result); },
                  [self, run](const json&) { self->facebookFailed(run); });
}

void loginClass::facebookSignedIn(std::uint64_t run, json result) {
  if (run != linkRun_) {
    note("a Facebook answer of an earlier attempt; ignored");
    return;
  }
  // The answer is in, so the delayed steps that would enable the buttons or clear the spinners
  // must not fire during the server request.
  cancel(reenableTimer_);
  cancel(pageTimer_);
  // Treated as a provider failure, which can still use the retry, whereas the problems further
  // down end the attempt.
  if (!result.is_object()) {
    note("Facebook answered without a sign-in result");
    facebookFailed(run);
    return;
  }
  // The buttons are usable again before the server has replied. A press in that time starts
  // another run, and handleReply() then drops the reply to this one.
  setLinkButtons(true);
  auto* db = dataClient();
  if (!db) {
    linkFailed(run, "no data-handler client for the Facebook sign-in");
    return;
  }
  // The completed object is sent nested under a "code" key, so a provider field named "code" ends
  // up at code.code in the request.
  const json code = completeCode(std::move(result));
  std::weak_ptr<loginClass> weak = weak_from_this();
  guard(run, kServerReplyTimeoutMs, [weak, run] {
    if (auto self = weak.lock()) self->linkFailed(run, "no answer to the Facebook sign-in");
  });
  auto self = shared_from_this();
  db->facebookLogin(json{{"code", code}},
                    [self, run](const json& reply) { self->handleReply(run, true, reply); });
}

// Has two outcomes. With the retry already used, the attempt is closed and the screen restored.
// With the retry left, the flow stays pending with its listeners in place and the buttons still
// disabled, and Facebook is asked again after a delay.
void loginClass::facebookFailed(std::uint64_t run) {
  if (run != linkRun_) return;
  event(linkVariant_ == Variant::Page ? "actn_failed_fbLogin" : "actn_failed_gustfbLogin");
  cancel(reenableTimer_);
  cancel(linkGuard_);
  cancel(pageTimer_);
  setFlag(linkVariant_, false);
  if (!fbRetry_) {
    // Taken before the clean-up so that a late answer from this attempt no longer matches.
    ++linkRun_;
    linkWaiting_ = false;
    removeSpinner();
    spinnerModule::get().removeAllInstance();
    setLinkButtons(true);
    restoreListeners();
    return;
  }
  // Spent before the second attempt starts, so a second failure takes the branch above and the
  // retries cannot loop.
  fbRetry_ = false;
  setFlag(linkVariant_, true);
  newFullSpinner();
  // The retry is a run of its own: an answer to the first request that arrives during the wait is
  // ignored. Both timers below carry this new number and stop mattering if the player starts
  // something else.
  const std::uint64_t next = ++linkRun_;
  std::weak_ptr<loginClass> weak = weak_from_this();
  auto* t = timers();
  retryTimer_ = t->performWithDelay(kFacebookRetryMs, [weak, next](const engine::TimerEvent&) {
    auto self = weak.lock();
    if (!self || self->linkRun_ != next) return;
    self->retryTimer_.reset();
    self->askFacebook(next);
  });
  // Side by side with the retry: the retried sign-in runs without a spinner.
  reenableTimer_ = t->performWithDelay(kFacebookRetryMs, [weak, next](const engine::TimerEvent&) {
    auto self = weak.lock();
    if (!self || self->linkRun_ != next) return;
    self->reenableTimer_.reset();
    spinnerModule::get().removeAllInstance();
    self->_spinnerObj.reset();
    self->setLinkButtons(true);
  });
}

// ---- Google

void loginClass::googleExecution() {
  runGoogle(Variant::Panel);
}

// Follows the same opening steps as runFacebook(), with two differences: a failure is final, and
// the page buttons stay disabled until the attempt ends.
void loginClass::runGoogle(Variant variant) {
  linkVariant_ = variant;
  fbPressed = false;
  googlePressed = true;
  if (variant != Variant::Popup) pomeloCallBacks();
  setLinkButtons(false);
  setFlag(variant, true);
  newFullSpinner();
  event(variant == Variant::Page ? "login_gmailBtn" : "login_gustGmailBtn");
  stopLinkTimers();
  const std::uint64_t run = ++linkRun_;
  linkWaiting_ = true;

  auto* front = signInFront();
  const bool ios = engine::isIOS();
  // On iOS availability depends on a configured class, elsewhere on a registered handler, matching
  // the two different calls made below.
  const bool available = front && (ios ? config && config->class_.has("GOOGLE_MANAGER_IOS")
                                       : front->getHandler(AuthHandler::kGoogle) != nullptr);
  if (!available) {
    note("no Google sign-in on this device");
    googleFailed(run);
    return;
  }
  std::weak_ptr<loginClass> weak = weak_from_this();
  guard(run, kProviderAnswerTimeoutMs, [weak, run] {
    if (auto self = weak.lock()) {
      note("Google did not answer");
      self->googleFailed(run);
    }
  });
  // The callbacks own the popup, so the clean-up or the account switch still runs if it was closed
  // while the player was with Google.
  auto self = shared_from_this();
  auto failed = [self, run](const json&) { self->googleFailed(run); };
  if (ios) {
    front->googleIos(
        [self, run](const json& result) {
          // On iOS the result is an access token, sent as gToken with "code" set to true; the
          // other branch sends an auth code as the value of "code". An empty or non-string value
          // counts as a failed sign-in in both.
          const std::string token = result.is_object() ? textOf(result, "accessToken") : "";
          if (token.empty()) {
            note("Google answered without an access token");
            self->googleFailed(run);
            return;
          }
          self->googleSignedIn(run, json{{"code", true}, {"gToken", token}});
        },
        failed);
    return;
  }
  front->google(
      [self, run](const json& result) {
        const std::string code = result.is_object() ? textOf(result, "code") : "";
        if (code.empty()) {
          note("Google answered without an auth code");
          self->googleFailed(run);
          return;
        }
        self->googleSignedIn(run, json{{"code", code}});
      },
      failed);
}

// Unlike the Facebook path, this leaves the buttons disabled while the server is asked;
// handleReply() does not enable them either, so a panel that remains relies on a failure path for
// that.
void loginClass::googleSignedIn(std::uint64_t run, json code) {
  if (run != linkRun_) {
    note("a Google answer of an earlier attempt; ignored");
    return;
  }
  auto* db = dataClient();
  if (!db) {
    linkFailed(run, "no data-handler client for the Google sign-in");
    return;
  }
  code = completeCode(std::move(code));
  // On the page the flag is dropped once Google has answered; the panel keeps it raised until the
  // server has replied.
  if (linkVariant_ == Variant::Page) setFlag(linkVariant_, false);
  std::weak_ptr<loginClass> weak = weak_from_this();
  guard(run, kServerReplyTimeoutMs, [weak, run] {
    if (auto self = weak.lock()) self->linkFailed(run, "no answer to the Google sign-in");
  });
  auto self = shared_from_this();
  db->googleLogin(json{{"code", code}},
                  [self, run](const json& reply) { self->handleReply(run, false, reply); });
}

void loginClass::googleFailed(std::uint64_t run) {
  if (run != linkRun_) return;
  // Advancing the number first makes later answers and timeouts of this attempt stale. The
  // clean-up then matches the final branch of facebookFailed().
  ++linkRun_;
  stopLinkTimers();
  linkWaiting_ = false;
  setLinkButtons(true);
  event(linkVariant_ == Variant::Page ? "actn_failed_GamilLogin" : "actn_faild_gustGmailLogin");
  setFlag(linkVariant_, false);
  removeSpinner();
  spinnerModule::get().removeAllInstance();
  restoreListeners();
}

// ---- the server's answer

void loginClass::switchAccount(std::uint64_t run, const std::string& uid, const std::string& key,
                               const char* loginType, std::function<void()> next) {
  // Moves the connection to the other account first and writes the profile only once that is
  // confirmed, so a refused or unanswered switch leaves the stored id and key unchanged.
  auto* net = facade();
  if (!net) {
    linkFailed(run, "no network facade for the account switch");
    return;
  }
  std::weak_ptr<loginClass> weak = weak_from_this();
  guard(run, kServerReplyTimeoutMs, [weak, run] {
    if (auto self = weak.lock()) self->linkFailed(run, "no answer to the account switch");
  });
  auto self = shared_from_this();
  // Copied into a string because the callback runs after this function has returned and should not
  // depend on the caller's pointer.
  const std::string type = loginType;
  net->updateUID(uid, [self, run, uid, key, type, next](const json&) {
    auto* p = profile();
    if (run != self->linkRun_) {
      // Too late: the flow already went back to the panel. The link follows the device's account
      // again, so its later requests are not judged against the other account's key.
      note("the account switch was answered too late; the link goes back to this account");
      auto* n = facade();
      // Nothing has been written to the profile on this path, so getUserID() still gives the
      // account the device had before.
      if (n && p && p->getUserID()) n->updateUID(*p->getUserID(), nullptr);
      return;
    }
    cancel(self->linkGuard_);
    if (p) {
      // Id, key and type are stored before next() runs, because the steps in it load details and
      // open screens for the new account.
      p->setUserID(uid);
      p->setsecretKey(key);
      // An empty type, as passed for a new guest, keeps the login type already stored.
      if (!type.empty()) p->setloginType(type);
    }
    if (next) next();
  });
}

// Sorts the reply into refused, new account, level conflict or known account, in that order; the
// first match wins. A branch that recognises its case but lacks the uid or key leaves handled
// false, and the listeners are then restored at the end.
void loginClass::handleReply(std::uint64_t run, bool facebook, const json& reply) {
  if (run != linkRun_) {
    note("a sign-in reply of an earlier attempt; ignored");
    return;
  }
  cancel(linkGuard_);
  linkWaiting_ = false;
  removeSpinner();
  // Copied because a later press can change linkVariant_ before the account switch calls back.
  const Variant variant = linkVariant_;
  const json value = facebook ? "fb" : "Gmail";
  const char* type = facebook ? "f" : "g";
  bool handled = false;

  const bool usable = reply.is_object() && !truthy(reply, "error");
  const std::string uid = usable ? textOf(reply, "uid") : "";
  const std::string key = usable ? textOf(reply, "sK") : "";
  // Both parts are required: the id to move the connection, the key to store with it.
  const bool account = !uid.empty() && !key.empty();
  auto self = shared_from_this();

  if (!usable) {
    note("the sign-in was refused by the server");
  } else if (truthy(reply, "askUsername")) {
    if (account) {
      handled = true;
      // The profile screens and the name dialog wait inside this callback, so they open under the
      // new account and not at all if the switch fails.
      switchAccount(run, uid, key, type, [self, facebook, variant, uid, value] {
        if (auto* db = dataClient()) db->fetchDetails();
        if (facebook && variant == Variant::Panel) self->removeLogin();
        if (facebook && variant == Variant::Popup) {
          if (auto g = self->_loginGroupForPopup.lock()) g->removeSelf();
          self->_loginGroupForPopup.reset();
        }
        self->chooseUserName(json{{"uid", uid}}, [value] { event("registered", value); });
      });
    } else {
      note("a new account without its user id or key");
    }
  } else if (reply.contains("level") && reply["level"].is_number() && account &&
             (profile() ? profile()->getLevel() : 0) > reply["level"].get<double>()) {
    // Reached when the device's level is strictly higher than the account's, for example 12
    // against 5. No switch happens here; both levels are handed on so the conflict can be settled
    // first. With 12 against 12 the next branch switches directly.
    handled = true;
    if (auto* p = profile()) p->setloginType(std::string(type));
    // Built before removeLogin(), so the data for the next dialog does not depend on the popup
    // being taken down.
    const json conflict = {{"uid", uid},
                           {"sK", key},
                           {"previousLevel", reply["level"]},
                           {"currentLevel", profile() ? profile()->getLevel() : 0}};
    removeLogin();
    loadPreviousLevel(conflict);
  } else if (truthy(reply, "isPresent") ||
             (reply.contains("level") && reply["level"].is_number())) {
    if (account) {
      handled = true;
      // Read now because the reply is only a reference and the callback runs later. A reply that
      // has just a level switches too, but does not report the login event.
      const bool present = truthy(reply, "isPresent");
      switchAccount(run, uid, key, type, [self, present, value] {
        self->_fetchDetailsandGotoMainMenu();
        if (present) event("actn_login", value);
      });
    } else {
      note("a known account without its user id or key");
    }
  }
  // Dropped as soon as the reply is sorted, without waiting for an account switch that may still
  // be running.
  setFlag(variant, false);

  // Tested apart from the chain above, so an update can apply to a reply that matched none of its
  // branches as well as to one that did.
  if (facebook && variant != Variant::Page && usable && truthy(reply, "fbUpdate")) {
    handled = true;
    if (auto* p = profile()) p->setloginType(std::string("f"));
    const std::string picture = textOf(reply, "picture");
    // Without a picture the stored one stays and no avatar change is requested; the avatars are
    // still rebuilt below.
    if (!picture.empty()) {
      if (auto* p = profile()) p->setProfileURL(picture);
      if (auto* db = dataClient()) {
        db->changeCurrentavatar(json{{"Aid", "a26"}}, [](const json&) {
          // Looked up when the answer arrives, since either screen may have been closed or opened
          // in the meantime.
          if (auto screen = find<ProfileScreen>()) screen->createProfile({{"picChange", true}});
          if (auto levelMap = find<BackGroundScreen>()) levelMap->updateLevel();
        });
      }
    }
    if (auto screen = find<ProfileScreen>()) screen->createAvathars();
    removeAll();
  }
  // Covers refusals and incomplete replies: the pending listener set is taken off again so the
  // screen gets its own back.
  if (!handled) {
    note("the sign-in reply named no account to link; nothing changed");
    restoreListeners();
  }
}

// ---- the host kind "backGroundClass"

void loginClass::loginPopUp() {
  // Lays the buttons out in the popup's own frame. The weak pointers are checked first because the
  // popup may already be gone.
  auto holder = _loginGroupForPopup.lock();
  auto frame = popupFrame_.lock();
  if (!holder || !frame) {
    note("no panel for the sign-in buttons");
    return;
  }
  fbRetry_ = true;
  std::weak_ptr<loginClass> weak = weak_from_this();
  const double x = frame->x(), y = frame->y();
  auto google = makeButton(*holder, "logingoogleup", "logingoogledown", x, y, [weak] {
    if (auto self = weak.lock()) self->runGoogle(Variant::Popup);
  });
  // The Google button is made first because its height sets the layout. With y = 400 and h = 100
  // it moves to 460 and the Facebook button goes to 570, the same 1.1 h spacing as on the panel.
  const double h = viewOf(google)->contentHeight();
  viewOf(google)->setY(y + 0.6 * h);
  auto fb = makeButton(*holder, "loginfbup", "loginfbdown", x, y + 1.7 * h, [weak] {
    if (auto self = weak.lock()) self->runFacebook(Variant::Popup);
  });
  popupButtons_ = {google, fb};
  if (auto g = _group.lock()) g->toFront();
}

// ---- the first-run page

void loginClass::loginPage() {
  auto group = _group.lock();
  if (!group) {
    note("the popup is gone; no sign-in page");
    return;
  }
  event("action_loginPage");
  fbRetry_ = true;
  auto page = ed::newGroup(group);
  page->setName("_loginBtnGroup");
  _loginBtnGroup = page;
  std::weak_ptr<loginClass> weak = weak_from_this();
  const double x = parts::cx();
  // The three buttons are placed up from the lower screen edge, 180 units apart. With a centre of
  // 960 and a height of 1920 the edge is 1920 and they sit at 1320, 1500 and 1680.
  const double bottom = parts::cy() + parts::screenH() / 2;
  auto fb = makeButton(*page, "loginfbup", "loginfbdown", x, bottom - 600, [weak] {
    if (auto self = weak.lock()) self->runFacebook(Variant::Page);
  });
  auto google = makeButton(*page, "logingoogleup", "logingoogledown", x, bottom - 420, [weak] {
    if (auto self = weak.lock()) self->runGoogle(Variant::Page);
  });
  auto guest = makeButton(*page, "playasguestup", "playasguestdown", x, bottom - 240, [weak] {
    auto self = weak.lock();
    if (!self) return;
    event("login_guestBtn");
    // The guest path uses the page variant so that all three buttons are disabled together and
    // linkFailed() can enable them again.
    self->linkVariant_ = Variant::Page;
    self->setLinkButtons(false);
    self->stopLinkTimers();
    // A guest request shares the run counter with the providers, so pressing it makes an
    // unfinished Facebook or Google attempt stale.
    const std::uint64_t run = ++self->linkRun_;
    auto* db = dataClient();
    if (!db) {
      self->linkFailed(run, "no data-handler client for a new guest");
      return;
    }
    self->guard(run, kServerReplyTimeoutMs, [weak, run] {
      if (auto s = weak.lock()) s->linkFailed(run, "no answer to the new guest");
    });
    db->createNewGuestUser(json::object(), [self, run](const json& reply) {
      if (run != self->linkRun_) return;
      const std::string uid = reply.is_object() ? textOf(reply, "uid") : "";
      if (uid.empty()) {
        self->linkFailed(run, "a new guest without a user id");
        return;
      }
      // This arms a fresh guard for the second request. Only the uid was checked; a reply without
      // "sK" stores an empty key.
      self->switchAccount(run, uid, textOf(reply, "sK"), "",
                          [self] { self->_fetchDetailsandGotoMainMenu(); });
    });
  });
  pageButtons_ = {fb, google, guest};
  const std::string uid = profile() ? profile()->getUserID().value_or("") : "";
  const bool linked = uid.rfind('P', 0) == 0;
  viewOf(fb)->setVisible(!linked);
  viewOf(google)->setVisible(!linked);
  // An empty uid shows all three buttons, "G5" hides the guest button because that player already
  // has a guest account, and "P5" hides all three.
  viewOf(guest)->setVisible(!linked && uid.rfind('G', 0) != 0);
}

}  // namespace client
