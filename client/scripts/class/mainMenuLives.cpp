// The menu's hearts and refill row, and the lives poll that keeps them current.
#include <algorithm>
#include <cmath>
#include <engine/core/Runtime.hpp>
#include <engine/system/System.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/progress_bar.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/anim/heartFill.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {

constexpr double kHeartW = 79, kHeartH = 70;
constexpr double kBaseW = 552;
// Distances up from the bottom edge of the content area.
constexpr double kRowAbove = 470, kHeartsAbove = 360;
constexpr double kTextSize = 40;

engine::Timers& timers() {
  return engine::Runtime::current().timers();
}

std::string refillText(int m, int s) {
  return "Refills in  " + menuui::twoDigits(m) + ":" + menuui::twoDigits(s);
}

// The heart-fill effect over a heart, in the hearts' group.
void effectOver(const std::shared_ptr<ed::Group>& group, const progress_bar& heart) {
  auto g = heart.getProgressGroup();
  // A heart's group is placed by its upper left corner, so half the size is added to reach the
  // centre. A group at (100, 200) puts the effect at (139.5, 235).
  const double x = (g ? g->x() : 0) + kHeartW / 2, y = (g ? g->y() : 0) + kHeartH / 2;
  auto effect = heartFill::create(json{{"x", x}, {"y", y}}, group);
  if (auto eg = effect ? effect->getGroup() : nullptr) eg->setName("heartFill");
}

// A count of lives from the server: a whole number, never below 0.
int livesOf(const json& v) {
  // Missing or non-numeric values count as 0, and 3.7 becomes 3. The upper limit keeps the cast
  // within the range of int.
  auto n = menuui::numberOf(v);
  if (!n || *n < 0) return 0;
  return static_cast<int>(std::min(std::floor(*n), 1e6));
}

}  // namespace

// The menu must already be owned by a shared_ptr here. Otherwise weak_from_this() yields an empty
// pointer, and replies and countdown ticks are dropped. The limit on max_ keeps the divisor of the
// heart spacing above 0.
MenuLives::MenuLives(mainMenuUiClass& menu, ed::Group& parent, int maxLives, std::string uid)
    : menu_(menu.weak_from_this()), max_(std::clamp(maxLives, 1, kSlots)), uid_(std::move(uid)) {
  const double w = ed::contentWidth(), h = ed::contentHeight();
  group_ = ed::newGroup(parent);
  group_->setName("lives");
  // The refill row, shown until the first reply.
  row_ = ed::newGroup(group_);
  row_->setName("refillRow");
  menuui::art(*row_, "lifetimer", w / 2, h - kRowAbove);
  text_ = menuui::label(*row_, refillText(0, 0), kTextSize, w / 2, h - kRowAbove);
  text_->setName("refillText");
  // The hearts, spread evenly over their base and centred on it.
  menuui::art(*group_, "heartsbase", w / 2, h - kHeartsAbove);
  auto* tm = config ? config->libs.find<textureManager>("TEXTURE_MANAGER") : nullptr;
  // With 5 hearts the gap is 512 / 5 = 102.4, and the first centre lies 204.8 left of the middle,
  // the last 204.8 right of it.
  const double gap = (kBaseW - 40) / max_;
  const double first = w / 2 - gap * (max_ - 1) / 2;
  for (int i = 0; i < max_; ++i) {
    progress_bar::Params p;
    p.group = group_;
    p.texture = tm ? tm->getTexture("mainmenu") : nullptr;
    p.full = "heartfilled";
    p.empty = "heartempty";
    p.useContainer = true;
    p.defaultProgress = 0;
    p.x = first + gap * i - kHeartW / 2;
    p.y = h - kHeartsAbove - kHeartH / 2;
    hearts_.push_back(progress_bar::new_(p));
    hearts_.back()->getProgressGroup()->setName("heart" + std::to_string(i + 1));
  }
}

