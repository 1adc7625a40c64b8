/*
 * Runs the standings board from opening to teardown. openInterScoreBoard gathers the game's state,
 * the module creates and holds the board, and create draws the rows from the previous standings.
 * From there a chain of timers and tweens leads on: reveal, score pulse, doSwapTransitionOfPlayer,
 * count-up and settle, which moves the rows to their new ranks. Countdown ticks and appreciations
 * arrive from outside at any point. All of them share the rows in _AllGroup, which callbacks reach
 * by slot or uid, and check open_, which removeSelf turns off before it takes everything down.
 */
#include "scripts/class/inter_scoreBoard.hpp"

#include <algorithm>
#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/class/reportplayerClass.hpp"
#include "scripts/class/scoreboardClass.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;
using namespace results;

namespace {

// Registered during static initialization under kPath, the same key by which get(), the retry in
// appreciationPopUP and removeSelf find the module.
const RegisterModule kModule(inter_scoreBoardModule::kPath,
                             [] { return std::make_shared<inter_scoreBoardModule>(); });

// Loaded by create and destroyed by removeSelf, so art from this atlas belongs to the time a board
// is up.
constexpr const char* kAtlas = "interScoreboard";
constexpr double kTop = 330;  // the first row's top edge
constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr ed::Color kDark{0.15, 0.15, 0.2, 1};
constexpr ed::Color kGain{0.1, 0.55, 0.1, 1};

// Gives null for an entry that is not a record or has no uid, so callers can pass any list element
// without checking it first.
json uidOf(const json& entry) {
  return entry.is_object() && entry.contains("uid") ? entry["uid"] : json();
}
// A missing or non-numeric score counts as 0, which keeps the comparisons and the gain arithmetic
// defined for incomplete entries.
double scoreOf(const json& entry) {
  return entry.is_object() && entry.contains("score") ? number(entry["score"]).value_or(0) : 0;
}
// Ids are compared as text through idOf, the same form in which the rows keep their uid. A list
// that is not an array holds nobody.
bool listHas(const json& list, const std::string& uid) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(),
                     [&](const json& e) { return idOf(uidOf(e)) == uid; });
}
}  // namespace

// Only whole numbers from 1 to 5 pass: 3 gives 3, while 2.5, 0, 6 and a missing value give 1. The
// caller subtracts 1 to index the phrase table, so this range must hold.
int appreciationSet(const json& expVal) {
  auto n = number(expVal);
  if (!n || *n != static_cast<int>(*n) || *n < 1 || *n > 5) return 1;
  return static_cast<int>(*n);
}

// ---- Module

inter_scoreBoardModule::inter_scoreBoardModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

inter_scoreBoardModule& inter_scoreBoardModule::get() {
  return *modules().require<inter_scoreBoardModule>(kPath);
}

// The two popups are closed even when a board is already live; that board is then returned and the
// new params are ignored. A new board is stored in live_ before it is drawn, so the caller still
// has to call create.
std::shared_ptr<inter_scoreBoard> inter_scoreBoardModule::new_(const BoardParams& params) {
  press("action_interScoreBoard");
  reportplayerModule::get().destroyLive();
  scoreboardModule::get().destroyLive();
  if (live_) return live_;
  live_ = std::make_shared<inter_scoreBoard>(params);
  return live_;
}

// Leaves before new_ when a board is live, so a repeated request neither records the press again
// nor redraws the board.
void openInterScoreBoard(ResultsGame& game, const json& options) {
  auto& module = inter_scoreBoardModule::get();
  if (module.live()) return;
  // A flag counts only when it is the JSON value true; the number 1 or the text "true" leaves it
  // off.
  auto flag = [&](const char* key) {
    return options.is_object() && options.contains(key) && options[key] == true;
  };
  BoardParams p;
  p.newScore = game.getScore();
  p.previousScore = game.getPreviousRoundScore();
  p.showReward = flag("showReward");
  p.ShowSwapWord = flag("ShowSwapWord");
  p.guesser = game.guesser();
  p.drawer = game.drawer();
  auto board = module.new_(p);
  std::optional<std::string> name;
  if (options.is_object() && options.contains("drawerName") && !options["drawerName"].is_null())
    name = text(options["drawerName"]);
  board->create(name);
}

