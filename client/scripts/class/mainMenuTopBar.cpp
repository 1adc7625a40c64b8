// The menu's top bar: the counts, the free treasure, invite, shop "+" and the leaderboard; the
// coin refresh, the gain bubbles and the ad strip's removal.
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;

namespace {

constexpr double kCountSize = 50;
// Used once the coin count has more than five characters: 99999 is drawn at 50, 100000 at 40.
constexpr double kLongCountSize = 40;
constexpr double kGainBubblesMs = 6000;
// One pulse grows for 100 ms and shrinks for 100 ms, so at this period each pulse ends as the next
// begins. Ten of them take 2 seconds, well inside the 6 seconds the bubbles stay.
constexpr double kIconPulseMs = 200;
constexpr int kIconPulses = 10;
constexpr double kButtonSlideMs = 250;
constexpr ed::Color kGreen{0.2, 0.75, 0.2, 1};

// A count the profile does not have yet is shown as 0.
std::string countText(const std::optional<long long>& n) {
  return std::to_string(n.value_or(0));
}

// Counts that are no object, a missing key and a value that gives no number all read as 0, so when
// both the old and the new count are absent the gain is 0 and no bubble appears.
double numberIn(const json& counts, const char* key) {
  if (!counts.is_object() || !counts.contains(key)) return 0;
  return menuui::numberOf(counts[key]).value_or(0);
}

// The target is fixed from the y at the time of the call. Sliding by dy and later by -dy therefore
// returns to the start only if the first slide has finished, which 250 ms against the 6000 ms wait
// allows.
void slide(const std::shared_ptr<ed::DisplayObject>& obj, double dy) {
  if (!obj || !obj->exists()) return;
  tr::Props p;
  p.y = obj->y() + dy;
  tr::Options o;
  o.time = kButtonSlideMs;
  tr::to(obj, p, o);
}

// Both transitions are queued at once; the second waits the 100 ms the first one takes. The scales
// are absolute, so repeated pulses do not add up and the icon ends at 1.
void pulse(const std::shared_ptr<ed::DisplayObject>& icon) {
  if (!icon || !icon->exists()) return;
  tr::Props up;
  up.xScale = 1.2;
  up.yScale = 1.2;
  tr::Options o;
  o.time = 100;
  tr::to(icon, up, o);
  tr::Props down;
  down.xScale = 1;
  down.yScale = 1;
  o.delay = 100;
  tr::to(icon, down, o);
}

}  // namespace

