// The level map's task panel, the level update and the marker's walk to a new level.
#include <algorithm>
#include <cmath>
#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>

#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/progress_bar.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/anim/levelCompleted.hpp"
#include "scripts/class/anim/levelup.hpp"
#include "scripts/class/backGroundClass.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/levelMapLayout.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace layout = level_map;

namespace {

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kWhite{1, 1, 1, 1};

// Gives nullopt when the reply is not an object, the key is missing, or its value is not a finite
// number, so callers choose their own fallback instead of mistaking bad data for 0.
std::optional<double> numberIn(const json& reply, const char* key) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The profile may hold something other than a number for a task count; that reads as 0.
double storedNumber(const json& v) {
  return v.is_number() ? v.get<double>() : 0;
}

// Whole values print without decimals, so 12.0 gives "12" while 2.5 gives "2.500000". The 1e15
// bound keeps the cast well inside the range of long long.
std::string ratioText(double n) {
  if (n == std::floor(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
  return std::to_string(n);
}

}  // namespace

void backGroundClass::drawTaskPanel(int level) {
  auto& g = *levelBaseGRoup;
  g.setPosition(25, -25);
  // level counts from 1. A 0 would wrap to a huge unsigned index here, so callers must pass at
  // least 1.
  const auto& row = layout::levelSlotPositions[static_cast<std::size_t>(level - 1)];
  const double baseX = 510, baseY = row.levelBase + scrolY;
  auto [bw, bh] = menu::frameSize("mainmenu", "currentlevelbase");
  menu::image(g, "mainmenu", "currentlevelbase", baseX, baseY);
  const double titleY = baseY - bh / 2 + 40;
  menu::image(g, "mainmenu", "leveltxt", baseX - 30, titleY);
  std::string s = std::to_string(level);
  const double numX = baseX + 60;
  if (s.size() == 1) {
    menu::image(g, "texture4", "normal" + s, numX, titleY, 25, 38);
  } else {
    // The two digits sit 23 apart and are 25 wide, so they overlap slightly instead of leaving a
    // gap.
    menu::image(g, "texture4", "normal" + s.substr(0, 1), numX - 11.5, titleY, 25, 38);
    menu::image(g, "texture4", "normal" + s.substr(1, 1), numX + 11.5, titleY, 25, 38);
  }
  std::string task;
  if (auto* u = menu::unlocks()) task = std::string(u->getText(level));
  auto taskText = menu::text(g, task, 50, baseX, baseY - 20, bw / 1.15, kBlack);
  taskText->setName("taskText");

  // The bar and its text share one group so that moveFrame can hide both at once when a task is
  // completed.
  progressBarGroup = ed::newGroup(g);
  // The position is kept in members because moveFrame later places the levelCompleted animation on
  // the same spot.
  _levelProgressBarX = baseX - 150;
  _levelProgressBarY = baseY + bh / 2 - 60;
  progress_bar::Params p;
  p.group = progressBarGroup;
  p.texture = menu::atlas("mainmenu");
  p.empty = "levelprogressbase";
  p.full = "levelprogressbar";
  p.useContainer = true;
  p.defaultProgress = 0;
  p.x = _levelProgressBarX;
  p.y = _levelProgressBarY;
  if (p.texture) _levelProgressBar = progress_bar::new_(p);
  auto [pw, ph] = menu::frameSize("mainmenu", "levelprogressbase");
  _levelProgressBarText = menu::text(*progressBarGroup, "", 50, _levelProgressBarX + pw / 2 + 20,
                                     _levelProgressBarY, 0, kWhite, ed::TextAlign::Left);
  _levelProgressBarText->setAnchor(0, 0.5);
  _levelProgressBarText->setName("levelProgressText");

  std::weak_ptr<backGroundClass> weak = weak_from_this();
  auto [sw, sh] = menu::frameSize("mainmenu", "skiplevelup");
  skipBtn = menu::ImageButton::make(
      g, "mainmenu", "skiplevelup", "skipleveldown", baseX + bw / 2 - sw / 2 - 10,
      _levelProgressBarY, [] { menu::playSound(AudioManager::ALL_BUTTON); },
      [weak, level] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        menu::analytics("mainmenu_skipLevel", json(std::to_string(level)));
        popUpOptions o(json{{"skiplevel", true}});
        o.callBack = [] {};
        popupuiClass::createPopUp("skiplevel", o);
      });
  skipBtn->group()->setName("skipBtn");
  skipBtn->setEnabled(false);
  // Level 49 still shows the button; 50, the last level drawn, hides it.
  if (level > 49) skipBtn->group()->setVisible(false);
}

// Works out what the bar shows from the reply and the stored counts. Nothing is returned, and the
// bar stays as it is, when ld or tc is missing or when the stored count is already ahead of ld, as
// with an outdated reply.
std::optional<backGroundClass::Progress> backGroundClass::progressFor(int S, const json& R,
                                                                      double storedCompleted,
                                                                      double storedTarget) {
  auto ld = numberIn(R, "ld"), tc = numberIn(R, "tc");
  if (!ld || !tc || storedCompleted > *ld) return std::nullopt;
  double level = numberIn(R, "level").value_or(S);
  // 51 means every level is done. Capped to 50, it does not count as a step up from 50, so the bar
  // then follows ld and tc.
  if (level >= 51) level = 50;
  // The reply is already on a later level, so its counts belong to the next task. The finished one
  // is shown as full from the stored target: S 7, level 8 and a stored target of 20 give 20/20 at
  // 100 percent.
  if (S < level) return Progress{storedTarget, storedTarget, 100};
  // Zero is tested before the full case, otherwise a reply with both ld and tc at 0 would count as
  // completed.
  if (*ld == 0) return Progress{0, *tc, 0};
  if (*tc <= *ld) return Progress{*ld, *tc, 100};
  // For example, ld 3 and tc 12 give 25 percent.
  return Progress{*ld, *tc, *ld / *tc * 100};
}

// Applies a level reply to the panel: stored counts, text, bar and, when the bar fills, the
// completion animation.
void backGroundClass::moveFrame(int S, const json& R) {
  auto* p = menu::profile();
  if (!p || !live()) return;
  // 1.
  if (auto ld = numberIn(R, "ld"); ld && *ld == 0) p->setTasksCompleted(0);
  // 2. - 4.
  auto progress = progressFor(S, R, storedNumber(p->getTasksCompleted()),
                              storedNumber(p->getTasksToComplete()));
  if (!progress) return;
  // 5.
  if (_levelProgressBarText && _levelProgressBarText->exists()) {
    _levelProgressBarText->setText(ratioText(progress->done) + "/" + ratioText(progress->target));
  }
  // 6.
  const bool full = progress->percent >= 100;
  // A missing tc compares unequal to 300, so an incomplete reply never counts as the last task.
  const bool lastTask = numberIn(R, "tc") == 300.0 && numberIn(R, "level").value_or(0) >= 50;
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  // The panel and bar of this moment are captured, not read from the members later. If a redraw
  // replaces them during the animation, the callback finds the old ones gone and leaves the new
  // panel alone.
  std::weak_ptr<ed::Group> panel = levelBaseGRoup;
  std::weak_ptr<ed::Group> bar = progressBarGroup;
  if (_levelProgressBar) {
    _levelProgressBar->setProgress(
        progress->percent, 1000, 1000, [weak, panel, bar, full, lastTask] {
          auto self = weak.lock();
          if (!self || !self->live() || !full) return;
          menu::playSound(AudioManager::MAINMENU_CHALLENGE_COMPLETE);
          self->later(200, [panel, bar, lastTask](backGroundClass& map) {
            auto b = bar.lock();
            auto pg = panel.lock();
            if (!b || !b->exists() || !pg || !pg->exists()) return;
            b->setVisible(false);
            levelCompleted::create(
                json{{"x", map._levelProgressBarX}, {"y", map._levelProgressBarY}}, pg);
            if (lastTask) pg->setVisible(false);
          });
        });
  }
  // 7.
  if (progress->done == 0) {
    if (auto tc = numberIn(R, "tc")) p->setTasksToComplete(*tc);
  }
}

// Starts the chain of updateLevel, requestLevel, onLevelReply and, for a changed level,
// walkToLevel, afterWalk and levelup. The buttons are locked here and unlocked in finishUpdate,
// which also schedules cb.
void backGroundClass::updateLevel(std::function<void()> cb) {
  if (!live()) return;
  // 1. The menu live now is the one locked and unlocked throughout.
  menu::disableEnableButtons(false);
  const int L0 = std::clamp(menu::profile() ? menu::profile()->getLevel() : 1, 1, 50);
  // A second call before the redraw replaces the first, whose cb is then not run.
  cancel(_timerID2);
  _timerID2 = later(kRedrawDelayMs, [L0, cb](backGroundClass& map) {
    map._timerID2 = {};
    // 2.
    map.currentLevelSlot(L0);
    map.later(kRequestDelayMs, [cb](backGroundClass& m) { m.requestLevel(cb); });
  });
}

void backGroundClass::requestLevel(std::function<void()> cb) {
  // 3.
  spinnerModule::get().new_();
  auto* db = menu::db();
  if (!db) return;
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  db->getLevelDetails(json::object(), [weak, cb](const json& R) {
    // 4.
    spinnerModule::get().removeAllInstance();
    auto self = weak.lock();
    if (self && self->live()) self->onLevelReply(R, cb);
  });
}

// Both ends of the chain meet here. The buttons are unlocked first and cb, which may be empty,
// follows after a delay; with no main menu up, neither happens.
void backGroundClass::finishUpdate(std::function<void()> cb) {
  if (!menu::mainMenuUp()) return;
  menu::disableEnableButtons(true);
  later(kCallbackDelayMs, [cb](backGroundClass&) {
    if (cb) cb();
  });
}

void backGroundClass::onLevelReply(const json& R, std::function<void()> cb) {
  auto* p = menu::profile();
  if (!p) return;
  // The level is read again instead of reusing the one drawn by updateLevel, since the profile may
  // have changed during the request.
  const int L1 = p->getLevel();
  // A reply without a usable level counts as no change.
  auto level = numberIn(R, "level");
  // 12 is usable; 0, 12.5 and a missing level are not. The upper bound keeps the cast to int in
  // range.
  const bool usable = level && *level >= 1 && *level == std::floor(*level) && *level <= 1000;
  const int server = usable ? static_cast<int>(*level) : L1;
  if (server == L1) {
    // 6.
    finishUpdate(cb);
    return;
  }
  // 5. 51 (every level done) is stored as it is; only the drawing stops at 50.
  p->setLevel(server);
  cancel(_timerID1);
  _timerID1 = later(kWalkDelayMs, [L1, server, cb](backGroundClass& map) {
    map._timerID1 = {};
    menu::disableEnableButtons(false);
    map.walkToLevel(L1, server,
                    [L1, server, cb](backGroundClass& m) { m.afterWalk(L1, server, cb); });
  });
}

// Redraws the map for the new level once the marker has arrived, then shows levelup after a pause.
// The update ends in levelup's callback.
void backGroundClass::afterWalk(int L1, int server, std::function<void()> cb) {
  menu::disableEnableButtons(false);
  currentLevelSlot(server);
  moveToCurrentLevel();
  cancel(_timerID3);
  _timerID3 = later(kLevelUpDelayMs, [L1, cb](backGroundClass& map) {
    map._timerID3 = {};
    menu::disableEnableButtons(false);
    auto* p = menu::profile();
    // The stored level may be 51, which is shown as 50.
    const int now = std::min(p ? p->getLevel() : 1, 50);
    std::weak_ptr<backGroundClass> weak = map.weak_from_this();
    levelup::create(json{{"level", now}, {"previousLevel", L1}}, [weak, cb] {
      auto self = weak.lock();
      if (self && self->live()) self->finishUpdate(cb);
    });
  });
}

// Tells which chest, counted from 1, must be opened on the way to a level. If the level's row has
// a treasure and tsrOpenedCount 3, two opened chests give chest 3, and three opened give none.
std::optional<int> backGroundClass::chestDue(int to, int openedCount) {
  to = std::clamp(to, 1, 50);
  const auto& row = unlock_catalogue::kLevelTasks[static_cast<std::size_t>(to - 1)];
  if (!row.treasure || openedCount >= row.tsrOpenedCount) return std::nullopt;
  return std::clamp(openedCount + 1, 1, 20);
}

void backGroundClass::walkTo(double x, double y) {
  if (!profileGroup) return;
  // The children are moved one by one because their heights differ: for y 400 the picture goes to
  // 375, the name to 460 and the rest to 400.
  for (const auto& child : profileGroup->children()) {
    const std::string& id = child->id();
    double ty = y;
    if (id == "profile" || id == "fbprofile") ty = y - 25;
    if (id == "userName" || id == "nameText") ty = y + 60;
    engine::transition::Props props;
    props.x = x;
    props.y = ty;
    engine::transition::Options o;
    o.time = kWalkMs;
    engine::transition::to(child, props, o);
  }
}

void backGroundClass::showTransition(int from, int to, std::function<void()> then) {
  // walkToLevel calls its callback unchecked, so an empty then is caught in this wrapper.
  walkToLevel(from, to, [then](backGroundClass&) {
    if (then) then();
  });
}

void backGroundClass::walkToLevel(int, int to, std::function<void(backGroundClass&)> then) {
  if (!live() || !_levelGroup) return;
  // 1.
  if (levelBaseGRoup) levelBaseGRoup->setVisible(false);
  if (levelNumberGroup) levelNumberGroup->setVisible(false);
  completedLevel(*_levelGroup);
  // 2.
  const int T = std::clamp(to, 1, 50);
  const double tx = slotX(T), ty = slotY(T) - 150;
  // 3.
  auto* p = menu::profile();
  const int opened = p ? p->getTreasureOpenedCount() : 0;
  auto chest = chestDue(T, opened);
  if (!chest) {
    // 6.
    walkTo(tx, ty);
    // The timer has the same length as the transitions in walkTo, so then runs when the marker
    // arrives.
    later(kWalkMs, [then](backGroundClass& map) { then(map); });
    return;
  }
  // 5.
  const auto& row = layout::treasureChestPositions[static_cast<std::size_t>(*chest - 1)];
  // With a chest due, the marker goes to the chest first; the walk to the slot starts from the
  // treasure animation's callback.
  walkTo(layout::columnX(menu::screenW(), row.xDivisor), row.y + scrolY - 150);
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  later(kChestOpenMs, [weak, tx, ty, then](backGroundClass&) {
    treasureAnimClass::Params params;
    params.callBack = [weak, tx, ty, then] {
      auto self = weak.lock();
      if (!self || !self->live()) return;
      self->walkTo(tx, ty);
      self->later(kWalkMs, [then](backGroundClass& map) { then(map); });
    };
    treasureAnimClass::new_(params);
  });
}

}  // namespace client
