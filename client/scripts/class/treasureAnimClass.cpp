/*
 * Runs a prize chest from its first shake to the touch that closes it. new_ builds the display and
 * starts a timer, openTreasure sends the request, and onReply stores the prize in the profile and
 * leaves its kind in _gotTreasure and its amount or id in _yougotThisMuch, which scroll, popupAnim
 * and removeSelf read. One stage starts the next through a timer or a completion callback, so
 * their order matters: the reel has to exist before it spins, and the prize has to be known before
 * either. removeSelf is the shared exit for touches and failure messages, and closed_ turns late
 * replies and stage timers into no-ops.
 */
#include "scripts/class/treasureAnimClass.hpp"

#include <algorithm>
#include <cmath>
#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>
#include <exception>
#include <vector>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/backGroundClass.hpp"
#include "scripts/class/menuParts.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/shopClass.hpp"
#include "scripts/class/spineCustomLib.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

// The chests of this run that have not closed yet. An open chest keeps itself here (it lives
// through its timers until it closes); the run's end frees what is left, before the display.
struct OpenChests {
  explicit OpenChests(engine::Runtime&) {}
  // These are owning pointers, so a chest stays alive even when the caller of new_ drops the
  // returned one. removeSelf takes the entry out again.
  std::vector<std::shared_ptr<treasureAnimClass>> open;
};

// What is registered under the path is a plain ScreenModule, not a chest; new_ makes a separate
// object for each chest.
const RegisterModule kModule(treasureAnimClass::kPath, [] {
  auto m = std::make_shared<ScreenModule>();
  return m;
});

constexpr const char* kFolder = "images/spine_assets/treasure/anim/";
constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr double kCardScale = 1.3;

// Returns null when the spine cannot be loaded, after logging it. Callers pass the result on
// unchecked because play accepts null, so a chest without its art still goes through its request,
// reel and prize card.
std::shared_ptr<spineCustomLib> effect(const std::string& name, const std::string& skin, double x,
                                       double y, double scale,
                                       const std::shared_ptr<ed::Group>& group) {
  json p{{"x", x}, {"y", y}, {"scale", scale}, {"name", name}, {"filePath", kFolder}};
  if (!skin.empty()) p["skin"] = skin;
  try {
    auto fx = spineCustomLib::create(p, group);
    fx->updateWorld();
    return fx;
  } catch (const std::exception& e) {
    menu::log(std::string("treasureAnimClass: effect ") + name + " not loaded: " + e.what());
    return nullptr;
  }
}

void play(const std::shared_ptr<spineCustomLib>& fx, const std::string& animation, bool loop,
          std::function<void()> done = {}) {
  // Without an effect, done is dropped as well, so nothing the chest depends on may hang on an
  // animation's end; here it only chains the glow.
  if (!fx) return;
  spineCustomLib::AnimationOptions o;
  o.animation = animation;
  o.loop = loop;
  o.onComplete = std::move(done);
  try {
    fx->playAnimation(o);
  } catch (const std::exception& e) {
    menu::log(std::string("treasureAnimClass: animation ") + animation + ": " + e.what());
  }
}

// Serves both as display text and as the id for catalogue lookups, since a gift is either a number
// or a string. 50.0 becomes "50", 2.5 stays "2.5", a string passes unchanged, and null or an
// object gives an empty text.
std::string amountText(const json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    // The bound keeps the cast to long long in range; NaN fails the floor comparison and infinity
    // fails the bound, so both take the dump below.
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
      return std::to_string(static_cast<long long>(d));
    }
    return v.dump();
  }
  if (v.is_string()) return v.get<std::string>();
  return "";
}

std::optional<std::string> textOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

void closeDialog() {
  if (auto* popups = popupuiClass::getInstace()) popups->destroy();
}

}  // namespace

// isReward alone does not change the skin: only together with isPurchase does it select
// treasurebox_3.
const char* treasureAnimClass::skinFor(bool isPurchase, bool isReward) {
  if (isPurchase && isReward) return "treasurebox_3";
  if (isPurchase) return "treasurebox_2";
  return "treasurebox_1";
}

// A flag that is off is left out rather than sent as false. A chest with no flags sends an empty
// object, not null, because body starts as json::object().
json treasureAnimClass::requestFor(bool isPurchase, bool isReward, bool usePurchasedTres) {
  json body = json::object();
  if (isPurchase) body["isPurchase"] = true;
  if (isReward) body["isReward"] = true;
  if (usePurchasedTres) body["usePurchasedTres"] = true;
  return body;
}