void mainMenuUiClass::_createTrophiesAndCoins_Btn() {
  // Read before treasure_ is stopped and dropped, because the rebuilt treasure has to carry on
  // polling if the old one did.
  const bool wasPolling = treasure_ && treasure_->polling();
  if (treasure_) treasure_->stop();
  treasure_.reset();
  inviteBtn_.reset();
  shopMoreBtn_.reset();
  globalLeaderBoard_.reset();
  if (topBar_) topBar_->removeSelf();
  // Behind the rest of the menu, still above the level map.
  topBar_ = std::make_shared<ed::Group>();
  _group->insert(0, topBar_);
  topBar_->setName("topBar");

  const double w = ed::contentWidth();
  // The lower edge of the ad strip, from which the rows below are measured. A strip 194 high at
  // the top of the screen has y 97, so base is 194 and the counts stand at 264. Once the strip
  // sits at y -97, base is 0 and they move up to 70.
  const double base = adspace_ ? adspace_->y() + adspace_->height() / 2 : 0;
  auto* p = menuui::profile();
  auto weak = weak_from_this();
  auto& g = *topBar_;

  // Left: trophies, free treasure, invite.
  trophyBase_ = menuui::art(g, "trophybase", 235, base + 70);
  trophyIcon_ = menuui::art(g, "trophy", 75, base + 70);
  trophyText_ = menuui::label(g, countText(p ? p->getTrophyCount() : std::nullopt), kCountSize, 255,
                              base + 70);
  // The menu owns this object and the buttons below, so their callbacks hold the menu weakly; a
  // strong pointer would make each keep the other alive.
  treasure_ = std::make_unique<MenuFreeTreasure>(*this, g, 140, base + 210, [weak] {
    if (auto self = weak.lock(); self && self->alive_) self->pressFreeTreasure();
  });
  inviteBtn_ = std::make_unique<MenuButton>(g, "inviteBtn", "invitefriendsup", "invitefriendsdown",
                                            140, base + 350, AudioManager::ALL_BUTTON, [weak] {
                                              if (auto self = weak.lock(); self && self->alive_)
                                                self->pressInvite();
                                            });
  // Right: coins with the shop "+", the leaderboard.
  coinBase_ = menuui::art(g, "coinbase", w - 265, base + 70);
  coinIcon_ = menuui::art(g, "coin", w - 375, base + 70);
  std::string coins = countText(p ? p->getCoinsCount() : std::nullopt);
  coinText_ =
      menuui::label(g, coins, coins.size() > 5 ? kLongCountSize : kCountSize, w - 245, base + 70);
  shopMoreBtn_ = std::make_unique<MenuButton>(g, "shopMoreBtn", "shoppplusup", "shoppplusdown",
                                              w - 80, base + 70, AudioManager::ALL_BUTTON, [weak] {
                                                auto self = weak.lock();
                                                if (!self || !self->alive_) return;
                                                menuui::buttonPress("mainmenu_shopMoreBtn");
                                                self->toggleShop();
                                                self->lock();
                                              });
  globalLeaderBoard_ =
      std::make_unique<MenuButton>(g, "globalLeaderBoard", "leaderboardup", "leaderboarddown",
                                   w - 100, base + 210, AudioManager::ALL_BUTTON, [weak] {
                                     if (auto self = weak.lock(); self && self->alive_)
                                       self->pressLeaderboard();
                                   });
  treasure_->refresh();
  // On the first build nothing was polling, and build() starts it as a later step of its own.
  if (wasPolling) treasure_->startPolling();
}

void mainMenuUiClass::updateCoinsCount() {
  if (!coinText_ || !coinText_->exists()) return;
  auto* p = menuui::profile();
  std::string coins = countText(p ? p->getCoinsCount() : std::nullopt);
  coinText_->setText(coins);
  // Back to 50 only when the top bar is built again.
  if (coins.size() > 5) coinText_->setFontSize(kLongCountSize);
}

