/*
 * Takes the player from start-up to the main menu. Creation prepares the profile, textures,
 * display and start-up downloads; showing the scene then starts the connection step, which repeats
 * until a join reply arrives. The user id then decides the way: choose a name, make a guest
 * account, or fetch the details and leave. The hook marks the scene as in use, and the leaving
 * flag stops new attempts once the details have come. Timers sit in named slots, and one watchdog
 * slot serves the connection, guest and details stages in turn.
 */
#include "scripts/scenes/LoadingScene.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/net/Http.hpp>
#include <engine/storage/StoreWriter.hpp>
#include <engine/system/System.hpp>
#include <limits>
#include <random>

#include <engine/core/JsonText.hpp>
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/Settings.hpp"
#include "scripts/SystemEventHandler.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/RemoteConfig.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/ReconnectionClass.hpp"
#include "scripts/scenes/MenuBackground.hpp"
#include "scripts/scenes/ScenePorts.hpp"

namespace client {
namespace {

using nlohmann::json;
namespace display = engine::display;

const RegisterModule kModule(LoadingScene::kPath, [] {
  return std::make_shared<SceneModule>([] { return std::make_unique<LoadingScene>(); });
});

// Set by create and cleared by destroy or the destructor, but only while it still points to that
// scene, so an old scene's end cannot clear a newer one.
LoadingScene* gLive = nullptr;

const Note note{"LoadingScene"};

engine::Runtime& rt() {
  return engine::Runtime::current();
}

// A file's JSON object, or null when the response is unusable.
json decodeObject(const engine::net::HttpResult& r) {
  if (r.isError || r.status != 200 || r.response.empty()) return nullptr;
  auto v = engine::parseJson(r.response, "a start-up file");
  return v && v->is_object() ? std::move(*v) : json();
}

// The start-up files carry their switches as the text "true".
bool isTrueText(const json& o, const char* key) {
  return fields::text(o, key) == "true";
}

std::mt19937& rng() {
  static std::mt19937 gen(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  return gen;
}
// The distribution needs lo <= hi, so a smaller hi is raised to lo: randomIn(1, 0) gives 1.
// generateRandomString relies on this when one half of its text is empty.
int randomIn(int lo, int hi) {
  if (hi < lo) hi = lo;
  return std::uniform_int_distribution<int>(lo, hi)(rng());
}

bool hasPunct(const std::string& s) {
  for (char c : s) {
    if (std::ispunct(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Divides epoch seconds by the engine's running time to get digits that change between calls.
// %.14g drops trailing zeros, so a whole result has no decimal point; the caller checks for that.
std::string clockText() {
  auto& r = rt();
  const double ms = r.now();
  const double value = r.epochSeconds() / ms;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", value);
  return buf;
}

// Part of s from position a to b, counted from 1, both included.
std::string part(const std::string& s, int a, int b) {
  // An end past the text is cut back and a start past it gives nothing: part("59480", 2, 4) is
  // "948", part("123", 2, 9) is "23".
  if (s.empty() || a < 1 || b < a) return {};
  if (static_cast<std::size_t>(a) > s.size()) return {};
  const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(b), s.size());
  return s.substr(static_cast<std::size_t>(a - 1), end - static_cast<std::size_t>(a - 1));
}

}  // namespace

void setText(const std::string& text) {
  // Does nothing when no loading scene is live or its text has gone, so late callers need no check
  // of their own.
  if (auto* scene = LoadingScene::live()) {
    if (auto t = scene->statusText()) t->setText(text);
  }
}

// Cuts a random piece from each side of the clock text's decimal point and joins them, fraction
// first. With "59480.9565", a fraction piece from 2 to 3 gives "56" and a whole-number piece from
// 1 to 3 gives "594"; the joined "56594" cut to length 4 is "5659". Too few digits are filled up
// at random, and a length of zero or less gives an empty text.
std::string generateRandomString(int length) {
  std::string text = clockText();
  if (!hasPunct(text)) text = clockText();
  if (!hasPunct(text)) {
    // Two clock readings without punctuation lead here. The fixed text supplies the point, and
    // random pairs at both ends keep the result varied, as in "3759480.9565082".
    text = std::to_string(randomIn(11, 99)) + "59480.95650" + std::to_string(randomIn(11, 99));
  }
  std::size_t cut = 0;
  // Any punctuation ends the first half, so a decimal comma works too, and "1e-05" splits into
  // "1e" and "05".
  while (cut < text.size() && !std::ispunct(static_cast<unsigned char>(text[cut])))
    ++cut;
  const std::string I = text.substr(0, cut);
  const std::string F = cut < text.size() ? text.substr(cut + 1) : std::string();
  const int fl = static_cast<int>(F.size()), il = static_cast<int>(I.size());
  const int h = std::max(1, fl / 2);
  std::string out = part(F, randomIn(1, h), randomIn(h, fl));
  const int k = il / 2 + 1;
  out += part(I, randomIn(1, k), randomIn(k, il));
  // Only digits make the id (an exponent or sign of the clock text would not).
  std::string digits;
  for (char c : out) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  }
  const std::size_t want = length > 0 ? static_cast<std::size_t>(length) : 0;
  while (digits.size() < want)
    digits += static_cast<char>('0' + randomIn(0, 9));
  digits.resize(want);
  return digits;
}

LoadingScene::LoadingScene() = default;

LoadingScene::~LoadingScene() {
  if (gLive == this) gLive = nullptr;
}

LoadingScene* LoadingScene::live() {
  return gLive;
}

std::string LoadingScene::folder() {
  return developerMode ? "pct2-development" : "pct2-production";
}

std::string LoadingScene::fileUrl(const std::string& file) {
  return settings::storageUrl() + "/" + folder() + "/" + file;
}

// The callback is bound to the scene's current lifetime, and the hook is tested as well when it
// fires. Callers that may need to stop the timer must keep the handle; arm does this for them.
engine::TimerHandle LoadingScene::later(double ms, std::function<void(LoadingScene&)> fn) {
  return rt().timers().performWithDelay(
      ms, liveness_.bind([this, fn = std::move(fn)](const engine::TimerEvent&) {
        if (!hook_) return;  // the scene has hidden: nothing to do
        fn(*this);
      }),
      1, liveness_.lifetime());
}

// The slot is emptied as well, so cancelling it again does nothing.
void LoadingScene::cancel(engine::TimerHandle& slot) {
  if (slot) rt().timers().cancel(slot);
  slot = {};
}

// Keeps at most one pending timer in a slot. This is how a new stage that arms watchdog_ also ends
// the time limit of the stage before it.
void LoadingScene::arm(engine::TimerHandle& slot, double ms,
                       std::function<void(LoadingScene&)> fn) {
  cancel(slot);
  slot = later(ms, std::move(fn));
}

void LoadingScene::decodeAtlasesAhead() {
  auto& d = display::current();
  for (const char* atlas : kMenuAtlases) {
    // Both names go through a string_view so that the texts are compared, not the pointers. An
    // atlas without a matching key is skipped.
    for (const auto& files : textureManager::allGuiFilenames())
      if (std::string_view(files.key) == atlas) d.decodeAhead(files.image);
  }
}

void LoadingScene::create(const engine::scene::SceneEvent&) {
  gLive = this;
  liveness_.renew();
  // The scene's first frame must not wait on the disk: the profile's first writes return once
  // queued and reach the disk on the stores' thread, in order, before the entry request goes
  // out (or the scene is left, the app suspended or the run ended).
  engine::storage::deferWrites(rt());
  clearBadgeAndHiddenScenes();
  startAnalyticsAndSignIn();
  auto* profile = find<ProfileManager>();
  // The profile is initialized before the audio setting and the user id are read from it further
  // down.
  initializeProfile(profile);
  loadMenuAtlases();
  applyAudioSetting(profile);
  giveTemporaryId(profile);
  buildDisplay();
  issueRequests();
  // Set after the display and the requests, and tested by the connection step, the timers and
  // afterNotice. From here on, show can start connecting.
  hook_ = [this] { connectStep(); };
  startRemoteSettings();
}

void LoadingScene::clearBadgeAndHiddenScenes() {
  rt().service<engine::system::System>().setBadge(0);
  engine::scene::current().removeHidden();
}

void LoadingScene::startAnalyticsAndSignIn() {
  // Leaves before both parts, so a simulator run starts neither analytics nor Game Center.
  if (rt().service<engine::system::System>().isSimulator()) return;
  if (auto* analytics = find<Firebase>()) {
    analytics->initFireBaseanalytics();
    analytics->initFaceBookanalytics();
    analytics->initFlurryanalytics();
    analytics->buttonPress("action_loadingPage");
  } else {
    note("no analytics wrapper; loading without analytics");
  }
  if (engine::isIOS()) {
    if (auto* auth = find<AuthHandler>()) {
      auth->gameCenter([] {}, [] {});
    } else {
      note("no sign-in front; Game Center sign-in not started");
    }
  }
}

void LoadingScene::initializeProfile(ProfileManager* profile) {
  if (profile) {
    profile->initialize();
  } else {
    note("no profile store");
  }
}

void LoadingScene::loadMenuAtlases() {
  if (auto* textures = find<textureManager>()) {
    // Decoded off the loop thread: the bar keeps moving, and a screen that draws an atlas first
    // waits only for that one.
    engine::display::DecodeOffLoop offLoop;
    for (const char* atlas : kMenuAtlases)
      textures->getTexture(atlas);
  }
}

void LoadingScene::applyAudioSetting(ProfileManager* profile) {
  if (auto* audio = find<AudioManager>()) {
    // Without a profile the setting is unknown, and the sound is muted as if it were off.
    if (profile && profile->getAudio()) {
      audio->unMuteAll();
    } else {
      audio->muteAll();
    }
  }
}

// No account yet (or a temporary id of an earlier run): a new temporary id.
void LoadingScene::giveTemporaryId(ProfileManager* profile) {
  if (!profile) return;
  auto uid = profile->getUserID();
  // Ids that begin with P or G are kept. Anything else, including last run's "t5659", is replaced
  // by "t" and four new digits. The empty test must come before the first character is read.
  if (!uid || uid->empty() || ((*uid)[0] != 'P' && (*uid)[0] != 'G')) {
    profile->setUserID("t" + generateRandomString(4));
  }
}

void LoadingScene::startRemoteSettings() {
  if (engine::isIOS()) return;
  if (auto* remote = find<RemoteConfig>()) {
    remote->init();
  } else {
    note("no remote settings; their defaults stay");
  }
}

void LoadingScene::buildDisplay() {
  auto& d = display::current();
  auto layer = display::newGroup(view());
  layer_ = layer;
  const double w = d.contentWidth(), h = d.contentHeight();
  auto bg = newMenuBackground(layer);
  bg->setName("loading background");
  bg->setHitTestable(true);
  // Returning true consumes the touch, as the next listener does for taps, so nothing below the
  // loading screen reacts.
  bg->addTouchListener([](const engine::input::TouchEvent&) { return true; });
  bg->addTapListener([](const engine::input::TapEvent&) { return true; });
  // The splash goes once the background is in place, so there is no gap between the two.
  if (auto splash = run().splashScreen.lock()) splash->removeSelf();
  run().splashScreen.reset();

  display::TextOptions t;
  t.parent = layer;
  t.text = "Initializing...";
  t.x = w / 2;
  t.y = h - kStatusBottomGap;
  t.fontSize = kStatusTextSize;
  t.align = display::TextAlign::Center;
  t.color = {0, 0, 0, 1};
  auto text = display::newText(t);
  text->setName("loading status");
  status_ = text;

  ScreenModule* module = config ? config->ui.find("SPINNER_CLASS") : nullptr;
  // The cast gives null both for a missing module and for one of another type, so both cases end
  // in the note below.
  if (auto* spinners = dynamic_cast<spinnerModule*>(module)) {
    spinner_ = spinners->new_(
        json{{"loadingSpinner", true}, {"x", w / 2}, {"y", t.y - kSpinnerAboveText}}, layer);
  } else {
    note("no spinner module; loading without the spinner");
  }
}

void LoadingScene::issueRequests() {
  auto& http = rt().service<engine::net::Http>();
  // Only the end of this request counts: its result is not looked at, and connectStep waits for
  // the flag outside the simulator.
  http.get(fileUrl("dontdelete.txt"),
           liveness_.bind([this](const engine::net::HttpResult&) { probeDone_ = true; }));
  const auto token = liveness_.watch();
  const bool ios = engine::isIOS();
  // Unlike the probe, this callback is not bound to the scene, so a notice that comes late is
  // still applied. The token tells whether the scene is still there, and afterNotice is called
  // only if it is.
  http.get(fileUrl(ios ? "maintenance_IOS.txt" : "maintenance.txt"),
           [this, token](const engine::net::HttpResult& r) {
             json notice = decodeObject(r);
             if (notice.is_null()) return;
             const bool here = engine::Liveness::alive(token);
             // Once the scene has gone, the notice's drop of the link would leave the next
             // screen offline: the link comes back through the reconnection flow when the
             // optional notice is closed.
             std::function<void()> reconnect;
             if (!here) {
               reconnect = [] {
                 if (auto* n = find<PomeloNetworker>()) n->reload();
               };
             }
             const bool showed = applyMaintenanceNotice(notice, reconnect);
             if (here) afterNotice(showed);
           });
  // An iOS build in developer mode reads the same price file as the other platforms.
  const std::string prices = ios && !developerMode ? "ios_priceList.txt" : "andriod_priceList.txt";
  http.get(fileUrl(prices), [](const engine::net::HttpResult& r) {
    json list = decodeObject(r);
    if (!list.is_null()) applyPriceList(list);
  });
  if (ios) {
    http.get(fileUrl("ios_inappValues.txt"), [](const engine::net::HttpResult& r) {
      json values = decodeObject(r);
      if (values.is_null()) return;
      auto* remote = find<RemoteConfig>();
      if (!remote) {
        note("no remote settings to take the iOS remote values");
        return;
      }
      remote->iosRemoteKeyFile(values);
    });
  }
}

// Maintenance comes before a critical update, and that before an optional one. The result is true
// only when an update notice went to the network facade; the maintenance popup gives false, so the
// caller does not restart the connection for it.
bool LoadingScene::applyMaintenanceNotice(const json& notice,
                                          std::function<void()> whenClosedOffline) {
  if (!notice.is_object()) return false;
  if (isTrueText(notice, "mMode")) {
    popUpOptions o(json{
        {"okPopUp", true},
        {"text", notice.contains("msg") && notice["msg"].is_string() ? notice["msg"] : json("")},
        {"headLinetext", "Maintenence"},
        {"FontSize_head", 70},
        {"FontSize_text", 50},
        {"msgg", "maintenece_mode"}});
    o.okFun = [] {};
    popupuiClass::createPopUp("popups", o);
    return false;
  }
  auto ver = notice.contains("verCode") ? fields::number(notice["verCode"]) : std::nullopt;
  // NaN needs its own test because comparing it with the version code is false and would let it
  // through. With a build at 1023, 1023 is ignored and 1030 counts as newer.
  if (!ver || std::isnan(*ver) || *ver <= run().APP_VERSION_CODE) return false;
  // Any number may come: one past what the code holds is still newer than this build.
  constexpr auto kLargest = std::numeric_limits<long long>::max();
  // As a double, the largest long long rounds up to 2^63, and converting a value of that size back
  // is undefined; such values are therefore clamped before the cast.
  run().keyVerCode =
      *ver >= static_cast<double>(kLargest) ? kLargest : static_cast<long long>(*ver);
  auto* network = find<PomeloNetworker>();
  bool shown = false;
  if (isTrueText(notice, "criticalUpdate")) {
    mandateUpdate = true;
    shown = true;
    if (network) network->showAppUpdateAvailable(json{{"criticalUp", true}, {"optionalUp", false}});
  } else if (optionalUpdate) {
    shown = true;
    if (network) {
      network->showAppUpdateAvailable(json{{"optionalUp", true}, {"criticalUp", false}},
                                      std::move(whenClosedOffline));
    }
    // Cleared after use, so a later notice does not offer the optional update again while the flag
    // stays false. The critical branch leaves it alone.
    optionalUpdate = false;
  }
  if (shown && !network) note("no network facade to show the update notice");
  return shown && network;
}

void LoadingScene::afterNotice(bool showedUpdate) {
  // The notice dropped the link. An attempt still waiting has its watchdog; one already
  // answered would wait for nothing, so it starts again.
  if (!showedUpdate || leaving_ || !hook_) return;
  if (!attempt_) connectStep();
}

void LoadingScene::applyPriceList(const json& prices) {
  // avatarCost serves as the sign of a usable list. The other prices may be missing and are then
  // passed on as null.
  if (!prices.is_object() || !prices.contains("avatarCost")) return;
  auto field = [&](const char* key) { return prices.contains(key) ? prices[key] : json(); };
  if (auto* profile = find<ProfileManager>()) {
    auto maxLife = fields::number(field("maxLife"));
    profile->setHeartsCount(maxLife ? json(*maxLife) : json());
    profile->setAddsShownFrom(field("adds"));
  }
  auto* unlocks = find<unlockManager>();
  if (!unlocks) {
    note("no unlock catalogues for the price list");
    return;
  }
  unlocks->updateCost(json{{"avatarCost", field("avatarCost")},
                           {"toolsCost", field("drawingToolsCost")},
                           {"titleCost", field("titlesCost")},
                           {"levelCost", field("levelCost")},
                           {"priceOfHint", field("hint")},
                           {"priceOfextnd", field("extend")},
                           {"treasureCost", field("treasureBox")}});
}

void LoadingScene::show(const engine::scene::SceneEvent& event) {
  // The hook runs in the Did phase, when the scene is fully on screen; after hide has cleared it,
  // nothing starts.
  if (event.phase == engine::scene::Phase::Did && hook_) hook_();
}

void LoadingScene::hide(const engine::scene::SceneEvent& event) {
  if (event.phase != engine::scene::Phase::Will || !hook_) return;
  // Clearing the hook first turns a second hide into a no-op and stops pending callbacks from
  // starting work. Removing the scene comes last, after the timers are cancelled and the stores
  // synced, since nothing here may use the scene afterwards.
  hook_ = nullptr;
  liveness_.renew();
  cancel(retry_);
  cancel(watchdog_);
  cancel(late_);
  syncStores();
  removeScene(kKey);
}

void LoadingScene::destroy(const engine::scene::SceneEvent&) {
  // Removed without being hidden first (an error, a rejected key): the same clean-up.
  hook_ = nullptr;
  liveness_.renew();
  cancel(retry_);
  cancel(watchdog_);
  cancel(late_);
  spinner_.reset();
  syncStores();
  if (gLive == this) gLive = nullptr;
}

void LoadingScene::syncStores() {
  if (auto* runtime = engine::Runtime::currentOrNull()) engine::storage::syncWrites(*runtime);
}

// Can be entered again at any time: it drops the retry and watchdog timers of the previous round
// before arming new ones, so rounds do not pile up.
void LoadingScene::connectStep() {
  if (!hook_ || leaving_) return;
  cancel(retry_);
  cancel(watchdog_);
  auto* profile = find<ProfileManager>();
  if (profile) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    profile->setDay(local.tm_mday);
  }
  // While the probe is out, no attempt is made. The retry slot first waits to change the status
  // text, then is armed again for the next connectStep, and this repeats until the probe ends.
  if (!engine::isSimulator() && !probeDone_) {
    arm(retry_, kStatusDelayMs, [](LoadingScene& s) {
      setText("Checking internet connection...");
      s.arm(s.retry_, kRetryDelayMs, [](LoadingScene& s2) { s2.connectStep(); });
    });
    // Set to fire kLateRetryMs after the retry. If that retry still finds the probe out, it arms
    // this slot anew; so it fires once a real attempt has begun, and starts over if that attempt
    // is unanswered.
    arm(late_, kStatusDelayMs + kRetryDelayMs + kLateRetryMs, [](LoadingScene& s) {
      if (s.attempt_) s.connectStep();
    });
    return;
  }
  attempt_ = true;
  joined_ = false;
  setText("Connecting to server...");
  // Tests joined_, not attempt_: a loss or a status message ends the attempt without a join, and
  // this timer is then what tries again. It also covers the case without a network facade.
  arm(watchdog_, kWatchdogMs, [](LoadingScene& s) {
    if (s.joined_) return;
    if (auto* n = find<PomeloNetworker>()) n->disconnect();
    s.connectStep();
  });
  auto* network = find<PomeloNetworker>();
  if (!network) {
    note("no network facade; the watchdog tries again");
    return;
  }
  network->defaultCallbacks(true, liveness_.bind([this](const json& reply) { onJoin(reply); }),
                            liveness_.bind([this] { onLoss(); }),
                            liveness_.bind([this](const std::string& text) { onStatus(text); }));
}

// Drops the link before connecting, so the new attempt does not build on the one that failed.
void LoadingScene::restartAttempt() {
  if (!hook_ || leaving_) return;
  if (auto* n = find<PomeloNetworker>()) n->disconnect();
  connectStep();
}

void LoadingScene::onJoin(const json& reply) {
  attempt_ = false;
  joined_ = true;
  if (auto* audio = find<AudioManager>()) {
    audio->playSound(AudioManager::CONNECTED, json{{"volume", 1}});
  }
  // An error of null or false counts as no error. With a real one, the restart sets joined_ back
  // to false, so the new attempt's watchdog works again.
  if (reply.is_object() && reply.contains("error") && !reply["error"].is_null() &&
      reply["error"] != false) {
    restartAttempt();
    return;
  }
  if (leaving_) return;
  setText("Connected");
  auto* profile = find<ProfileManager>();
  if (!profile) {
    note("no profile store; cannot go on");
    return;
  }
  const std::string uid = profile->getUserID().value_or("");
  const char kind = uid.empty() ? '\0' : uid[0];
  // A P id without a user name must choose one first. Other P ids and G ids go on to the details;
  // a temporary id such as "t5659", or none, leads to a guest account.
  if (kind == 'P' && !profile->getUserName()) {
    ScreenModule* module = config ? config->ui.find("LOGIN_CLASS") : nullptr;
    auto* login = dynamic_cast<LoginClassModule*>(module);
    if (!login) {
      note("no login screen for the user-name step; staying here");
      return;
    }
    LoginCreateOptions o;
    o.group = viewShared();
    o.callingFrom = "loadingScn";
    o.destroyGroup = layer_.lock();
    auto screen = login->create(o);
    if (!screen) {
      note("the login screen was not made; staying here");
      return;
    }
    screen->chooseUserName(json{{"uid", uid}});
    return;
  }
  if (kind == 'P' || kind == 'G') {
    fetchStep();
    return;
  }
  createGuest();
}

void LoadingScene::createGuest() {
  auto* db = find<dbDealer>();
  if (!db) {
    note("no data-handler client; no guest account");
    return;
  }
  // Numbers this guest run so that late answers can be told apart: if run 1 times out and a new
  // join starts run 2, a reply to run 1 finds guestRun_ at 2 and is ignored.
  const std::uint64_t run = ++guestRun_;
  // Neither the guest reply nor updateUID may leave the scene waiting for ever.
  arm(watchdog_, kGuestStallMs, [run](LoadingScene& s) {
    if (s.guestRun_ != run || s.leaving_) return;
    note("guest account not finished in time; connecting again");
    s.restartAttempt();
  });
  db->createNewGuestUser(json::object(), liveness_.bind([this, run](const json& reply) {
    if (run != guestRun_ || leaving_) return;
    const bool hasUid = reply.is_object() && reply.contains("uid") && reply["uid"].is_string() &&
                        !reply["uid"].get<std::string>().empty();
    if (!hasUid) {
      note("guest reply without a user id; trying again shortly");
      // Takes over the watchdog slot, so the retry delay replaces the stall limit instead of
      // running beside it.
      arm(watchdog_, kGuestRetryMs, [run](LoadingScene& s) {
        if (s.guestRun_ == run) s.restartAttempt();
      });
      return;
    }
    auto* network = find<PomeloNetworker>();
    // The stall limit is still armed here, so leaving without a facade ends in a new attempt.
    if (!network) return;
    const std::string newUid = reply["uid"].get<std::string>();
    std::optional<std::string> key;
    // A text key is kept as it is and a number becomes its JSON text, 12 giving "12". Any other
    // type leaves the key unset.
    if (reply.contains("sK")) {
      const json& k = reply["sK"];
      if (k.is_string()) key = k.get<std::string>();
      if (k.is_number()) key = k.dump();
    }
    network->updateUID(newUid, liveness_.bind([this, run, newUid, key](const json&) {
      if (run != guestRun_ || leaving_) return;
      // The new id is stored only after updateUID has answered. If it does not answer, the
      // temporary id stays, and the next join comes back to createGuest.
      cancel(watchdog_);
      auto* profile = find<ProfileManager>();
      if (!profile) return;
      profile->setUserID(newUid);
      profile->setsecretKey(key);
      profile->setnewUserOrNot(true);
      profile->setLoginPopupForFirstTime(true);
      fetchStep();
    }));
  }));
}

void LoadingScene::fetchStep() {
  setText("Fetching your details...");
  auto* db = find<dbDealer>();
  if (!db) {
    note("no data-handler client; details not fetched");
    return;
  }
  // An unanswered details request must not hold the scene for ever.
  arm(watchdog_, kDetailsStallMs, [](LoadingScene& s) {
    if (s.leaving_) return;
    note("details not fetched in time; connecting again");
    s.restartAttempt();
  });
  // The reply itself is not examined here; its arrival is what lets the scene go on to the menu.
  db->fetchDetails(liveness_.bind([this](const json&) {
    if (leaving_) return;
    // Set before anything else, so that a repeated reply, a notice or a timer cannot start another
    // attempt during the short wait before the menu.
    leaving_ = true;
    cancel(retry_);
    cancel(watchdog_);
    cancel(late_);
    if (spinner_) {
      spinner_->removeSelf();
      spinner_.reset();
    }
    if (auto* events = find<SystemEventHandler>()) {
      events->onEventFunction();
    }
    later(kToMenuDelayMs, [](LoadingScene&) { gotoScene("MAINMENU_SCENE"); });
  }));
}

// Starts no new attempt itself: before a join, the watchdog armed by connectStep does that.
// Clearing attempt_ also lets afterNotice reconnect at once.
void LoadingScene::onLoss() {
  attempt_ = false;
  setText("connecting to server!");
  later(kLossStatusMs, [](LoadingScene&) { setText("Checking internet connection..."); });
}

// An empty text still ends the attempt but leaves the shown status as it is.
void LoadingScene::onStatus(const std::string& text) {
  attempt_ = false;
  if (!text.empty()) setText(text);
}

}  // namespace client