// ---- Board

inter_scoreBoard::inter_scoreBoard(BoardParams p)
    : _newScore(p.newScore.is_array() ? p.newScore : json::array()),
      _previousScore(p.previousScore.is_array() ? p.previousScore : json::array()),
      _NeedshowReward(p.showReward),
      _guesser(idOf(p.guesser)),
      _drawer(idOf(p.drawer)),
      _ShowSwapWord(p.ShowSwapWord) {}

// Starts the board's own timers. The callback is bound to life_, tied to the display group when
// there is one, and skipped once open_ is false. Handles stay in timers_ after firing, until
// removeSelf cancels the whole list.
engine::TimerHandle inter_scoreBoard::after(double ms, std::function<void(inter_scoreBoard&)> fn,
                                            int iterations) {
  auto owner = group_.lock();
  auto handle = engine::Runtime::current().timers().performWithDelay(
      ms, life_.bind([this, fn = std::move(fn)](const engine::TimerEvent&) {
        if (open_) fn(*this);
      }),
      iterations,
      owner ? std::weak_ptr<const engine::Lifetime>(owner)
            : std::weak_ptr<const engine::Lifetime>());
  timers_.push_back(handle);
  return handle;
}

// May be called again on an open board: the former group and rows are dropped first, so slots
// count from 0 again. After removeSelf it does nothing.
void inter_scoreBoard::create(const std::optional<std::string>& drawerName) {
  if (!open_) return;
  if (auto old = group_.lock()) old->removeSelf();
  _AllGroup.clear();
  const double W = ed::contentWidth();
  resultsHost().art->loadAtlas(kAtlas);
  auto g = ed::newGroup(nullptr);
  g->setName("inter_scoreBoard");
  group_ = g;
  auto bg = art(*g, "finalRound", "scoreboardbg", W / 2, ed::contentHeight() / 2);
  // The background takes the touches so that they do not reach the screen underneath.
  bg->setHitTestable(true);
  swallow(*bg);
  art(*g, kAtlas, "scoreboard", W / 2, 110);

  caption_ = art(*g, kAtlas, _NeedshowReward ? "Gameendsin" : "Startsin", W / 2 - 80, 250);
  // "10s" stands here only until the first tick reaches setCountDownText.
  _GameendsinText = label(*g, "10s", 60, W / 2 + 250, 250, kWhite);
  // Built hidden, and only between turns when a drawer name was given. setCountDownText later
  // swaps it in for the caption and the plain seconds.
  if (!_NeedshowReward && drawerName) {
    auto line = ed::newGroup(g);
    line->setVisible(false);
    line->setName("chooserLine");
    chooserLine_ = line;
    // The name is anchored at its right edge and the words at their left edge, both at W / 2 -
    // 300, so they meet there whatever the length of the name.
    chooserName = label(*line, *drawerName, 50, W / 2 - 300, 250, kWhite, ed::TextAlign::Right);
    chooserName.lock()->setAnchorX(1);
    chooserWords =
        label(*line, " is choosing a word", 50, W / 2 - 300, 250, kWhite, ed::TextAlign::Left);
    chooserWords.lock()->setAnchorX(0);
    GameendsinTextChooser = label(*line, "10s", 50, W / 2 + 280, 250, kWhite);
  }

  double top = kTop;
  // Counts drawn rows, not list entries, so a skipped entry leaves no gap. With A, B and C in the
  // old standings and B gone, A is rank 1 at top 330 and C is rank 2 at top 580.
  std::size_t position = 0;
  for (std::size_t i = 0; i < _previousScore.size() && position < kMaxRows; ++i) {
    const json& entry = _previousScore[i];
    if (!entry.is_object()) {
      log("inter_scoreBoard: a standings entry that is not a record; no row");
      continue;
    }
    // A player who left since the last turn has no place in the new standings.
    if (!_newScore.empty() && !listHas(_newScore, idOf(uidOf(entry)))) continue;
    buildRow(entry, ++position, top);
    top += kRowHeight;
  }
  // Bubbles draw above every row.
  for (auto& row : _AllGroup) {
    if (auto b = row.bubble.lock()) b->toFront();
  }
  reveal();
}