MenuLives::~MenuLives() {
  // stop() reaches the timers through the current Runtime, so it is skipped when there is none any
  // more.
  if (engine::Runtime::currentOrNull()) stop();
}

void MenuLives::start() {
  poll();
  pollTimer_ = timers().performWithDelay(
      kPollMs,
      [this](const engine::TimerEvent&) {
        // The countdown rests until a reply with both times and a heart missing starts it again
        // from the server's values. While disconnected no request goes out, but the timer keeps
        // running and tries again at its next turn.
        stopCountdown();
        auto* n = menuui::network();
        if (n && n->isConnected()) poll();
      },
      engine::Timers::kForever, group_);
}

// Cancels the poll, the countdown and the delayed heart fills. The first two capture this, so they
// must not outlive the object.
void MenuLives::stop() {
  timers().cancel(pollTimer_);
  stopCountdown();
  for (auto t : delays_)
    timers().cancel(t);
  delays_.clear();
}

bool MenuLives::polling() const {
  return engine::Runtime::current().timers().pending(pollTimer_);
}
bool MenuLives::counting() const {
  return engine::Runtime::current().timers().pending(countdownTimer_);
}

void MenuLives::poll() {
  auto* n = menuui::network();
  if (!n) return;
  json body{
      {"uid", uid_},
      {"version_code", run().APP_VERSION_CODE},
      {"platform", engine::Runtime::current().service<engine::system::System>().environment()}};
  // The reply may come after the menu is gone, so the callback holds it weakly and asks it for its
  // current lives object instead of capturing this.
  std::weak_ptr<mainMenuUiClass> weak = menu_;
  n->request(kRoute, body, [weak](const json& reply) {
    auto m = weak.lock();
    if (m && m->alive() && m->lives()) m->lives()->onReply(reply);
  });
}

void MenuLives::onReply(const json& reply) {
  if (!reply.is_object() || !reply.contains("param") || !reply["param"].is_object()) {
    menuui::note("lives reply without param; ignored");
    return;
  }
  const json& param = reply["param"];
  // A missing key reads as null, which the number helpers treat as no value; operator[] on a const
  // object must not be used with an absent key.
  auto field = [&](const char* k) { return param.contains(k) ? param[k] : json(); };
  const int M = max_;
  const int CL = livesOf(field("CL"));
  const int PL = livesOf(field("PL"));
  auto mNum = menuui::numberOf(field("min"));
  auto sNum = menuui::numberOf(field("sec"));
  const bool timed = mNum && sNum;
  // Out-of-range times are pulled in: -1 minutes becomes 0 and 75 seconds becomes 59.
  const int m = timed ? static_cast<int>(std::clamp(*mNum, 0.0, 1e6)) : 0;
  const int s = timed ? static_cast<int>(std::clamp(*sNum, 0.0, 59.0)) : 0;
  auto* profile = menuui::profile();
  // 3.
  if (CL < M) {
    ordinaryFill(CL);
    if (profile) profile->setLifeCount(CL);
  } else if (CL == M) {
    fullRefill();
    if (profile) profile->setLifeCount(M);
    // All hearts are full, so polling ends here; start() sets it going again.
    timers().cancel(pollTimer_);
  }
  // 4.
  if (profile) {
    profile->setValOflifeTimer(json{{"currentLife", CL},
                                    {"previousLife", PL},
                                    {"percentage", field("perc")},
                                    {"timeRemainingTOProgress", field("tTP")},
                                    {"minutes", timed ? json(m) : json()},
                                    {"seconds", timed ? json(s) : json()}});
  }
  // 5. 6. Without both times there is nothing to count down from.
  if (timed) {
    if (profile) {
      // With 5 hearts and 10:30 left, 0 lives sets timer one to 630 and timer two to 5 * 10 * 60 =
      // 3000. With 4 or 5 lives only timer two is set, to 630; from 1 to 3 neither changes.
      if (CL == 0) {
        profile->setLifeTimerOne(m * 60 + s);
        profile->setLifeTimerTwo(static_cast<double>(M) * m * 60);
      } else if (CL == M || CL == M - 1) {
        profile->setLifeTimerTwo(m * 60 + s);
      }
    }
    if (CL <= M - 1) startCountdown(m, s);
  }
  // 7.
  if (CL < M) {
    auto perc = menuui::numberOf(field("perc"));
    auto ttp = menuui::numberOf(field("tTP"));
    if (perc) {
      const double target = std::clamp(*perc, 0.0, 100.0);
      const double time = std::max(0.0, ttp.value_or(0));
      // Index CL is the first heart that ordinaryFill() left alone: with 3 lives, the fourth
      // heart. CL < M keeps it within the vector.
      std::weak_ptr<progress_bar> heart = hearts_[CL];
      std::weak_ptr<ed::Group> group = group_;
      // The handle is kept so that stop() can cancel the fill before it begins. The callback holds
      // heart and group weakly and gives up if either is gone.
      delays_.push_back(timers().performWithDelay(
          CL * 100.0,
          [heart, group, target, time](const engine::TimerEvent&) {
            auto h = heart.lock();
            auto g = group.lock();
            if (!h || !g || !g->exists()) return;
            std::weak_ptr<progress_bar> weakH = h;
            h->setProgress(target, time, 0, [weakH, group, target] {
              auto hh = weakH.lock();
              auto gg = group.lock();
              // The effect belongs to a completed heart only; a partial fill ends without it.
              if (!hh || !gg || !gg->exists() || target < 100) return;
              effectOver(gg, *hh);
            });
          },
          1, group_));
    }
  }
  // 8.
  row_->setVisible(CL < M - 2);
}