// giftId matters only for "drawtool", where it separates the colour packs (card 11) from the other
// tools (card 14). An unknown prize leaves card at 0, which matches no stop, and gives null. The
// result points into the static stop table, so it stays valid.
const treasureAnimClass::Stop* treasureAnimClass::stopFor(const std::string& prize,
                                                          const std::string& giftId) {
  int card = 0;
  if (prize == "addfree") card = 8;
  if (prize == "avatar") card = 9;
  if (prize == "coins") card = 10;
  if (prize == "life") card = 12;
  if (prize == "titles") card = 13;
  if (prize == "drawtool") {
    bool pack = false;
    for (const char* name : {"colorPack1", "colorPack2", "colorPack3"}) {
      auto id = unlockManager::getIdofDrawTool(name);
      // An id the unlock manager cannot supply counts as no match, so the gift falls back to the
      // tools card.
      pack = pack || (id && *id == giftId);
    }
    card = pack ? 11 : 14;
  }
  for (const auto& s : prizeReelStops)
    if (s.card == card) return &s;
  return nullptr;
}

const char* treasureAnimClass::cardFrame(int k) {
  // The second modulo keeps the index from 0 to 6 even for k below 1. Card 8 gives 7 % 7 = 0,
  // card_adfree, and card 14 gives index 6, card_tools; these agree with the frames of the stops
  // for the same cards.
  return kCardKinds[static_cast<std::size_t>(((k - 1) % 7 + 7) % 7)];
}

// Setup happens here and not in a constructor because later calls shared_from_this, which needs an
// object already owned by a shared_ptr. The group has to exist first too, since the backdrop, the
// effect and the timers use it.
std::shared_ptr<treasureAnimClass> treasureAnimClass::new_(const Params& params) {
  auto chest = std::make_shared<treasureAnimClass>();
  chest->callBack = params.callBack;
  chest->_showBanner = params.showBanner;
  chest->isPurchase_ = params.isPurchase;
  chest->isReward_ = params.isReward;
  chest->usePurchasedTres_ = params.usePurchasedTres;
  chest->x_ = params.x.value_or(menu::screenW() / 2);
  chest->y_ = params.y.value_or(menu::screenH() / 2);
  chest->scale_ = params.scale;
  // 2.
  chest->_treasureGroup =
      ed::newGroup(params.group ? ed::Parent(params.group) : ed::Parent(nullptr));
  chest->_treasureGroup->setName("treasureChest");
  menu::backdrop(*chest->_treasureGroup, 0.75);
  // 1. + 3.
  chest->_treasureAnimObj = effect("Treasure", skinFor(params.isPurchase, params.isReward),
                                   chest->x_, chest->y_, chest->scale_, chest->_treasureGroup);
  play(chest->_treasureAnimObj, "treasure_shake", true);
  // 4. The chest keeps itself alive through its timers until it closes.
  engine::Runtime::current().service<OpenChests>().open.push_back(chest);
  chest->later(kOpenDelayMs, [](treasureAnimClass& self) { self.openTreasure(); });
  return chest;
}

// Runs fn once after ms, unless the chest has closed by then. The timer holds a strong pointer, so
// fn can use the chest without checking that it still exists.
engine::TimerHandle treasureAnimClass::later(double ms,
                                             std::function<void(treasureAnimClass&)> fn) {
  auto self = shared_from_this();
  return engine::Runtime::current().timers().performWithDelay(
      ms,
      [self, fn = std::move(fn)](const engine::TimerEvent&) {
        if (!self->closed_) fn(*self);
      },
      1, _treasureGroup);
}