// Builds one row in its resting place but with its changing parts hidden: reveal fades the row in
// and shows the score, doSwapTransitionOfPlayer shows the gain, settle the appreciation button and
// showBubble the bubble. Row keeps references that are locked at each use, while the display tree
// holds the objects.
void inter_scoreBoard::buildRow(const json& entry, std::size_t position, double top) {
  auto g = group_.lock();
  const double W = ed::contentWidth();
  const std::string me = ownUid();
  Row row;
  row.uid = idOf(uidOf(entry));
  row.playerName = nameOf(entry);
  row.rank = static_cast<int>(position);
  row.scoreVal = scoreOf(entry);
  // Both ids must be non-empty to match, otherwise an entry without a uid would pass for the own
  // player whenever the own id is unknown.
  const bool own = row.uid == me && !me.empty();

  auto rg = ed::newGroup(g);
  // The row's children are placed around its vertical centre, so the first row, with its top at
  // 330, sits at y 455.
  rg->setPosition(0, top + kRowHeight / 2);
  rg->setAlpha(0);
  rg->setName("row " + row.uid);
  row.group = rg;
  if (own) row.rewardframe = art(*rg, kAtlas, "rewardframe", W / 2, 0);
  row.playerFrame = art(*rg, kAtlas, own ? "myframe" : "opponentframe", W / 2, 0);
  row.index = label(*rg, std::to_string(position), 60, 70, 0, kDark);

  const bool guessed = !row.uid.empty() && row.uid == _guesser;
  const bool drew = !row.uid.empty() && row.uid == _drawer;
  auto lift = ed::newGroup(rg);
  // The guesser's and the drawer's avatar, title and name move up by 15 to make room for the badge
  // at y 90.
  lift->setY(guessed || drew ? -15 : 0);
  art(*lift, kAtlas, "avatarframe", 220, 0);
  avatar(lift, entry, 220, 0, 120, 0.5);
  std::string title = resultsHost().unlocks->getTitleText(fields::text(entry, "currentTitle"));
  auto titleFrame = art(*lift, kAtlas, "titleframe", 480, -40);
  // The length is in bytes; above 10 the frame is stretched by a quarter to hold the longer title.
  if (title.size() > 10) titleFrame->setXScale(1.25);
  label(*lift, title, 36, 480, -40, kWhite);
  label(*lift, row.playerName, 44, 480, 30, kDark);
  if (guessed) {
    art(*rg, kAtlas, "icon_guessed", 330, 90);
    art(*rg, kAtlas, "txt_guessed", 390, 90)->setAnchorX(0);
  }
  if (drew) {
    art(*rg, kAtlas, "icon_drew", 330, 90);
    art(*rg, kAtlas, "txt_drew", 390, 90)->setAnchorX(0);
  }

  auto score = label(*rg, scoreText(row.scoreVal) + " pts", 56, 730, 20, kDark);
  score->setVisible(false);
  row.score = score;
  auto gain = label(*rg, "+0pts", 40, 730, -50, kGain);
  gain->setVisible(false);
  row.incrementalScoreVal = gain;

  // The slot this row will take once it is pushed at the end. The button callbacks keep this
  // number because the local row is moved away and the vector may reallocate, which would leave a
  // pointer or reference dangling.
  const std::size_t slot = _AllGroup.size();
  // Friend request: on every row but the player's own and a friend's.
  const bool linked = playerIsLinked();
  if (!own && !(linked && isFriend(uidOf(entry)))) {
    auto sent = art(*rg, kAtlas, "friendrequestsent", 960, -55);
    sent->setVisible(false);
    row.friendRequestSent = sent;
    auto fr = button(*rg, kAtlas, "friendrequestup", "friendrequestdown", 960, -55, "ALL_BUTTON",
                     life_.bind([this, slot] {
                       // The slot is checked again at press time, since the rows may have been
                       // cleared since the button was made.
                       if (!open_ || slot >= _AllGroup.size()) return;
                       Row& r = _AllGroup[slot];
                       press("gameScene_scoreBoard_friendReq");
                       // The button gives way to the "sent" mark before the message goes out, so
                       // the same row cannot send a second request.
                       if (auto b = r.friendRequest.lock()) b->setVisible(false);
                       if (auto s = r.friendRequestSent.lock()) s->setVisible(true);
                       resultsHost().data->msgDifferentiator(json{{"msgType", "fr"},
                                                                  {"msg", "Request"},
                                                                  {"fromUserName", ownName()},
                                                                  {"friendUid", r.uid}});
                     }));
    fr->setScale(0.7, 0.7);
    sent->setScale(0.7, 0.7);
    // The button is built in any case but shown only when both the own player and this row's
    // player are linked.
    fr->setVisible(linked && isLinked(row.uid));
    row.friendRequest = fr;
  }
  // Appreciation: shown by the re-rank, once.
  auto ap = button(*rg, kAtlas, "appreciationup", "appreciationdown", 960, 55, "ALL_BUTTON",
                   life_.bind([this, slot] {
                     if (!open_ || slot >= _AllGroup.size()) return;
                     Row& r = _AllGroup[slot];
                     // The flag lets one appreciation per row through, and settle reads it too, so
                     // the button does not come back after use.
                     if (r.appreciated) return;
                     r.appreciated = true;
                     resultsHost().data->appreciationsCount(r.uid);
                     if (auto b = r.appreciaion.lock()) b->setVisible(false);
                     press("gameScene_scoreBoard_appreciate");
                   }));
  ap->setScale(0.7, 0.7);
  ap->setVisible(false);
  row.appreciaion = ap;

  // The bubble's resting place is over the row; showing it raises it.
  auto bubble = ed::newGroup(g);
  // The bubble is a child of the board, not of the row, so it does not follow the row by itself:
  // settle and showBubble have to set its y.
  bubble->setPosition(0, rg->y());
  bubble->setName("bubble " + row.uid);
  // The width of 700 is provisional, as showBubble fits it to the text. The height of 90 stays and
  // sets both the arrow's offset and the lift.
  auto rect = ed::newRoundedRect(bubble, W / 2, 0, 700, 90, 30);
  rect->setFillColor(1, 1, 1, 1);
  rect->setVisible(false);
  row.myRoundedRect = rect;
  auto arrow = art(*bubble, kAtlas, "appreciation_arrow", W / 2, 45 + 20);
  arrow->setVisible(false);
  row.arrow = arrow;
  auto phrase = label(*bubble, "", 40, W / 2 - 330, 0, kDark, ed::TextAlign::Left);
  phrase->setAnchorX(0);
  phrase->setVisible(false);
  row.appreciationindex = phrase;
  auto name = label(*bubble, "", 40, W / 2, 0, kGain, ed::TextAlign::Left);
  name->setAnchorX(0);
  name->setVisible(false);
  row.appreciationname = name;
  row.bubble = bubble;
  _AllGroup.push_back(std::move(row));
}