// Works out both gains, draws a bubble under each count that grew, moves the buttons below out of
// the way and puts everything back after kGainBubblesMs. A gain of zero or less gets no bubble,
// pulse or slide.
void mainMenuUiClass::_showAddedTrophiesAndCoins(const json& counts) {
  if (!alive_ || !topBar_ || !topBar_->exists()) return;
  const double trophyGain = numberIn(counts, "newtrophy") - numberIn(counts, "oldtrophy");
  const double coinGain = numberIn(counts, "newCoins") - numberIn(counts, "oldCoins");
  // 1.
  if (bubbles_) bubbles_->removeSelf();
  // A child of the top bar, so rebuilding the bar takes the bubbles away with it.
  bubbles_ = ed::newGroup(topBar_);
  bubbles_->setName("gainBubbles");
  // Weak, so the timers do not keep icons or bubbles alive once the bar they belong to has been
  // replaced.
  std::weak_ptr<ed::DisplayObject> coinIcon = coinIcon_, trophyIcon = trophyIcon_;
  std::weak_ptr<ed::Group> bubbles = bubbles_;
  // 2. Tied to the bubble group: the pulses end with it.
  engine::Runtime::current().timers().performWithDelay(
      kIconPulseMs,
      [coinIcon, trophyIcon, coinGain, trophyGain](const engine::TimerEvent&) {
        if (coinGain > 0) pulse(coinIcon.lock());
        if (trophyGain > 0) pulse(trophyIcon.lock());
      },
      kIconPulses, bubbles_);

  std::vector<std::shared_ptr<ed::DisplayObject>> moved;
  std::vector<double> by;
  // Captures by reference, which is fine only because it is called within this method and never
  // stored; the timers it starts capture their own weak pointers.
  auto bubble = [&](double gain, const std::shared_ptr<ed::DisplayObject>& under,
                    const std::shared_ptr<ed::DisplayObject>& icon) {
    const double x = under ? under->x() : 0;
    const double y = (under ? under->y() + under->height() : 0) + 10;
    menuui::art(*bubbles_, "popup", x, y);
    // The bubble group was added after the icon, so the icon has to be raised again to stay above
    // it.
    if (icon) icon->toFront();
    const long long d = static_cast<long long>(gain);
    auto plus = menuui::label(*bubbles_, d > 99 ? "+ " : "+", 40, x - 40, y, kGreen);
    auto value = menuui::label(*bubbles_, std::to_string(d), 40, x + 20, y, kGreen);
    plus->setName("gainPlus");
    value->setName("gainValue");
    for (const auto& t : {plus, value}) {
      // The texts stay hidden for half a second, then appear and grow to 1.3 within 300 ms. The
      // timer is tied to its text, like the pulses to their group.
      t->setVisible(false);
      std::weak_ptr<ed::Text> weakT = t;
      engine::Runtime::current().timers().performWithDelay(
          500,
          [weakT](const engine::TimerEvent&) {
            auto text = weakT.lock();
            if (!text || !text->exists()) return;
            text->setVisible(true);
            tr::Props p;
            p.xScale = 1.3;
            p.yScale = 1.3;
            tr::Options o;
            o.time = 300;
            tr::to(text, p, o);
          },
          1, t);
    }
  };
  // 3.
  if (trophyGain > 0) {
    bubble(trophyGain, trophyText_, trophyIcon_);
    const double h = trophyBase_ ? trophyBase_->height() : 0;
    if (inviteBtn_) {
      moved.push_back(inviteBtn_->group());
      by.push_back(h);
    }
    if (treasure_) {
      // The treasure moves through its own method, so it is not in the moved list and needs its
      // own way back, treasureBy below.
      treasure_->slideBy(h, kButtonSlideMs);
    }
  }
  // 4.
  if (coinGain > 0) {
    bubble(coinGain, coinText_, coinIcon_);
    if (globalLeaderBoard_) {
      moved.push_back(globalLeaderBoard_->group());
      by.push_back(coinBase_ ? coinBase_->height() : 0);
    }
  }
  for (std::size_t i = 0; i < moved.size(); ++i)
    slide(moved[i], by[i]);
  // 5.
  std::vector<std::weak_ptr<ed::DisplayObject>> weakMoved(moved.begin(), moved.end());
  // Repeats the condition and height used for the slide down; 0 means the treasure was not moved.
  const double treasureBy = trophyGain > 0 && trophyBase_ ? trophyBase_->height() : 0;
  later(kGainBubblesMs, [bubbles, weakMoved, by, treasureBy](mainMenuUiClass& m) {
    if (auto b = bubbles.lock()) b->removeSelf();
    for (std::size_t i = 0; i < weakMoved.size(); ++i)
      slide(weakMoved[i].lock(), -by[i]);
    // Undone by the same height it was pushed down, while by[i] above does this for the button at
    // the same index.
    if (treasureBy > 0 && m.treasure_) m.treasure_->slideBy(-treasureBy, kButtonSlideMs);
  });
}

void mainMenuUiClass::removingAdd() {
  auto* p = menuui::profile();
  if (!alive_ || !p || !p->getRemoveAdd() || !adspace_) return;
  // Has to come before the rebuild, which reads the strip's position: a strip 194 high at the top
  // of the screen goes from y 97 to -97, its lower edge lands on 0, and the new bar is laid out
  // from there.
  adspace_->setY(-adspace_->y());
  _createTrophiesAndCoins_Btn();
  if (auto* ads = find<Admob>()) ads->hide();
}

}  // namespace client
