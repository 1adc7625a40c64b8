/*
 * Runs a sequence of promotional popups and draws the picture popup that a step chooses.
 * decidingFunc() starts the next step after a short delay; popUp1() and popUp3() either mark
 * themselves done and return to it, or pass a section of the popup data to detailsForPopUp(). That
 * picks a variant and showPopUp() draws it, with a continuation that marks the step and resumes
 * the sequence when the popup closes or can't be shown. The live decider and the host it uses for
 * profile, screens, art and analytics are kept per run, and timers and listeners hold the decider
 * weakly.
 */
#include "scripts/class/popUpDecider.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <fstream>

#include "scripts/Module.hpp"

namespace client {

namespace ed = engine::display;

namespace {

// The screen module "scripts/class/popUpDecider": live while a decider is; callers reach the
// decider itself by its type (create, getInstance).
const RegisterModule kModule("scripts/class/popUpDecider", [] {
  return std::make_shared<ScreenModule>([]() -> std::shared_ptr<Module> {
    // One shared marker stands for "live", so holding it doesn't keep a decider alive.
    static const auto marker = std::make_shared<Module>();
    return popUpDecider::getInstance() ? marker : nullptr;
  });
});

// The module's state for one run.
struct DeciderModule {
  explicit DeciderModule(engine::Runtime&) : host(defaultDeciderHost()) {}
  std::shared_ptr<popUpDecider> current;
  DeciderHost host;
};

DeciderModule& state() {
  return engine::Runtime::current().service<DeciderModule>();
}

// A missing key, a value of another type or a non-object gives an empty string, so odd data in the
// popup file doesn't throw.
std::string textOf(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a real JSON true counts; 1 or "true" gives false.
bool flagOf(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return false;
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

void press(const std::string& event, const nlohmann::json& value = nullptr) {
  popUpDecider::host().analytics->buttonPress(event, value);
}

}  // namespace

// Replaces a live decider. The old one is destroyed before the new one is stored, because
// destroy() clears the current entry only while it still points to itself.
std::shared_ptr<popUpDecider> popUpDecider::create(const nlohmann::json& params) {
  auto d = std::make_shared<popUpDecider>();
  auto& s = state();
  if (s.current) s.current->destroy();
  s.current = d;
  d->_allPopsInof = s.host.profile->getAllPopUpsFile();
  d->_group = ed::newGroup(ed::getOverlay());
  d->_group->setName("popUpDecider");
  // The two origin flags are read only when a group is given; without one both keep their
  // defaults. If both are set, the end of a game wins for the analytics event.
  if (params.is_object() && params.contains("group") && !params["group"].is_null()) {
    d->_fromLoadingScene = flagOf(params, "fromLoadingScene");
    d->_fromEndGame = flagOf(params, "fromEndGame");
    if (d->_fromEndGame) {
      press("popUpSystem_from_EndGame");
    } else if (d->_fromLoadingScene) {
      press("popUpSystem_at_session_start");
    }
  }
  return d;
}

// Looks the state up without creating it, so asking is harmless outside a run. The pointer doesn't
// own the decider and must not be kept past destroy() or the next create().
popUpDecider* popUpDecider::getInstance() {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* s = rt->findService<DeciderModule>();
  return s ? s->current.get() : nullptr;
}

void popUpDecider::setHost(DeciderHost host) {
  state().host = std::move(host);
}

DeciderHost& popUpDecider::host() {
  return state().host;
}

// fn runs only if the decider still exists when the timer fires, which is what lets decidingFunc()
// capture a plain this.
void popUpDecider::after(double ms, std::function<void()> fn) {
  std::weak_ptr<popUpDecider> weak = weak_from_this();
  engine::Runtime::current().timers().performWithDelay(
      ms, [weak, fn = std::move(fn)](const engine::TimerEvent&) {
        if (weak.lock()) fn();
      });
}

// The names match the "from" values passed by popUp1() and popUp3(); any other text marks nothing.
void popUpDecider::markDone(const std::string& from) {
  if (from == "pop1") isPopUp1Shown = true;
  if (from == "pop3") isPopUp3Shown = true;
}

bool popUpDecider::isOtherSceneExist() const {
  return host().screens->isOtherSceneExist();
}

// Called again after each finished step, it reads the two flags to find the next one. For a known
// user with another scene up, the first call leads to popUp1(), the next to popUp3(), and with
// both flags set it ends. In the other cases it may offer the rating prompt.
void popUpDecider::decidingFunc() {
  bool newUser = host().profile->getnewUserOrNot();
  if (isOtherSceneExist() && !newUser) {
    if (!isPopUp1Shown) {
      after(500, [this] { popUp1(); });
    } else if (!isPopUp3Shown) {
      after(500, [this] { popUp3(); });
    }
    return;
  }
  after(500, [] {
    auto& screens = *host().screens;
    // Checked when the timer fires, not when it is set, as the player can leave the level map
    // within the 500 ms.
    if (screens.levelMapUp()) screens.showRateUs();
  });
}

// Offers registration to a user who is neither new nor linked, in a sequence begun at loading or
// after a game, if the popup data has a "register" section. Otherwise the step counts as done at
// once.
void popUpDecider::popUp1() {
  auto& profile = *host().profile;
  bool newUser = profile.getnewUserOrNot();
  bool linked = profile.isLoggedinUser();
  if (!newUser && !linked && (_fromLoadingScene || _fromEndGame) && _allPopsInof.is_object() &&
      _allPopsInof.contains("register")) {
    // The step isn't marked here: markDone("pop1") runs in the continuation, after the popup has
    // closed or been skipped.
    detailsForPopUp(
        {{"receivedTab", _allPopsInof["register"]}, {"imgType", "register"}, {"from", "pop1"}});
    return;
  }
  isPopUp1Shown = true;
  decidingFunc();
}

// Can also be called from the main menu with "fromMain", which passes over the waiting time, may
// bring its own number in "prob" and may pass a continuation.
void popUpDecider::popUp3(const nlohmann::json& params, Continuation callBack) {
  auto& h = host();
  bool fromMain = flagOf(params, "fromMain");
  if (!fromMain && _fromEndGame) {
    double now = h.chance->now();
    double last = h.profile->getPopUpShownTimer();
    // After a game the step is skipped when less than 900 has passed since the stored time: with
    // 1000 stored, 1899 skips and 1900 goes on.
    if (now - last < 900) {
      isPopUp3Shown = true;
      decidingFunc();
      return;
    }
  }
  nlohmann::json share = _allPopsInof.is_object() && _allPopsInof.contains("shareGame")
                             ? _allPopsInof["shareGame"]
                             : nlohmann::json();
  int sessions = h.profile->getSessionCountToday();
  bool available = share.is_object() && !share.empty() && h.profile->getShareGameToday() &&
                   (sessions == 2 || sessions == 4);
  // With 30 as the top, each draw lands in the r <= 30 branch and the sequence goes on. With 40,
  // the draws 31 to 40 end it. Values from 90 up come only from a "prob" given with "fromMain".
  int top = available ? 40 : 30;
  int r = h.chance->random(1, top);
  if (fromMain && params.contains("prob") && params["prob"].is_number()) {
    r = params["prob"].get<int>();
  }
  if (_fromEndGame && r < 90) h.profile->setPopUpShownTimer();
  if (r <= 30) {
    isPopUp3Shown = true;
    decidingFunc();
  } else if (r >= 90) {
    detailsForPopUp({{"receivedTab", share},
                     {"imgType", "shareGame"},
                     {"from", "pop3"},
                     {"fromMain", fromMain}},
                    std::move(callBack));
  }
  // 31 to 89: the sequence ends without a popup.
}

void popUpDecider::detailsForPopUp(const nlohmann::json& params, Continuation mainCb) {
  if (!params.is_object() || !params.contains("receivedTab") ||
      !params["receivedTab"].is_object()) {
    return;
  }
  nlohmann::json variant = variantName(params["receivedTab"]);
  std::string from = textOf(params, "from");
  std::weak_ptr<popUpDecider> weak = weak_from_this();
  // The default continuation holds the decider weakly and copies "from", as it may run long after
  // this call has returned.
  Continuation next = [weak, from] {
    if (auto self = weak.lock()) {
      self->markDone(from);
      self->decidingFunc();
    }
  };
  // A caller's continuation replaces the default one, so the step is then neither marked nor
  // followed by decidingFunc(). It is used only when a variant was found.
  if (mainCb && variant.is_object()) next = mainCb;
  if (variant.is_object() && !textOf(variant, "variantName").empty()) {
    showPopUp({{"imgType", textOf(params, "imgType")},
               {"variant", textOf(variant, "variantName")},
               {"link", variant.value("link", nlohmann::json())},
               {"fromMain", flagOf(params, "fromMain")}},
              next);
    return;
  }
  // Nothing to draw, so the sequence moves on at once.
  next();
}

// Returns an object with the variant's name and link, or false when there is none to use; callers
// test with is_object().
nlohmann::json popUpDecider::variantName(const nlohmann::json& section) const {
  if (!section.is_object() || section.empty()) return false;
  std::size_t n = section.size();
  std::string key = section.begin().key();
  if (n > 1) {
    // Several variants must share one prefix and be numbered from 1. With keys "v1", "v2" and "v3"
    // the prefix is "v", and a pick of 2 gives "v2". A single entry is used under its own key,
    // whatever that is.
    std::string prefix = key.substr(0, key.empty() ? 0 : key.size() - 1);
    int pick = host().chance->random(1, static_cast<int>(n));
    key = prefix + std::to_string(pick);
  }
  auto it = section.find(key);
  // A gap in the numbering ends here: with only "v1" and "v3", a pick of 2 finds nothing.
  if (it == section.end() || !it->is_object()) return false;
  std::string name = textOf(*it, "name");
  if (name.empty()) return false;
  return nlohmann::json{{"variantName", name}, {"link", it->value("link", nlohmann::json())}};
}

// The path is relative to the documents folder. Without a run there is no such folder to ask for,
// so the answer is false.
bool popUpDecider::doesFileExist(const std::string& path) const {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return false;
  std::ifstream in(engine::storage::documentsDir(*rt) / path, std::ios::binary);
  return in.good();
}

// Draws the popup, or calls callBack straight away when the picture can't be used, so the caller's
// sequence doesn't stall. Each early return also removes the group made for this popup.
void popUpDecider::showPopUp(const nlohmann::json& params, Continuation callBack) {
  auto& h = host();
  if (auto old = _popUpGroup.lock()) old->removeSelf();
  auto g = ed::newGroup(*_group);
  _popUpGroup = g;
  std::string imgType = textOf(params, "imgType");
  // For example "register" with the variant "blue" gives "register/blue.png", the path of a
  // downloaded picture under the documents folder.
  std::string file = imgType + "/" + textOf(params, "variant") + ".png";
  std::string origin = flagOf(params, "fromMain") ? "popUp from mainmenu"
                       : _fromEndGame             ? "popUp from endGame"
                                                  : "popUp from session start";
  // The variant's name comes from the remote file: it may name a file, never a path.
  std::string variant = textOf(params, "variant");
  bool safeName = !variant.empty() && variant.find('/') == std::string::npos &&
                  variant.find('\\') == std::string::npos &&
                  variant.find("..") == std::string::npos;
  if (!safeName) engine::print("popUpDecider: ignoring the image name " + variant);
  // The name is tested first, so a refused name is never looked up on disk.
  if (!safeName || !doesFileExist(file)) {
    g->removeSelf();
    if (callBack) callBack();
    return;
  }
  nlohmann::json info;
  try {
    info = h.art->getPngInfo(file);
  } catch (const std::exception& e) {
    // A download that is not a PNG is skipped like a missing one.
    engine::print("popUpDecider: skipping " + file + ": " + e.what());
    g->removeSelf();
    if (callBack) callBack();
    return;
  }
  // A missing or non-numeric size becomes 0 and is sorted out by the check below.
  double w = info.is_object() && info.contains("width") && info["width"].is_number()
                 ? info["width"].get<double>()
                 : 0;
  double hgt = info.is_object() && info.contains("height") && info["height"].is_number()
                   ? info["height"].get<double>()
                   : 0;
  if (w <= 0 || hgt <= 0) {
    engine::print("popUpDecider: skipping " + file + ": no size");
    g->removeSelf();
    if (callBack) callBack();
    return;
  }
  // Set only after the checks, so a skipped picture isn't reported as showing.
  showingPopUp = true;
  popIsActive = true;
  nlohmann::json link = params.value("link", nlohmann::json());
  nlohmann::json record = {{"name", "popUpSystem"},
                           {"link", link},
                           {"popupType", imgType},
                           {"fileName", file},
                           {"popUpFrom", origin}};
  press("showPopUp_popUpSystem", record);
  std::weak_ptr<popUpDecider> weak = weak_from_this();
  // Shared by the dimmer and the close button. The record is captured by value, so the closing
  // event carries the same details as the showing event.
  auto close = [weak, record, callBack] {
    auto self = weak.lock();
    if (!self) return;
    popIsActive = false;
    press("closeBtn_popUpSystem", record);
    // Removal comes before callBack, because callBack may open something new, whose state a later
    // removal would wipe out.
    self->removePopUp();
    if (callBack) callBack();
  };
  _destroyCallBack = close;

  g->toFront();
  auto dim = ed::newRect(*g, ed::contentWidth() / 2, ed::contentHeight() / 2, ed::contentWidth(),
                         ed::contentHeight());
  dim->setFillColor(0, 0, 0, 0.9);
  dim->setName("promoDimmer");
  // Both listeners return true, marking touches on the dimmed area as handled there. The touch
  // listener also closes the popup when the finger lifts.
  dim->addTapListener([](const engine::input::TapEvent&) { return true; });
  dim->addTouchListener([close](const engine::input::TouchEvent& e) {
    if (e.phase == "ended") close();
    return true;
  });
  // The documents folder of the storage facility, as an absolute path.
  auto img = ed::newImageRect(
      *g, (engine::storage::documentsDir(engine::Runtime::current()) / file).string(), w * 2,
      hgt * 2);
  // If the picture can't be created, the dimmer and the close button still let the player out.
  if (img) {
    img->setPosition(ed::contentWidth() / 2, ed::contentHeight() / 2);
    img->setName("promoImage");
    nlohmann::json clickRecord = {
        {"name", "popUpSystem"}, {"link", link}, {"popupType", imgType}, {"popUpFrom", origin}};
    img->addTouchListener(
        [weak, imgType, clickRecord, callBack](const engine::input::TouchEvent& e) {
          // Acts only when the finger lifts, so one touch counts as one click.
          if (e.phase != "ended") return true;
          auto self = weak.lock();
          if (!self) return true;
          press("onClick_popUpSystem", clickRecord);
          auto& hh = host();
          if (imgType == "shareGame") {
            // The flag is up while the share dialog is open and is taken down by the share
            // callback. That callback goes through host() and so doesn't need the decider to be
            // alive. The popup itself stays open.
            hh.profile->setFaceNGmailIsLive(true);
            hh.platform->share("facebook", "Hi there!", hh.platform->storeLink(),
                               [] { host().profile->setFaceNGmailIsLive(false); });
          } else if (imgType == "register") {
            // The popup is removed without its close callback; callBack goes to the login screen
            // instead, so the sequence waits for the login.
            self->removePopUp();
            hh.screens->openLogin("LOGIN TO GET UNLIMITED FUN!", callBack);
          }
          return true;
        });
  }
  // The close button at the top right.
  auto btn = ed::newGroup(*g);
  btn->setName("closeup");
  btn->setPosition(ed::contentWidth() - 110, 160);
  std::shared_ptr<ed::DisplayObject> up = h.art->image(*btn, "settings", "closeup");
  // A plain grey square stands in for missing art, so there is always something to touch.
  if (!up) {
    auto r = ed::newRect(*btn, 0, 0, 120, 120);
    r->setFillColor(0.8, 0.8, 0.8, 1);
    up = r;
  }
  up->addTouchListener([close](const engine::input::TouchEvent& e) {
    if (e.phase == "ended") close();
    return true;
  });
}

// Takes the popup down without running its continuation; callers that want the sequence to go on
// call that themselves. Without a popup it does nothing.
void popUpDecider::removePopUp() {
  auto g = _popUpGroup.lock();
  if (!g) return;
  g->removeSelf();
  _popUpGroup.reset();
  showingPopUp = false;
  popIsActive = false;
  _destroyCallBack = nullptr;
}

// Ends the sequence and removes everything drawn. The pending continuation is dropped, not called.
void popUpDecider::destroy() {
  isPopUp1Shown = false;
  isPopUp3Shown = false;
  showingPopUp = false;
  _fromLoadingScene = false;
  _fromEndGame = false;
  _destroyCallBack = nullptr;
  // popIsActive is shared beyond this object, so it is cleared only if this decider has a popup
  // up.
  if (_popUpGroup.lock()) popIsActive = false;
  if (_group) _group->removeSelf();
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return;
  // A decider already replaced by another one must not clear its successor's entry.
  if (auto* s = rt->findService<DeciderModule>(); s && s->current.get() == this) {
    auto keep = s->current;  // this object lives until the call returns
    s->current.reset();
  }
}

// The app's own set of ports, built for each run's state; setHost() can put another set in its
// place.
DeciderHost defaultDeciderHost() {
  DeciderHost h;
  h.analytics = std::make_shared<AppAnalyticsPort>();
  h.profile = std::make_shared<AppProfilePort>();
  h.screens = std::make_shared<AppDeciderScreens>();
  h.art = std::make_shared<AppArtPort>();
  h.platform = std::make_shared<AppPlatformPort>();
  h.chance = std::make_shared<AppRandomClock>();
  return h;
}

}  // namespace client