// Fades the rows in one after another: row 1 starts at 50 ms and row 6 at 300 ms, done by 450 ms.
// That is well before the scores appear at 1000 ms.
void inter_scoreBoard::reveal() {
  for (std::size_t k = 0; k < _AllGroup.size(); ++k) {
    if (auto rg = _AllGroup[k].group.lock()) {
      tr::Options o;
      o.time = kRevealFadeMs;
      o.delay = kRevealStepMs * static_cast<double>(k + 1);
      tr::to(rg, tr::Props{.alpha = 1.0}, o);
    }
  }
  after(kPulseAtMs, [](inter_scoreBoard& b) {
    const std::string me = ownUid();
    // Tween callbacks do not pass through after, so they carry their own watch on life_. It has to
    // be tested before self is touched, because self dangles once the board is destroyed.
    auto alive = b.life_.watch();
    inter_scoreBoard* self = &b;
    for (auto& row : b._AllGroup) {
      auto score = row.score.lock();
      if (!score) continue;
      score->setVisible(true);
      const bool own = !me.empty() && row.uid == me;
      tr::Options up;
      up.time = kPulseMs;
      up.onComplete = [alive, self, own](ed::DisplayObject& obj) {
        auto shared = obj.shared_from_this();
        tr::Options down;
        down.time = kPulseMs;
        // Every score pulses, but only the own row's pulse leads on, so the re-rank starts once
        // instead of once per row. It comes at about 1400 ms: 1000 of waiting plus 200 up and 200
        // down.
        if (own) {
          down.onComplete = [alive, self](ed::DisplayObject&) {
            if (engine::Liveness::alive(alive) && self->open_) self->doSwapTransitionOfPlayer();
          };
        }
        tr::to(shared, tr::Props{.xScale = 1.0, .yScale = 1.0}, down);
      };
      tr::to(score, tr::Props{.xScale = 1.2, .yScale = 1.2}, up);
    }
  });
}