void treasureAnimClass::openTreasure() {
  // 1.
  menu::playSound(AudioManager::TREASURE_OPEN);
  // The callback is handed to the effect itself; a strong pointer in it could make the effect keep
  // itself alive.
  std::weak_ptr<spineCustomLib> fx = _treasureAnimObj;
  play(_treasureAnimObj, "treasure_open", false, [fx] {
    if (auto f = fx.lock()) play(f, "treasure_glow", true);
  });
  // 2. The reply may come after the chest has closed (a time-out): it then stores nothing.
  std::weak_ptr<treasureAnimClass> weak = shared_from_this();
  MenuRun::current().link().request(kRoute, requestFor(isPurchase_, isReward_, usePurchasedTres_),
                                    [weak](const json& reply) {
                                      auto self = weak.lock();
                                      // replied_ lets one usable reply through and drops later
                                      // ones, so a prize is not stored twice.
                                      if (self && !self->closed_ && !self->replied_)
                                        self->onReply(reply);
                                    });
  timeout_ = later(kReplyTimeoutMs, [](treasureAnimClass& self) {
    // Covers a reply handled while the request call was still running: timeout_ was not set then,
    // so onReply had no timer to cancel.
    if (self.replied_) return;
    menu::log("treasureAnimClass: no usable prize reply; closing the chest");
    self.endWithMessage(kNoPrize, "treasure_failed");
  });
  // 3. A level chest is counted before the reply.
  if (!isPurchase_ && !usePurchasedTres_) {
    // isReward_ alone does not stop the count. It is raised on opening, so it stands whether or
    // not a prize arrives.
    if (auto* p = menu::profile()) p->increaseTreasureOpenedCount();
    if (auto map = backGroundClass::getInstace()) map->openedTreaure();
  }
}

// Takes the new total, not the amount won. A number or string equal to the old total still
// refreshes the menu and shop, while another kind of value that left the total alone does not.
void treasureAnimClass::storeCoins(const json& coins) {
  auto* p = menu::profile();
  if (!p) return;
  auto before = p->getCoinsCount();
  p->setCoinsCount(coins);  // a total that is not a number is ignored there
  if (p->getCoinsCount() == before && !coins.is_number() && !coins.is_string()) return;
  if (auto m = menu::mainMenu()) m->updateCoinsCount();
  if (auto shop = shopClass::getInstace()) shop->updateCoinsCount();
}

void treasureAnimClass::onReply(const json& reply) {
  auto* p = menu::profile();
  const json empty = json::object();
  // A reply that is not an object is read as an empty one, because value() throws on other json
  // types. It then has no msg and ends as an unknown kind.
  const json& r = reply.is_object() ? reply : empty;
  const std::optional<std::string> msg = textOf(r.value("msg", json()));
  static const std::array<const char*, 7> kKnown{"CN", "LF", "AV", "DT", "TT", "AG", "N"};
  bool known = false;
  for (const char* k : kKnown)
    known = known || (msg && *msg == k);
  // Beyond this check msg holds a value, so the code below dereferences it freely. replied_ is
  // still false here, which keeps the time-out active.
  if (!known) {
    // Left to the time-out, which closes the chest with a message.
    menu::log("treasureAnimClass: a prize reply of no known kind");
    return;
  }
  replied_ = true;
  if (timeout_) engine::Runtime::current().timers().cancel(timeout_);
  if (*msg == "N") {
    endWithMessage(kNotEnoughCoins, "not_enough_coins");
    return;
  }
  // The contains test has to come first: operator[] on a const json object requires the key to
  // exist.
  if (p && r.contains("rewards") && r["rewards"].is_object()) p->setRewards(r["rewards"]);
  const json gift = r.value("giftId", json());
  if (*msg == "CN") {
    // coins is the new total and giftId the amount won. With coins 1250 and giftId 50 the profile
    // holds 1250 and the prize card reads "x50".
    if (r.contains("coins")) storeCoins(r["coins"]);
    _gotTreasure = "coins";
    _yougotThisMuch = gift;
  } else if (*msg == "LF") {
    _gotTreasure = "life";
    _yougotThisMuch = r.value("lives", json());
  } else if (*msg == "AV") {
    const json& a = r.value("avatar", json());
    if (p && a.is_object() && a.contains("avatarDetails")) p->setavatar(a["avatarDetails"]);
    _gotTreasure = "avatar";
    _yougotThisMuch = gift;
  } else if (*msg == "DT") {
    const json& d = r.value("dt", json());
    if (p && d.is_object() && d.contains("tools")) p->setDrawTools(d["tools"]);
    _gotTreasure = "drawtool";
    _yougotThisMuch = gift;
  } else if (*msg == "TT") {
    if (p && r.contains("allTitles")) p->setTitles(r["allTitles"]);
    _gotTreasure = "titles";
    _yougotThisMuch = gift;
  } else if (*msg == "AG") {
    _gotTreasure = "addfree";
    // A profile that already has the flag skips the menu and shop updates; the card is shown
    // either way.
    if (p && !p->getRemoveAdd()) {
      p->setRemoveAdd(true);
      if (auto m = menu::mainMenu()) m->removingAdd();
      if (auto shop = shopClass::getInstace()) shop->destroy();
    }
  }
  // CN is left out because its total has already come from coins; the other kinds may carry a
  // changed total in totalCoins.
  if (*msg != "CN" && r.contains("totalCoins")) storeCoins(r["totalCoins"]);
  // One callback builds the reel and then spins it, since scroll returns without doing anything
  // while _scrollView is null.
  later(kSpinDelayMs, [](treasureAnimClass& self) {
    self.scrollItems();
    self.scroll();
  });
}

