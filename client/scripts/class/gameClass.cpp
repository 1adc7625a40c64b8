/*
 * Runs one drawing and guessing game, with gameModule owning the live screen and replacing it when
 * a new game starts. build prepares the players, zero scores, two groups and the canvas. A turn
 * then passes through chooseWord or waitTillSelect, one of the two playerWhoGoingto methods, timer
 * ticks and clearAfterEveryRound. _group holds what is rebuilt for a turn, while _subMainGroup
 * holds the canvas and the countdown, which outlast it. The handles to display objects are weak,
 * so methods lock them and skip what is gone. GameOver also removes _subMainGroup, the score board
 * and the word panel, which clearAll leaves standing.
 */
#include "scripts/class/gameClass.hpp"

#include <algorithm>
#include <cctype>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/anim/wordGuess.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawSender.hpp"
#include "scripts/class/drawToolbar.hpp"
#include "scripts/class/gamePlayParts.hpp"
#include "scripts/class/inter_scoreBoard.hpp"
#include "scripts/class/reportplayerClass.hpp"
#include "scripts/class/scoreboardClass.hpp"
#include "scripts/class/swapWordClass.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace game_parts;

namespace {

const RegisterModule kModule(gameModule::kPath, [] { return std::make_shared<gameModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr ed::Color kOrange{1, 0.376, 0.003, 1};
constexpr double kTopBarH = 183;

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which a plain char can hold for non-ASCII text.
std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A list that is not an array counts as empty, and entries without a uid are passed over. Uids are
// compared as JSON values, so the text "7" does not match the number 7.
bool listHolds(const json& store, const char* list, const json& uid) {
  const json l = field(store, list);
  if (!l.is_array()) return false;
  for (const auto& e : l) {
    if (e.is_object() && e.contains("uid") && e["uid"] == uid) return true;
  }
  return false;
}

void removeObject(const std::weak_ptr<ed::DisplayObject>& w) {
  if (auto o = w.lock()) o->removeSelf();
}
template <class T>
void removeObject(const std::weak_ptr<T>& w) {
  if (auto o = w.lock()) o->removeSelf();
}

// Null stands both for no board module and for no open board, so callers need only one test.
std::shared_ptr<InterScoreBoardScreen> liveBoard() {
  auto m = screenAs<InterScoreBoardModule>("INTER_SCORE_BOARD");
  return m ? m->getInstance() : nullptr;
}

}  // namespace

// ---- Module

gameModule::gameModule() : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

// A failed require becomes null here, so callers test the pointer instead of catching.
gameModule* gameModule::get() {
  try {
    return modules().require<gameModule>(kPath).get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<gameClass> gameModule::live() {
  auto* m = get();
  return m ? m->live_ : nullptr;
}

std::shared_ptr<GameScreen> gameModule::new_(DisplayGroupRef group, const json& params) {
  // A second game start: the old screen goes first (no game-end analytics for it).
  if (auto old = live_) {
    // clearAll makes the module drop live_, so the local copy is what keeps the old screen alive
    // for the next line. That line is needed because clearAll does not remove _subMainGroup.
    old->clearAll();
    if (auto sub = old->subMainGroup()) sub->removeSelf();
  }
  auto game = std::make_shared<gameClass>();
  // Set before build so that live() already answers with the new screen while it is being built.
  // The shared_ptr must also exist before createButtons can call shared_from_this.
  live_ = game;
  game->build(group, params);
  return game;
}

void gameModule::forget(const gameClass* game) {
  // The pointer test keeps the clearing of an older screen from dropping a newer one.
  if (live_.get() == game) live_.reset();
}

// ---- Creation

gameClass::~gameClass() = default;

void gameClass::build(const DisplayGroupRef& group, const json& params) {
  if (auto* p = profile()) p->setFaceNGmailIsLive(false);
  const json users = field(params, "users");
  const std::size_t players = users.is_array() ? users.size() : 0;
  analytics(field(params, "isInParty") == true ? "action_party_gameStarted" : "action_gameStarted");
  analytics("action_gameStarted", json(players));
  // A missing or non-numeric gameTime gives 60, and so does zero, a negative value or a fraction
  // such as 0.5, which the cast turns into 0. timer divides by this value.
  maxGameTime_ = static_cast<int>(number(field(params, "gameTime")).value_or(60));
  if (maxGameTime_ <= 0) maxGameTime_ = 60;

  const json store = profile() ? profile()->getfriends() : json::object();
  json seed = json::array();
  if (users.is_array()) {
    for (const auto& u : users) {
      if (!u.is_object()) continue;
      json player = json::object();
      for (const char* k :
           {"uid", "nametoview", "currentTitle", "trophies", "level", "coins", "currentAvatar"}) {
        if (u.contains(k)) player[k] = u[k];
      }
      // The two flags are taken from the friends store once, at game start; later changes to the
      // store do not reach them here.
      player["isFriend"] = listHolds(store, "friends", field(u, "uid"));
      player["isBlocked"] = listHolds(store, "blocked", field(u, "uid"));
      if (u.contains("picture")) player["picture"] = u["picture"];
      _userDetails->push_back(player);
      // Everyone starts at score 0. The same seed goes into the current and the previous scores,
      // so a comparison before the first setScore finds no difference.
      json entry = {{"uid", field(u, "uid")}, {"score", 0}};
      for (const char* k : {"nametoview", "currentAvatar", "currentTitle", "picture"}) {
        if (u.contains(k)) entry[k] = u[k];
      }
      seed.push_back(entry);
    }
  }
  auto g = ed::newGroup(group ? ed::Parent(group) : ed::Parent(nullptr));
  g->setName("gameGroup");
  auto sub = ed::newGroup(group ? ed::Parent(group) : ed::Parent(nullptr));
  sub->setName("gameSubMainGroup");
  _group = g;
  _subMainGroup = sub;
  _mainGroup = group;

  const double h = frameSize("gameScreen", "extendtimeup", {190, 266}).second;
  drawClass::Params cp;
  cp.group = sub;
  // Five sixths of the frame height: a height of 266 gives 266 - 44.3, about 221.7.
  cp.y = h - h / 6;
  cp.sender = networkDrawSender();
  _drawClass = drawClass::new_(cp);
  dispatch_.setCanvas(_drawClass);

  _gameState = json::object();
  _scoreDetails = seed;
  _previousScoreDetails = seed;
  _reportedPlayers = std::make_shared<json>(json::array());
  _picSave = false;
}

// ---- Texts

void gameClass::createText() {
  // A repeated call replaces both texts. The status text lives in _group and goes with it at turn
  // end; the countdown lives in _subMainGroup and stays, so it must be removed by hand.
  removeObject(_text);
  removeObject(_countDown);
  auto g = _group.lock();
  auto sub = _subMainGroup.lock();
  if (!g || !sub) return;
  auto status = text(*g, "GameStarted", 50, cx(), cy(), kBlack);
  status->setVisible(false);
  _text = status;
  auto countdown =
      text(*sub, std::to_string(maxGameTime_), 70, screenW() - 80, kTopBarH / 2, kWhite);
  countdown->setName("gameCountdown");
  _countDown = countdown;
  // Ends up 80 short of the right edge, where createButtons also puts it: with the bar centred at
  // 540 on a width of 1080, 540 + 540 - 80 = 1000.
  if (auto bar = topbar.lock()) countdown->setPosition(bar->x() + screenW() / 2 - 80, bar->y());
}

// ---- The two turn screens

void gameClass::playerWhoGoingtoDraw(const json& body) {
  removeObject(skipRound);
  if (auto t = _text.lock()) t->setText(" Your word to draw ");
  if (_drawClass) _drawClass->enableDraw();
  createButtons(true, body);
  // Only the drawer's turn sets this; it makes clearAfterEveryRound save the picture before wiping
  // the canvas.
  _picSave = true;
  if (auto t = _text.lock()) t->toFront();
  if (auto c = _countDown.lock()) c->toFront();
  analytics("action_drawScreen");
}

void gameClass::playerWhoGoingtoGuess(const json& body) {
  removeObject(skipRound);
  if (auto t = _text.lock()) t->setText("you have to guess");
  createKeyBoard(body);
  createButtons(false, body);
  if (_drawClass) _drawClass->disableDraw();
  _picSave = false;
  analytics("action_guessScreen");
}

void gameClass::createButtons(bool isDrawer, const json& body) {
  // The number changes at turn start, at turn end and in clearAll, so a value kept from earlier no
  // longer matches once its turn is over.
  ++turnSerial_;
  for (auto& b : _buttonsWhichComesAboveDrawScreen)
    b->removeSelf();
  _buttonsWhichComesAboveDrawScreen.clear();
  if (toolbar_) toolbar_->destroy();
  toolbar_.reset();
  if (_drawClass) {
    _drawClass->resetCanvas();
    _drawClass->setDefaultBrush();
    _drawClass->setDefaultColor();
  }
  count = 0;
  limit = 0;
  arr.clear();
  auto g = _group.lock();
  auto sub = _subMainGroup.lock();
  if (!g || !sub) return;
  auto backdrop = cover(*g, {1, 1, 1, 1});
  backdrop->setName("gameBackdrop");
  // The group may already hold the status text, which an opaque backdrop added later would cover.
  backdrop->toBack();
  auto bar = frame(*g, "gameScreen", "topbar", cx(), kTopBarH / 2, screenW(), kTopBarH);
  bar->setSize(screenW(), kTopBarH);
  topbar = bar;
  // With a height of 28 and its centre at 183 - 14 = 169, the time bar spans 155 to 183, flush
  // with the lower edge of the top bar.
  auto time = frame(*g, "gameScreen", "loadingbar", cx(), kTopBarH - 14, screenW(), 28);
  time->setSize(screenW(), time->height());
  timer_progressBar = time;
  placeGuessBand();
  turnWord_ = textOr(field(body, "gw"), "");
  buildWord(isDrawer, turnWord_);

  // The toolbar is owned by this screen and keeps these callbacks. A strong reference in them
  // would form a cycle and neither object would be freed.
  std::weak_ptr<gameClass> weak = shared_from_this();
  drawToolbar::Params tp;
  tp.group = g;
  tp.subMainGroup = sub;
  tp.canvas = _drawClass;
  tp.sender = networkDrawSender();
  tp.draw = [weak](const json& item) {
    if (auto self = weak.lock()) self->draw(item);
  };
  tp.openScoreBoard = [weak] {
    if (auto self = weak.lock()) self->openScorePopup();
  };
  tp.isDrawer = isDrawer;
  toolbar_ = drawToolbar::create(tp);
  // The toolbar's buttons join the list so that the next createButtons removes them together with
  // the other turn buttons.
  for (const auto& b : toolbar_->_buttonsWhichComesAboveDrawScreen())
    _buttonsWhichComesAboveDrawScreen.push_back(b);

  buildExtendButton(isDrawer);
  if (auto c = _countDown.lock()) {
    c->setPosition(screenW() - 80, bar->y());
    c->toFront();
  }
  buildHintButton(isDrawer);
  if (!isDrawer) buildDrawerAbsentNotice();
  // clearAfterEveryRound makes a new _group later than _subMainGroup. Sending it back keeps the
  // canvas and the countdown in front of the backdrop.
  g->toBack();
}

// Built hidden for guessers only; timer shows it and fills in the seconds. The name comes from the
// last waitTillSelect, with "guest" when that gave none.
void gameClass::buildDrawerAbsentNotice() {
  auto sub = _subMainGroup.lock();
  if (!sub) return;
  auto notice = ed::newGroup(sub);
  notice->setName("drawerAbsent");
  const std::string name = drawerName_.empty() ? "guest" : drawerName_;
  text(*notice, name + "\n is not drawing. Next round starts in", 60, cx(), cy() - 60, kOrange,
       screenW() * 0.9);
  auto seconds = text(*notice, "", 90, cx(), cy() + 90, kOrange);
  notice->setVisible(false);
  skipRound = notice;
  skipTimer = seconds;
  _buttonsWhichComesAboveDrawScreen.push_back(notice);
}

// ---- Game state and scores

void gameClass::GameStateData_setcurrentGuesser(const json& uid) {
  // A null uid erases the key, so nobody guessing is stored as an absent key and not as a null
  // value.
  if (uid.is_null())
    _gameState.erase("guesser");
  else
    _gameState["guesser"] = uid;
}

void gameClass::GameStateData_setcurrentDrawer(const json& uid) {
  if (uid.is_null())
    _gameState.erase("drawer");
  else
    _gameState["drawer"] = uid;
}

void gameClass::setScore(const json& list) {
  // Must come before the new list is stored. A second call within one turn would make the first
  // call's scores the previous ones.
  _previousScoreDetails = _scoreDetails;
  json next = json::array();
  if (list.is_array()) {
    for (const auto& e : list) {
      if (!e.is_object()) continue;
      for (const auto& p : *_userDetails) {
        // Entries whose uid belongs to no player from build are dropped: three entries with one
        // unknown uid give two. Scores, names, trophies and coins come from the list; avatar,
        // title and picture come from the stored player.
        if (p.value("uid", json()) != field(e, "uid")) continue;
        json entry = {{"uid", field(e, "uid")},
                      {"score", field(e, "score")},
                      {"nametoview", field(e, "name")},
                      {"currentAvatar", field(p, "currentAvatar")},
                      {"currentTitle", field(p, "currentTitle")},
                      {"trophies", field(e, "trophy")},
                      {"coins", field(e, "coins")},
                      {"picture", field(p, "picture")}};
        next.push_back(entry);
      }
    }
  } else {
    engine::print("gameClass: turn end without a score list");
  }
  // Without a score list the current scores become an empty array, while the previous ones keep
  // the last known state.
  _scoreDetails = next;
}

// ---- The turn clock

void gameClass::timer(const json& body) {
  // The tick must carry a number, since the sound, the bar and the check for time running out all
  // depend on it. Without one, nothing on screen changes.
  const auto gt = number(field(body, "gt"));
  if (!gt) {
    engine::print("gameClass: clock tick without a number; ignored");
    return;
  }
  playSound(*gt <= 10 ? "INGAME_LAST10SEC" : "ALL_TIMER", countdownVolume());
  if (auto c = _countDown.lock()) c->setText(textOr(field(body, "gt"), ""));
  auto bar = topbar.lock();
  auto time = timer_progressBar.lock();
  if (bar && time && maxGameTime_ > 0) {
    // p is the share of time used. With the bar centre at 540, 60 seconds in all and 45 left, p is
    // 0.25 and the target is 540 + 1080 * 0.25 = 810. At 0 the target is 1620, a full width to the
    // right. The one-second move joins ticks into steady motion.
    const double p = 1 - *gt / maxGameTime_;
    engine::transition::Options o;
    o.time = 1000;
    engine::transition::to(time, {.x = bar->x() + 2 * bar->x() * p}, o);
  }
  if (*gt <= 0) coverHelps();
  auto notice = skipRound.lock();
  const auto absent = number(field(body, "noDrawerTime"));
  if (notice) {
    // The notice follows each tick: a missing or zero noDrawerTime hides it again, so it
    // disappears once the drawer is back.
    if (absent && *absent != 0) {
      notice->toFront();
      if (auto s = skipTimer.lock()) s->setText(textOr(field(body, "noDrawerTime"), ""));
      notice->setVisible(true);
    } else {
      notice->setVisible(false);
    }
  }
  if (auto* ads = find<Admob>()) ads->hide();
}

// ---- Draw items

void gameClass::draw(const std::string& packed) {
  // This wraps the text as a JSON string and does not parse it, so dispatch_ receives a string
  // here and the item as given from the other overload.
  dispatch_.draw(json(packed));
}

void gameClass::draw(const json& item) {
  dispatch_.draw(item);
}

void gameClass::disableDraw() {
  if (_drawClass) _drawClass->disableDraw();
}

// ---- Turn end

void gameClass::clearAfterEveryRound() {
  if (_textField) _textField->blur();
  if (_drawClass) {
    // Saving has to precede removeAllTheDrawing, which would leave nothing to save. Clearing the
    // flag keeps a repeated call from saving again.
    if (_picSave) {
      _drawClass->saveDrawing();
      _picSave = false;
    }
    _drawClass->removeAllTheDrawing();
  }
  removeObject(_group);
  word_to_guess.reset();
  count = 0;
  limit = 0;
  hintBtn.reset();
  arr.clear();
  ++turnSerial_;
  removeTurnHelps();
  removeObject(greyScale_Hint);
  removeObject(greyScale_Hint_coins);
  removeObject(greyScale_ExtendBtn);
  removeObject(greyScale_Extend_coins);
  removeObject(noOfFreeExtendText);
  // The next turn needs an empty group to build in. If the main group is gone, none is made.
  if (auto main = _mainGroup.lock()) {
    auto g = ed::newGroup(main);
    g->setName("gameGroup");
    _group = g;
  }
  removeGuessField();
  if (toolbar_) toolbar_->destroy();
  removeFeed();
  dispatch_.drop();
}

// ---- Between turns

std::shared_ptr<ed::Group> gameClass::ensureSwapGroup() {
  auto sub = _subMainGroup.lock();
  if (!sub) return nullptr;
  auto s = _swapGroup.lock();
  // The group is made on first need and again after removeWordButtons has taken it away. Null
  // means the game's own group is gone, and callers then do nothing.
  if (!s) {
    s = ed::newGroup(sub);
    s->setName("swapGroup");
    _swapGroup = s;
  }
  return s;
}

void gameClass::chooseWord(const json& body) {
  auto swap = ensureSwapGroup();
  if (!swap) return;
  auto* words = swapWordModule::get();
  if (words) {
    auto panel = words->new_(swap);
    panel->create(body);
    // The panel is prepared hidden, because the score board comes first and hands over to it.
    panel->HideSwapWordClass();
  }
  createInterScoreBoard(json{{"ShowSwapWord", true}});
  // Without a board to hand it over, the panel shows at once.
  if (!liveBoard()) showWordPanelWithoutBoard();
}

void gameClass::showWordPanelWithoutBoard() {
  if (auto* words = swapWordModule::get()) {
    if (auto panel = words->live()) panel->ShowSwapWordClass();
  }
}

void gameClass::waitTillSelect(const json& body) {
  if (!ensureSwapGroup()) return;
  // Kept for the drawer-absent notice, which is built later, when the guess screen opens.
  drawerName_ = textOr(field(body, "DN"), "");
  createInterScoreBoard(json{{"drawerName", field(body, "DN")}});
}

void gameClass::createInterScoreBoard(const json& options) {
  if (!ensureSwapGroup()) return;
  // An open board stays as it is, and the options of this call are dropped.
  if (liveBoard()) return;
  openInterScoreBoard(*this, options);
}

void gameClass::removeWordButtons() {
  if (auto b = liveBoard()) b->removeSelf();
  removeObject(_swapGroup);
  if (auto* words = swapWordModule::get()) {
    if (auto panel = words->live()) panel->removeAll();
  }
}

// ---- Turn result

void gameClass::gussedAnimation(const json& body) {
  const std::string word = upper(textOr(field(body, "Word"), ""));
  setKeyBoardVisibility(false);
  if (_textField) _textField->blur();
  const json own = json(ownUid());
  const json gid = field(body, "Gid");
  const json did = field(body, "Did");
  // The delayed effects carry their values only: the screen may be gone when they fire.
  auto later = [](json params, std::string sound) {
    timers().performWithDelay(kGuessedDelayMs, [params, sound](const engine::TimerEvent&) {
      wordGuess::create(params);
      playSound(sound);
    });
  };
  // Four cases by own id. With own 7 and Gid 7, the popup is immediate. With own 7 and Did 3, this
  // player failed to guess, even when Gid is null. With own 3 and Did 3, the drawer is told of
  // success if Gid is set and of failure if it is null. All but the first wait for the delay.
  if (own == gid) {
    wordGuess::create(json{{"word", word}, {"isGuessed", true}});
    playSound("INGAME_GUESSED_POPUP");
  } else if (own != did) {
    later(json{{"word", word}, {"isGuessed", false}}, "INGAME_NOTGUESSED_POPUP");
  } else if (!gid.is_null()) {
    later(json{{"isDrawer", true}}, "INGAME_GUESSED_POPUP");
  } else {
    later(json{{"drawingNotGuessed", true}}, "INGAME_NOTGUESSED_POPUP");
  }
}

// ---- Score popup

void gameClass::openScorePopup() {
  setKeyBoardVisibility(false);
  if (_textField) _textField->blur();
  // The client:: prefix selects the free function; the bare name would find this method and
  // recurse.
  client::openScorePopup(*this, _mainGroup.lock());
}

// ---- End

void gameClass::GameOver() {
  analytics("action_gameEnded");
  if (_drawClass) _drawClass->clearAll();
  removeObject(_subMainGroup);
  // The board and the word panel go with the screen.
  if (auto b = liveBoard()) b->removeSelf();
  if (auto* words = swapWordModule::get()) {
    if (auto panel = words->live()) panel->removeAll();
  }
  // Has to be last: it gives up the module's reference, so this object may no longer exist when it
  // returns.
  clearAll();
}

void gameClass::clearAll() {
  // forget below may release the last other reference; this one keeps the object alive until the
  // method ends.
  auto keep = shared_from_this();
  if (auto report = screenAs<reportplayerModule>()) report->destroyLive();
  if (_drawClass) {
    _drawClass->clearAll();
    _drawClass.reset();
  }
  if (toolbar_) toolbar_->destroy();
  toolbar_.reset();
  removeGuessField();
  removeObject(_group);
  _group.reset();
  // A new array replaces the pointer instead of emptying the shared one, so anyone still holding
  // the old list keeps its contents.
  _userDetails = std::make_shared<json>(json::array());
  _reportedPlayers = std::make_shared<json>(json::array());
  _gameState = json::object();
  dispatch_.drop();
  ++turnSerial_;
  if (auto* m = gameModule::get()) m->forget(this);
  // The texture goes last, after the toolbar and the group whose frames were drawn from it.
  if (auto* tm = textures()) tm->destroyTexture("gameScreen");
}

}  // namespace client