// Moves the own player to the front on a tie with the first entry, which is taken as the leader.
// With A 50, B 50, C 20 and B as own, the result is B, A, C. A tie further down, such as 50, 40,
// 40, is left alone.
json inter_scoreBoard::rankedList(const json& newScore, const std::string& own) {
  json working = newScore.is_array() ? newScore : json::array();
  if (working.empty() || own.empty()) return working;
  // Starts at 1 because an own entry already in front needs no move.
  for (std::size_t i = 1; i < working.size(); ++i) {
    if (idOf(uidOf(working[i])) != own) continue;
    if (scoreOf(working[i]) == scoreOf(working[0])) {
      // Copied out first, since erase destroys the element and shifts those behind it.
      json mine = working[i];
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(i));
      working.insert(working.begin(), mine);
    }
    break;
  }
  return working;
}

// Starts the count-up on each row found among the first kMaxRows of the new standings; other rows
// keep their old score. The same working list goes to settle, so gains, final scores and ranks
// come from one order.
void inter_scoreBoard::doSwapTransitionOfPlayer() {
  if (!open_) return;
  json working = rankedList(_newScore, ownUid());
  for (auto& row : _AllGroup) {
    for (std::size_t i = 0; i < working.size() && i < kMaxRows; ++i) {
      if (idOf(uidOf(working[i])) != row.uid) continue;
      const double to = scoreOf(working[i]);
      const double gain = to - row.scoreVal;
      if (auto t = row.incrementalScoreVal.lock()) {
        t->setText("+ " + scoreText(gain) + "pts");
        t->setVisible(true);
      }
      countUp(row, row.scoreVal, to);
      break;
    }
  }
  // The list is captured by value and outlives this call. The 2000 ms leave time for the count-up,
  // which ends after at most 15 steps of 50 ms, or 750 ms.
  after(kSettleMs, [working](inter_scoreBoard& b) { b.settle(working); });
}