// The chest closes first, so its callBack has run before the message appears. closeDialog follows,
// which also clears a dialog that callBack may have opened, and only then is the new one created.
void treasureAnimClass::endWithMessage(const char* text, const char* msgg) {
  removeSelf();
  closeDialog();
  popUpOptions o(json{{"okPopUp", true},
                      {"text", text},
                      {"headLinetext", ""},
                      {"FontSize_head", 70},
                      {"FontSize_text", 60},
                      {"msgg", msgg}});
  o.okFun = [] { closeDialog(); };
  popupuiClass::createPopUp("popups", o);
}

void treasureAnimClass::scrollItems() {
  const double W = menu::screenW(), H = menu::screenH();
  // 1.
  menu::backdrop(*_treasureGroup, 0.85)->setName("reelBackdrop");
  reelGroup_ = ed::newGroup(*_treasureGroup);
  // Hidden until the timer at the end shows it, while the spin is already running: of the 5000 ms
  // spin, about the first 900 ms go unseen.
  reelGroup_->setVisible(false);
  // 2.
  auto [sw, sh] = menu::frameSize("treasure", "rewardstrip");
  const double stripW = (sw > 0 ? sw : 272) * 1.5;
  menu::image(*reelGroup_, "treasure", "rewardstrip", W / 2, H / 2, stripW, H);
  // 3.
  const double viewW = stripW * 1.3 + 50, viewH = H * 1.3;
  _scrollView = ed::newScrollView(*reelGroup_, W / 2, H / 2, viewW, viewH);
  _scrollView->setHorizontalScrollDisabled(true);
  // 4.
  auto [cw, ch] = menu::frameSize("treasure", "card_coin");
  // The fallback height keeps the cards apart when the frame size is unknown. With 309 the spacing
  // is 309 * 1.3 = 401.7, so card 1 sits at y 25 and card 35 at 25 + 34 * 401.7 = 13682.8.
  if (ch <= 0) ch = 309;
  double lastY = 0;
  for (int k = 1; k <= kCards; ++k) {
    const double y = 25 + (k - 1) * ch * kCardScale;
    auto card = menu::image(_scrollView->content(), "treasure", cardFrame(k), viewW / 2, y);
    card->setScale(kCardScale, kCardScale);
    card->setFillColor(0.45, 0.45, 0.45);  // greyed until it wins
    card->setName("reelCard" + std::to_string(k));
    // Keyed by the reel card number, the same number a Stop carries, so scroll can find the
    // winning card and light it up.
    _objectArray[k] = {card, cardFrame(k)};
    lastY = y;
  }
  const double contentH = lastY + ch * kCardScale / 2 + 25;
  // Scroll positions run from 0 down to a negative limit. The min keeps that limit from rising
  // above 0 if the content were shorter than the view.
  _scrollView->setScrollLimitsY(std::min(0.0, viewH - contentH), 0);
  // 5.
  auto pointer = menu::image(*reelGroup_, "treasure", "rewardpointer", W / 2, H / 2);
  pointer->setScale(kCardScale, kCardScale);
  auto frame = menu::image(*reelGroup_, "treasure", "selection", W / 2, H / 2);
  frame->setScale(kCardScale, kCardScale);
  // 6.
  _scrollView->scrollToBottom(0);
  later(kReelShowMs, [](treasureAnimClass& self) {
    if (!self._scrollView || !self.reelGroup_) return;
    // The spin started with the reel; only a reel still at rest is set back to its bottom.
    if (!self._scrollView->moving()) self._scrollView->scrollToBottom(0);
    self.reelGroup_->setVisible(true);
  });
}

