/*
 * Runs one ad request at a time for the wrappers built on it, reaching the app through the AdHost
 * functions. store keeps the caller's two callbacks; the request then ends through callSuccess,
 * callFailure or the watchdog, or moves to another wrapper through handTo. Completing or handing
 * on a request clears both callbacks, so its caller is not answered twice. Blockers are mostly
 * taken down by delayed timers, and a generation number keeps an old timer off a newer blocker.
 */
#include "scripts/class/adWrapperBase.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/scene/SceneManager.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/Settings.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popUpDecider.hpp"

namespace client {

AdHost AdHost::fromRuntime() {
  AdHost h;
  h.isIOS = [] { return engine::isIOS(); };
  h.isSimulator = [] { return engine::isSimulator(); };
  const nlohmann::json* ads = settings::value("ads");
  if (ads && ads->is_object() && ads->contains("ids") && (*ads)["ids"].is_object()) {
    h.settings = (*ads)["ids"];
  }
  return h;
}

AdHost AdHost::fromConfig() {
  AdHost h = fromRuntime();
  h.developerMode = client::developerMode;
  h.find = [](const std::string& key) -> AdWrapperBase* {
    return config ? config->class_.find<AdWrapperBase>(key) : nullptr;
  };
  auto profile = []() -> ProfileManager* { return client::find<ProfileManager>(); };
  // The profile manager is looked up at each call, so one that appears later is found; without
  // one, ads count as not removed.
  h.removeAds = [profile] {
    auto* p = profile();
    return p && p->getRemoveAdd();
  };
  h.setOutsideActivity = [profile](bool on) {
    if (auto* p = profile()) p->setFaceNGmailIsLive(on);
  };
  h.currentSceneName = [] {
    auto* rt = engine::Runtime::currentOrNull();
    auto* scenes = rt ? rt->findService<engine::scene::SceneManager>() : nullptr;
    std::string name = scenes ? scenes->getSceneName() : std::string();
    // Scenes are known by registry key or by module path; the banner asks for the path.
    if (name == "MAINMENU_SCENE" || name.find("MainmenuScene") != std::string::npos) {
      return std::string("scripts.scenes.MainmenuScene");
    }
    return name;
  };
  h.promoImageShown = [] {
    auto* d = popUpDecider::getInstance();
    return d && d->isPopUpBeingShown();
  };
  h.putUpBlocker = []() -> std::function<void()> {
    namespace ed = engine::display;
    auto r = ed::newRect(ed::getOverlay(), ed::contentWidth() / 2, ed::contentHeight() / 2,
                         ed::contentWidth(), ed::contentHeight());
    r->setFillColor(0, 0, 0, 0.1);
    r->setName("adTouchBlocker");
    r->setHitTestable(true);
    r->addTouchListener([](const engine::input::TouchEvent&) { return true; });
    r->addTapListener([](const engine::input::TapEvent&) { return true; });
    r->toFront();
    // The remover holds the rect weakly, so calling it once the rect is gone does nothing.
    std::weak_ptr<ed::Rect> weak = r;
    return [weak] {
      if (auto b = weak.lock()) b->removeSelf();
    };
  };
  return h;
}

AdWrapperBase::AdWrapperBase(AdHost host) : host_(std::move(host)) {}

AdWrapperBase::~AdWrapperBase() {
  disarmWatchdog();
  removeBlockerNow();
}

// With no runtime the handle is empty and fn never runs, so callers cannot count on the timer.
engine::TimerHandle AdWrapperBase::after(double ms, std::function<void()> fn) {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return {};
  return rt->timers().performWithDelay(
      ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); }, 1, liveness_);
}

std::string AdWrapperBase::setting(const std::string& name, const std::string& fallback) const {
  auto it = host_.settings.find(name);
  if (it != host_.settings.end() && it->is_string()) return it->get<std::string>();
  return fallback;
}

void AdWrapperBase::store(Callback cb, Callback eb) {
  // A second request replaces the first, whose caller is not called back.
  disarmWatchdog();
  _cb = std::move(cb);
  _eb = std::move(eb);
}

void AdWrapperBase::callSuccess(const nlohmann::json& value) {
  if (!_cb) return;
  disarmWatchdog();
  removeBlockerAfter(2000);
  auto cb = std::move(_cb);
  // Both callbacks are cleared before the call, so the caller may start a new request from inside
  // it without that request being wiped afterwards.
  _cb = nullptr;
  _eb = nullptr;
  cb(value);
}

void AdWrapperBase::callFailure(const nlohmann::json& value) {
  if (!_eb) return;
  disarmWatchdog();
  removeBlockerAfter(2000);
  auto eb = std::move(_eb);
  _cb = nullptr;
  _eb = nullptr;
  eb(value);
}

void AdWrapperBase::handTo(const std::string& key,
                           const std::function<void(AdWrapperBase&, Callback, Callback)>& next) {
  // Taken out before handOffStep, which clears both fields; the next wrapper then answers the
  // original caller directly.
  auto cb = std::move(_cb);
  auto eb = std::move(_eb);
  handOffStep();
  AdWrapperBase* other = host_.find ? host_.find(key) : nullptr;
  if (!other || other == this) {
    // The next wrapper is missing: the request fails rather than hanging.
    if (eb) eb(nullptr);
    return;
  }
  next(*other, std::move(cb), std::move(eb));
}

void AdWrapperBase::handOffStep() {
  _cb = nullptr;
  _eb = nullptr;
  disarmWatchdog();
  removeBlockerAfter(500);
}

void AdWrapperBase::putUpBlocker() {
  removeBlockerNow();
  ++blockerGeneration_;
  if (host_.putUpBlocker) {
    _adImage = host_.putUpBlocker();
  }
  if (!_adImage) _adImage = [] {};
}

void AdWrapperBase::removeBlockerAfter(double ms) {
  if (!_adImage) return;
  // Remove this blocker only: a request started meanwhile may have put up its own.
  auto generation = blockerGeneration_;
  // For example, blocker 1 is due to go in 2000 ms and a new request puts up blocker 2 after 500
  // ms: when the timer fires, 1 no longer equals 2 and blocker 2 stays.
  after(ms, [this, generation] {
    if (generation == blockerGeneration_) removeBlockerNow();
  });
}

void AdWrapperBase::removeBlockerNow() {
  if (!_adImage) return;
  // Cleared before the call, so a remover that leads back here finds nothing left to remove.
  auto remove = std::move(_adImage);
  _adImage = nullptr;
  remove();
}

void AdWrapperBase::armWatchdog() {
  disarmWatchdog();
  watchdog_ = after(kWatchdogMs, [this] {
    // This timer has already fired, so its handle is dropped before callFailure would try to
    // cancel it. The blocker goes at once here, which leaves callFailure's delayed removal nothing
    // to do.
    watchdog_ = {};
    removeBlockerNow();
    if (host_.setOutsideActivity) host_.setOutsideActivity(false);
    callFailure(nullptr);
  });
}

void AdWrapperBase::disarmWatchdog() {
  if (!watchdog_) return;
  if (auto* rt = engine::Runtime::currentOrNull()) rt->timers().cancel(watchdog_);
  watchdog_ = {};
}

}  // namespace client