// Raises the shown score by one point per tick. From 100 to 110 the eleventh tick reaches 110 and
// stops the timer; from 100 to 150 the steps run out at 114 and settle writes 150. When the new
// score is lower, the first tick shows it at once.
void inter_scoreBoard::countUp(Row& row, double from, double to) {
  // Works only for a row that lies inside _AllGroup, because the slot is found by pointer distance
  // from its first element.
  const std::size_t slot = static_cast<std::size_t>(&row - _AllGroup.data());
  // Shared so that the count carries over from tick to tick. It starts at 0, so the first tick
  // shows the old score.
  auto shown = std::make_shared<int>(0);
  row.countTimer = after(
      kCountStepMs,
      [slot, from, to, shown](inter_scoreBoard& b) {
        if (slot >= b._AllGroup.size()) return;
        Row& r = b._AllGroup[slot];
        double value = from + (*shown)++;
        // Never past the new score, also when the score went down.
        const bool last = value >= to;
        if (last) value = to;
        if (auto t = r.score.lock()) t->setText(scoreText(value) + " pts");
        if (last) engine::Runtime::current().timers().cancel(r.countTimer);
      },
      kCountSteps);
}

void inter_scoreBoard::settle(const json& working) {
  const std::string me = ownUid();
  for (auto& row : _AllGroup) {
    // Ranks count from 1, which leaves 0 to mean that the player is not in the list; such a row
    // stays where it is.
    std::size_t index = 0;
    for (std::size_t i = 0; i < working.size() && i < kMaxRows; ++i) {
      if (idOf(uidOf(working[i])) == row.uid) {
        index = i + 1;
        break;
      }
    }
    if (index == 0) continue;
    // The timer is stopped before the exact score is written, so that a late tick cannot overwrite
    // it.
    engine::Runtime::current().timers().cancel(row.countTimer);
    if (auto t = row.score.lock()) t->setText(scoreText(scoreOf(working[index - 1])) + " pts");
    if (static_cast<int>(index) != row.rank) {
      auto rg = row.group.lock();
      double height = kRowHeight;
      // The step is the height of the drawn frame, and kRowHeight applies only when the frame is
      // gone or has no height.
      if (auto f = row.playerFrame.lock(); f && f->contentHeight() > 0) height = f->contentHeight();
      // Positive moves down. From rank 3 to rank 1 with a height of 250, dy is -500.
      const double dy = (static_cast<double>(index) - row.rank) * height;
      // Updated before the slide starts, so a later pass measures from the new rank and does not
      // move the row twice.
      row.rank = static_cast<int>(index);
      if (auto t = row.index.lock()) t->setText(std::to_string(index));
      if (rg) {
        tr::Options o;
        o.time = kSlideMs;
        auto indexText = row.index;
        o.onComplete = [indexText, index](ed::DisplayObject&) {
          if (auto t = indexText.lock()) t->setText(std::to_string(index));
        };
        tr::to(rg, tr::Props{.y = rg->y() + dy}, o);
        // The bubble goes straight to the row's target. The tween changes rg->y() over time, so
        // the target is worked out here from the value before the slide.
        if (auto b = row.bubble.lock()) b->setY(rg->y() + dy);
      }
    }
    // Offered only between turns, on other players' rows that were not appreciated yet.
    if (!_NeedshowReward && row.uid != me && !row.appreciated) {
      if (auto b = row.appreciaion.lock()) b->setVisible(true);
    }
  }
}

// The pointer leads into _AllGroup and holds only until that vector changes, so delayed callbacks
// keep the uid and look the row up again.
inter_scoreBoard::Row* inter_scoreBoard::rowOf(const std::string& uid) {
  for (auto& row : _AllGroup) {
    if (row.uid == uid) return &row;
  }
  return nullptr;
}