// Needs the prize fields from onReply and the view from scrollItems. The popup opens from the
// scroll's completion, not from a timer of its own, so the card appears when the reel has stopped.
void treasureAnimClass::scroll() {
  const Stop* stop = stopFor(_gotTreasure, amountText(_yougotThisMuch));
  if (!stop || !_scrollView) return;
  if (auto* audio = find<AudioManager>()) {
    audio->playSound(AudioManager::TREASURE_SCROLL,
                     json{{"volume", 1}, {"duration", kScrollSoundMs}});
  }
  // The callback goes to a view the chest owns, so it holds the chest weakly to avoid a cycle.
  std::weak_ptr<treasureAnimClass> weak = shared_from_this();
  const int card = stop->card;
  const std::string frame = stop->frame;
  _scrollView->scrollToPosition(std::nullopt, stop->position, kSpinMs, [weak, card, frame] {
    auto self = weak.lock();
    if (!self || self->closed_) return;
    auto it = self->_objectArray.find(card);
    if (it != self->_objectArray.end() && it->second.first) {
      it->second.first->setFillColor(1, 1, 1);
    }
    self->popupAnim(frame);
  });
}

void treasureAnimClass::popupglow() {
  _popupglowObj = effect("popupglow", "", menu::screenW() / 2, menu::screenH() / 2, 2, cardGroup_);
  play(_popupglowObj, "treasure_final", true);
}

// Replaces the reel with the winning card. Text and prize art wait in a hidden group until the
// card has grown, and a touch closes the chest only once closable_ is set.
void treasureAnimClass::popupAnim(const std::string& frame) {
  const double W = menu::screenW(), H = menu::screenH();
  // 1.
  if (_treasureAnimObj) _treasureAnimObj->destroySpine();
  _treasureAnimObj.reset();
  if (_popupglowObj) _popupglowObj->destroySpine();
  _popupglowObj.reset();
  menu::playSound(AudioManager::TREASURE);
  // 2.
  cardGroup_ = ed::newGroup(*_treasureGroup);
  cardGroup_->setName("prizeCard");
  std::weak_ptr<treasureAnimClass> weak = shared_from_this();
  // Shared by the backdrop and the card. It returns true for every phase, so touches go no
  // further, but only "ended" closes, and only after the guard time.
  auto close = [weak](const engine::input::TouchEvent& e) {
    auto self = weak.lock();
    if (self && self->closable_ && e.phase == "ended") self->removeSelf();
    return true;
  };
  auto back = menu::backdrop(*cardGroup_, 1);
  // The backdrop's own listeners are removed so that the closing touch and the tap blocker below
  // are the ones that act.
  back->removeAllListeners();
  back->addTouchListener(close);
  back->addTapListener([](const engine::input::TapEvent&) { return true; });
  back->setName("prizeBackdrop");
  // Needs cardGroup_, and is called between the backdrop and the card so that the glow lies over
  // the first and under the second.
  popupglow();
  auto [cw, ch] = menu::frameSize("treasure", frame);
  if (ch <= 0) ch = 309;
  const double grown = kCardScale * 3;
  // Layout uses the final size, not the starting one. At height 309 the grown card is 309 * 3.9 =
  // 1205.1 high, so its bottom is 602.55 below the centre and the text 90 below that.
  const double cardBottom = H / 2 + ch * grown / 2;
  auto congraz =
      menu::image(*cardGroup_, "treasure", "congraz", W / 2, H / 2 - ch * grown / 2 - 120);
  congraz->setScale(1.8, 1.8);
  card_ = menu::image(*cardGroup_, "treasure", frame, W / 2, H / 2);
  card_->setScale(kCardScale, kCardScale);
  card_->setName("prizeCardImage");
  card_->setHitTestable(true);
  card_->addTouchListener(close);
  // 3.
  auto shown = ed::newGroup(*cardGroup_);
  shown->setVisible(false);
  auto* unlocks = menu::unlocks();
  const std::string amount = amountText(_yougotThisMuch);
  const double belowY = cardBottom + 90;
  auto below = [&](const std::string& s, double size) {
    auto t = menu::text(*shown, s, size, W / 2, belowY, W - 20, kWhite);
    t->setName("prizeText");
    return t;
  };
  if (_gotTreasure == "coins") {
    menu::text(*shown, "x" + amount, 80, W / 2, H / 2, 0, kWhite)->setName("prizeAmount");
    below("You won " + amount + " coins!", 80);
  } else if (_gotTreasure == "life") {
    below("All your hearts are refilled!", 80);
  } else if (_gotTreasure == "avatar") {
    // For avatars, tools and titles, amount holds the gift's id rather than a quantity.
    std::string f = unlocks ? std::string(unlocks->getAvatarFrame(amount)) : "d1";
    menu::image(*shown, "avathar", f, W / 2, H / 2)->setScale(0.85, 0.85);
    below("You gain new Avatar!", 80);
    if (auto m = menu::mainMenu()) m->profileNewCount();
  } else if (_gotTreasure == "drawtool") {
    auto f = unlocks ? unlocks->getDrawToolFrame(amount) : std::nullopt;
    menu::image(*shown, "shopAssests", f ? std::string(*f) : "", W / 2, H / 2)
        ->setScale(0.85, 0.85);
    below("You obtain Drawing Tool!", 80);
    if (auto m = menu::mainMenu()) m->profileNewCount();
  } else if (_gotTreasure == "titles") {
    auto f = unlocks ? unlocks->getTitleFrame(amount) : std::nullopt;
    menu::image(*shown, "title", f ? std::string(*f) : "", W / 2, H / 2)->setScale(1.5, 1.5);
    std::string title = unlocks ? std::string(unlocks->getTitleText(amount)) : "NO TITLE";
    below("You obtain the title " + title, 70);
    if (auto m = menu::mainMenu()) m->profileNewCount();
  } else if (_gotTreasure == "addfree") {
    below("You won Ad-Free. You can now play Ad-Free for 1 week!", 80);
  }
  // 4.
  engine::transition::Props grow;
  grow.xScale = grown;
  grow.yScale = grown;
  engine::transition::Options o;
  // The growth takes 300 ms and the close guard 700 ms, so the prize text is up for about 400 ms
  // before a touch can close the card.
  o.time = kGrowMs;
  std::weak_ptr<ed::Group> weakShown = shown;
  o.onComplete = [weakShown](ed::DisplayObject&) {
    if (auto s = weakShown.lock()) s->setVisible(true);
  };
  engine::transition::to(card_, grow, o);
  // 5.
  if (reelGroup_) reelGroup_->removeSelf();
  // frame refers to a string held by scroll's completion callback, so it is read above, before the
  // view that was given that callback is let go.
  reelGroup_.reset();
  _scrollView.reset();
  // 6. Touches before then are swallowed by the backdrop and do nothing.
  later(kCloseGuardMs, [](treasureAnimClass& self) { self.closable_ = true; });
}

