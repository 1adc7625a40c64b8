#include "scripts/class/Admob.hpp"

namespace client {

namespace {
const RegisterModule kModule("scripts/class/Admob",
                             [] { return std::make_shared<Admob>(AdHost::fromConfig()); });
}  // namespace

Admob::Admob(AdHost host) : AdWrapperBase(std::move(host)) {
  init();
}

void Admob::init() {
  // Without a network there is nothing to start; its ids stay settings of the build.
}

void Admob::listener(const engine::ads::AdEvent& event) {
  const std::string& phase = event.phase;
  if (phase == "closed") {
    callSuccess();
  } else if (phase == "reward") {
    callSuccess(true);
  } else if (phase == "failed") {
    callFailure();
  } else if (phase == "loaded" && event.type == "banner") {
    _bannerLoaded = true;
  }
}

void Admob::showInterstitial(Callback cb, Callback eb, bool flag) {
  if (simulator()) {
    // Nothing can show here; the caller still gets its one answer.
    if (eb) eb(nullptr);
    return;
  }
  store(std::move(cb), std::move(eb));
  if (!flag) {
    handTo("UNITYADS", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showInterstitial(std::move(c), std::move(e), true);
    });
    return;
  }
  callFailure();
}

void Admob::showRewarded(Callback cb, Callback eb, bool flag) {
  store(std::move(cb), std::move(eb));
  if (!flag) {
    handTo("UNITYADS", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showRewarded(std::move(c), std::move(e), true);
    });
    return;
  }
  callFailure();
}

void Admob::showBanner(Callback cb, Callback eb) {
  if (host().promoImageShown && host().promoImageShown()) {
    hide();
    return;
  }
  if (simulator()) return;
  store(std::move(cb), std::move(eb));
  // No banner ever loads: the request fails at once and the banner stays hidden.
  callFailure();
  hide();
  bool removeAds = host().removeAds && host().removeAds();
  std::string scene = host().currentSceneName ? host().currentSceneName() : std::string();
  if (removeAds || scene != "scripts.scenes.MainmenuScene") hide();
}

void Admob::hide() {
  if (_group) {
    auto remove = std::move(_group);
    _group = nullptr;
    remove();
  }
  _bannerCalled = false;
}

double Admob::getHeight() const {
  if (!_height || *_height == 0) return 80;
  return *_height;
}

bool Admob::isBannerShown() const {
  return static_cast<bool>(_group) || _bannerCalled;
}

void Admob::showRemoveAd(const std::function<void()>& done) {
  // Only with a loaded banner, which never happens here.
  if (!_bannerLoaded) return;
  if (done) done();
}

void Admob::loadHeight() {
  after(50, [] {});
}

}  // namespace client