// Shows one bubble at a time per sender. The phrase comes from the event's set, except on the
// final board, where a receiver level with the leader gets set 5.
void inter_scoreBoard::appreciationPopUP(const json& event) {
  if (!open_) return;
  const std::string sender =
      idOf(event.is_object() && event.contains("uidS") ? event["uidS"] : json());
  const std::string receiver =
      idOf(event.is_object() && event.contains("uidR") ? event["uidR"] : json());
  if (_appreciationGroups.count(sender)) {
    // Tried again while some board is open; the one open then shows it.
    auto module = std::weak_ptr<Module>(modules().loaded(inter_scoreBoardModule::kPath));
    // Set on the runtime's timers rather than through after, so the retry survives this board. It
    // holds the module weakly and asks for the live board when it fires; with none open the event
    // is dropped.
    engine::Runtime::current().timers().performWithDelay(
        kRetryMs, [module, event](const engine::TimerEvent&) {
          auto m = std::dynamic_pointer_cast<inter_scoreBoardModule>(module.lock());
          if (auto board = m ? m->live() : nullptr) board->appreciationPopUP(event);
        });
    return;
  }
  Row* from = rowOf(sender);
  if (!from) {
    log("inter_scoreBoard: an appreciation from a player without a row; not shown");
    return;
  }
  int set =
      appreciationSet(event.is_object() && event.contains("expVal") ? event["expVal"] : json());
  Row* to = rowOf(receiver);
  if (_NeedshowReward && to && !_newScore.empty()) {
    for (const auto& e : _newScore) {
      if (idOf(uidOf(e)) == receiver) {
        // Compared with the first entry's score, so players who share the top score all count as
        // winners here.
        if (scoreOf(e) == scoreOf(_newScore[0])) set = 5;
        break;
      }
    }
  }
  // Clamped because each set has six phrases, indexed 0 to 5.
  int pick = std::clamp(resultsHost().chance->random(0, 5), 0, 5);
  const std::string name = to ? cutBytes(to->playerName, 10) : std::string();
  showBubble(*from,
             appreciationPhrases[static_cast<std::size_t>(set - 1)][static_cast<std::size_t>(pick)],
             name);
}

// Fills, sizes and raises the sender's bubble, then holds it for 3000 ms and fades it out in 300
// ms. If one of its parts is gone, nothing is shown and the sender is not marked as busy.
void inter_scoreBoard::showBubble(Row& sender, const std::string& phrase, const std::string& name) {
  auto rect = sender.myRoundedRect.lock();
  auto arrow = sender.arrow.lock();
  auto phraseText = sender.appreciationindex.lock();
  auto nameText = sender.appreciationname.lock();
  auto bubble = sender.bubble.lock();
  if (!rect || !arrow || !phraseText || !nameText || !bubble) return;
  phraseText->setText(phrase + ", ");
  nameText->setText(name + "!");
  // Measured after both texts are set. The 80 is 40 of margin on each side: texts of 200 and 60
  // give a width of 340, while 100 and 50 give 230 and are raised to the minimum of 300.
  const double width = phraseText->width() + nameText->width() + 80;
  rect->setWidth(std::max(300.0, width));
  phraseText->setX(rect->x() - rect->width() / 2 + 40);
  nameText->setX(phraseText->x() + phraseText->width());
  const double lift = -1.4 * rect->height();
  std::vector<std::shared_ptr<ed::DisplayObject>> parts{rect, arrow, phraseText, nameText};
  for (auto& p : parts) {
    p->setVisible(true);
    p->setAlpha(1);
  }
  // Always taken from the row's own y, so repeated bubbles do not climb. With a height of 90 the
  // lift is -126.
  if (auto rg = sender.group.lock()) bubble->setY(rg->y() + lift);
  // Marks the sender as busy, which sends further appreciations from the same player into the
  // retry until the fade ends.
  _appreciationGroups[sender.uid] = bubble;
  const std::string uid = sender.uid;
  after(kBubbleHoldMs, [parts, uid](inter_scoreBoard& b) {
    // Counts the four fades down, so that only the last one to finish hides the parts and frees
    // the sender.
    auto remaining = std::make_shared<std::size_t>(parts.size());
    auto alive = b.life_.watch();
    inter_scoreBoard* self = &b;
    for (auto& p : parts) {
      tr::Options o;
      o.time = kBubbleFadeMs;
      o.onComplete = [remaining, parts, uid, alive, self](ed::DisplayObject&) {
        if (--*remaining > 0) return;
        if (!engine::Liveness::alive(alive) || !self->open_) return;
        for (auto& q : parts)
          q->setVisible(false);
        if (Row* r = self->rowOf(uid)) {
          // Puts the bubble back level with the row, looked up now because the row may have moved
          // to another rank meanwhile.
          if (auto rg = r->group.lock(); rg && r->bubble.lock()) r->bubble.lock()->setY(rg->y());
        }
        self->_appreciationGroups.erase(uid);
      };
      tr::to(p, tr::Props{.alpha = 0.0}, o);
    }
  });
}