void MenuLives::ordinaryFill(int n) {
  for (int i = 0; i < n && i < max_; ++i) {
    // The flag is captured through its shared pointer, so the callback does not depend on this
    // object still existing.
    hearts_[i]->setProgress(100, 200, 200, [flag = filledOnce_] { *flag = true; });
  }
}

// Once an ordinary fill has finished, the hearts refill slowly, with 1000, 2000, 3000 and so on as
// the third argument, and each ends with the effect. Before that, as when the first reply already
// reports full lives, they are filled in a time of 1 without it.
void MenuLives::fullRefill() {
  std::weak_ptr<ed::Group> group = group_;
  for (int i = 0; i < max_; ++i) {
    const double n = i + 1;
    if (*filledOnce_) {
      std::weak_ptr<progress_bar> weakH = hearts_[i];
      hearts_[i]->setProgress(100, 1000, n * 1000, [weakH, group] {
        auto h = weakH.lock();
        auto g = group.lock();
        if (!h || !g || !g->exists()) return;
        effectOver(g, *h);
      });
    } else {
      hearts_[i]->setProgress(100, 1, n);
    }
  }
}

void MenuLives::startCountdown(int m, int s) {
  // Stopping the earlier countdown keeps two timers from both taking seconds off the same fields.
  stopCountdown();
  minutes_ = m;
  seconds_ = s;
  countdownTimer_ = timers().performWithDelay(
      kCountdownMs, [this](const engine::TimerEvent&) { tick(); }, engine::Timers::kForever,
      group_);
}

void MenuLives::stopCountdown() {
  timers().cancel(countdownTimer_);
  countdownTimer_ = {};
}

void MenuLives::tick() {
  auto m = menu_.lock();
  if (!m || !m->alive()) {
    stopCountdown();
    return;
  }
  if (minutes_ > 0 || seconds_ > 0) {
    // Borrows a minute: 2:00 becomes 1:60 and then 1:59. At 0:00 the text stays as it is.
    if (seconds_ == 0) {
      --minutes_;
      seconds_ = 60;
    }
    --seconds_;
    text_->setText(refillText(minutes_, seconds_));
  }
}

}  // namespace client