// Can be called repeatedly; only the first call acts. closed_ is set before any callback runs, so
// a callback that leads back here returns at once.
void treasureAnimClass::removeSelf() {
  if (closed_) return;
  closed_ = true;
  // 1.
  if (_showBanner) _showBanner();
  // 2.
  if (_gotTreasure == "coins") {
    const json amount = _yougotThisMuch;
    if (auto shop = shopClass::getInstace()) shop->_showAddedCoins(amount);
    auto* p = menu::profile();
    const long long total = p ? p->getCoinsCount().value_or(0) : 0;
    const double won = amount.is_number() ? amount.get<double>() : 0;
    // Uses a plain timer because later would skip its function now that closed_ is set. It
    // captures two numbers and not the chest: a total of 1250 with 50 won animates the menu from
    // 1200 to 1250.
    engine::Runtime::current().timers().performWithDelay(
        kMenuCoinsDelayMs, [total, won](const engine::TimerEvent&) {
          if (auto m = menu::mainMenu()) {
            m->_showAddedTrophiesAndCoins(
                json{{"oldCoins", static_cast<double>(total) - won}, {"newCoins", total}});
          }
        });
  }
  // 3.
  if (_treasureAnimObj) _treasureAnimObj->destroySpine();
  if (_popupglowObj) _popupglowObj->destroySpine();
  _treasureAnimObj.reset();
  _popupglowObj.reset();
  if (timeout_) engine::Runtime::current().timers().cancel(timeout_);
  if (_treasureGroup) _treasureGroup->removeSelf();
  // Held here until this call returns.
  auto keep = shared_from_this();
  if (auto* rt = engine::Runtime::currentOrNull()) {
    auto& open = rt->service<OpenChests>().open;
    // Drops the list's owning pointer; keep holds the object so that the members used below remain
    // valid.
    open.erase(std::remove(open.begin(), open.end(), keep), open.end());
  }
  // 4.
  if (auto cb = std::move(callBack)) {
    // callBack was moved into a local, so it runs once, and it runs last, when the display is gone
    // and the chest is off the open list.
    callBack = nullptr;
    cb();
  }
}

}  // namespace client