// Handles one countdown tick. The threshold is dispTime, or 10 without a number: at 12 the plain
// text reads "12s", and at 9 with another player about to draw, the chooser line appears with
// "(9)".
void inter_scoreBoard::setCountDownText(const json& timer, const json& dispTime,
                                        const json& drawerUid) {
  if (!open_) return;
  auto seconds = number(timer);
  if (!seconds) {
    log("inter_scoreBoard: a countdown tick without a number of seconds; ignored");
    return;
  }
  const double threshold = number(dispTime).value_or(10);
  const bool due = *seconds <= threshold;
  auto& h = resultsHost();
  if (due) h.sound->playSound("ALL_TIMER", h.profile->getCountDownAudioVolume());
  if (due && !drawerUid.is_null()) {
    if (auto line = chooserLine_.lock()) {
      if (auto c = caption_.lock()) c->setVisible(false);
      if (auto t = _GameendsinText.lock()) t->setVisible(false);
      line->setVisible(true);
      if (idOf(drawerUid) != ownUid()) {
        if (auto t = GameendsinTextChooser.lock()) t->setText("(" + scoreText(*seconds) + ")");
      }
    }
  } else if (auto t = _GameendsinText.lock()) {
    t->setText(scoreText(*seconds) + "s");
  }
  // The swap-word screen is opened before this board goes. removeSelf stays the last step, as it
  // may release the board itself.
  if (due && _ShowSwapWord) {
    h.screens->showSwapWord();
    removeSelf();
  }
}

// Takes the board down once. open_ is cleared first, so a second or nested call returns at once
// and callbacks that still fire do nothing.
void inter_scoreBoard::removeSelf() {
  if (!open_) return;
  open_ = false;
  auto& timers = engine::Runtime::current().timers();
  for (auto handle : timers_)
    timers.cancel(handle);
  timers_.clear();
  for (auto& [uid, bubble] : _appreciationGroups) {
    if (auto b = bubble.lock()) b->removeSelf();
  }
  _appreciationGroups.clear();
  if (auto g = group_.lock()) {
    // Tweens on the group, the rows and their animated parts are cancelled one by one before the
    // group is removed, so none goes on driving an object taken off the screen.
    tr::current().cancel(*g);
    for (auto& row : _AllGroup) {
      for (const auto& obj : std::vector<std::shared_ptr<ed::DisplayObject>>{
               row.group.lock(), row.score.lock(), row.myRoundedRect.lock(), row.arrow.lock(),
               row.appreciationindex.lock(), row.appreciationname.lock()}) {
        if (obj) tr::current().cancel(*obj);
      }
    }
    g->removeSelf();
  }
  _AllGroup.clear();
  _newScore = json::array();
  _previousScore = json::array();
  _guesser.clear();
  _drawer.clear();
  resultsHost().art->destroyTexture(kAtlas);
  // Comes last because the module may hold the final reference, and clearing it then destroys this
  // object; no member may be used afterwards. clear compares pointers, so a different live board
  // is kept.
  if (auto m = std::dynamic_pointer_cast<inter_scoreBoardModule>(
          modules().loaded(inter_scoreBoardModule::kPath)))
    m->clear(this);
}

}  // namespace client
