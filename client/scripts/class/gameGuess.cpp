// The guesser's side of a turn on the game screen: the guess field, the word pattern, the feed,
// and the two coin-priced helps (hint and extra time).
#include <algorithm>
#include <cctype>
#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/anim/buttonEffectAnim.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawToolbar.hpp"
#include "scripts/class/gameClass.hpp"
#include "scripts/class/gamePlayParts.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace game_parts;

namespace {

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr ed::Color kPink{0.972, 0, 0.529, 1};
constexpr ed::Color kGreen{0.364, 0.956, 0.047, 1};
constexpr ed::Color kGreyGreen{0.686, 0.69, 0.572, 1};
constexpr ed::Color kPurple{0.3, 0, 0.5, 1};
constexpr ed::Color kPlaceholder{0.804, 0.745, 0.356, 1};
constexpr ed::Color kCursor{1, 0.894, 0, 1};
// These two heights fix the layout under the top edge: the band is centred at 183 + 50 = 233 and
// covers 183 to 283, and the help buttons begin 2 units lower, at 285.
constexpr double kTopBarH = 183;
constexpr double kBandH = 100;
constexpr int kFeedRows = 5;
constexpr const char* kHintRoute = "connector.gameHandler.hint";
constexpr const char* kGuessRoute = "connector.gameHandler.patternGuessCheck";
constexpr const char* kNoCoins = "Oops! You don't have enough coins!";

// Once a first non-blank character is found, the search for the last one cannot fail. For "  red
// cat \n", b is 2 and e is 8, so 7 characters are kept: "red cat". Input of blanks alone gives "".
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A missing profile, a missing key and a value that is not a number all count as 0, so callers
// need no checks of their own.
int rewardCount(const char* key) {
  auto* p = profile();
  if (!p) return 0;
  return static_cast<int>(number(field(p->getRewards(), key)).value_or(0));
}

// Edits a copy of the rewards and writes the whole object back. At zero or below it returns before
// writing, so the count never goes negative and a malformed rewards value is left as it was.
void spendReward(const char* key) {
  auto* p = profile();
  if (!p) return;
  json rewards = p->getRewards();
  if (!rewards.is_object()) rewards = json::object();
  const int n = static_cast<int>(number(field(rewards, key)).value_or(0));
  if (n <= 0) return;
  rewards[key] = n - 1;
  p->setRewards(rewards);
}

// An unknown balance reads as 0, which makes priced helps unaffordable while free ones still work.
long long balance() {
  auto* p = profile();
  return p ? p->getCoinsCount().value_or(0) : 0;
}

// A help button's grey cover, shown over the button.
void showOnTop(const std::weak_ptr<ed::DisplayObject>& cover) {
  if (auto c = cover.lock()) {
    c->setVisible(true);
    // Needed because siblings added after the cover would otherwise be drawn over it.
    c->toFront();
  }
}

void coinsDialog(const char* msgg) {
  noCoinsDialog(kNoCoins, msgg);
}

// The help buttons stand small under the guess band, clear of the feed rows.
constexpr double kHelpScale = 0.5;
// Returns the size after scaling, for placing things in the parent group. Without the atlas frame,
// 190 by 266 becomes 95 by 133.
std::pair<double, double> helpSize(const char* frameName) {
  auto [w, h] = frameSize("gameScreen", frameName, {190, 266});
  return {w * kHelpScale, h * kHelpScale};
}

// Uses bounds in content coordinates, so the effect lands on the button's centre whatever its
// scale or parent. Bounds from 10 to 105 give x = 57.5.
void burstAt(const ed::DisplayObject& at) {
  auto b = at.contentBounds();
  buttonEffectAnim::create(json{{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}});
}

}  // namespace

// ---- The word and its pattern

std::string gameClass::joinedPattern() const {
  // Cells already carry their own spacing, so they are joined without a separator: "_ ", "P ", "_
  // " becomes "_ P _ ".
  std::string s;
  for (const auto& c : arr)
    s += c;
  return s;
}

// Gives the drawer the word in capitals and the guesser a row of blanks. Without a group nothing
// happens, and the pattern and limit keep their earlier values; the drawer's path does not touch
// them either.
void gameClass::buildWord(bool isDrawer, const std::string& word) {
  auto g = _group.lock();
  auto bar = topbar.lock();
  if (!g) return;
  std::string shown;
  if (isDrawer) {
    shown = word;
    // The cast to unsigned char is required, because toupper is undefined for negative char
    // values, which bytes outside ASCII can be.
    for (char& c : shown)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else {
    arr.clear();
    // A space gets a cell too, so that cell numbers stay equal to letter positions in the word
    // when a hint names one. "red cat" gives 7 cells, the fourth of them blank.
    for (char c : word)
      arr.push_back(c == ' ' ? "  " : "_ ");
    // Length counts spaces as well: "tree" has 4 characters and allows 1 hint, "apple" has 5 and
    // allows 2.
    limit = word.size() > 4 ? 2 : 1;
    shown = joinedPattern();
  }
  // The word is kept clear of a full, unscaled button width on both sides.
  const double extendW = frameSize("gameScreen", "extendtimeup", {190, 266}).first;
  auto t =
      text(*g, shown, 80, cx(), bar ? bar->y() : kTopBarH / 2, kBlack, screenW() - 2 * extendW);
  t->setName("gameWord");
  word_to_guess = t;
}

// ---- Extend and hint buttons

void gameClass::buildExtendButton(bool) {
  auto sub = _subMainGroup.lock();
  if (!sub) return;
  // The fallback price applies while no unlock manager is available; pressExtend repeats the same
  // fallback so the label and the check agree.
  const int price = unlocks() ? unlocks()->getPriceToExtendTime() : 50;
  freeExtendAtBuild_ = rewardCount("extendTimeCount");
  const auto [w, h] = helpSize("extendtimeup");
  const double x = screenW() - w / 2 - 10, y = kTopBarH + kBandH + h / 2 + 2;
  const bool free = freeExtendAtBuild_ > 0;
  // The button is stored in a list this object owns, so a strong capture in its callback would
  // form a cycle and the game would never be freed.
  std::weak_ptr<gameClass> weak = shared_from_this();
  auto b = button(*sub, "gameScreen", free ? "freeextendtimeup" : "extendtimeup",
                  free ? "freeextendtimedown" : "extendtimedonw", x, y, nullptr, [weak] {
                    if (auto self = weak.lock()) self->pressExtend();
                  });
  b->setName("extendButton");
  b->setScale(kHelpScale, kHelpScale);
  extendBtn_ = b;
  // Kept in the list so the button can be handled together with the others that lie above the
  // drawing area.
  _buttonsWhichComesAboveDrawScreen.push_back(b);
  if (free) {
    auto n = text(*sub, "x" + std::to_string(freeExtendAtBuild_), 50, x - w / 2 - 40, y, kPink);
    noOfFreeExtendText = n;
  } else {
    // The label is a child of the scaled group, so the scale is divided out first. With h = 133,
    // the offset is 133 / 0.5 / 2 - 30 = 103 inside the group, which shows as 51.5 on the screen.
    text(*b, std::to_string(price), 40, 0, h / kHelpScale / 2 - 30, kBlack);
  }
  // The cover is a sibling of the button and not its child, so it can stay visible when the button
  // itself is hidden.
  auto grey = frame(*sub, "gameScreen", "extendtimeup", x, y, w, h);
  grey->setScale(kHelpScale, kHelpScale);
  grey->setFillColor(0.5, 0.5, 0.5, 1);
  grey->setName("extendCover");
  // Without this, a press on the cover would pass through to the button under it.
  swallow(*grey);
  grey->setVisible(false);
  greyScale_ExtendBtn = grey;
  auto greyPrice = text(*sub, std::to_string(price), 40, x, y + h / 2 - 20, {0.3, 0.3, 0.3, 1});
  greyPrice->setVisible(false);
  greyScale_Extend_coins = greyPrice;
}

// Mirrors the extend button at the left edge, so the free count stands to the right of it. A
// drawer sees the priced button even when free hints are in store.
void gameClass::buildHintButton(bool isDrawer) {
  auto sub = _subMainGroup.lock();
  if (!sub) return;
  const int price = unlocks() ? unlocks()->getPriceToHint() : 100;
  const int freeHints = rewardCount("hintCount");
  const auto [w, h] = helpSize("hintup");
  const double x = w / 2 + 10, y = kTopBarH + kBandH + h / 2 + 2;
  const bool free = !isDrawer && freeHints > 0;
  std::weak_ptr<gameClass> weak = shared_from_this();
  auto b = button(*sub, "gameScreen", free ? "freehintup" : "hintup",
                  free ? "freehintdown" : "hintdown", x, y, nullptr, [weak] {
                    if (auto self = weak.lock()) self->pressHint();
                  });
  b->setName("hintButton");
  b->setScale(kHelpScale, kHelpScale);
  hintBtn = b;
  _buttonsWhichComesAboveDrawScreen.push_back(b);
  if (free) {
    auto n = text(*sub, "x" + std::to_string(freeHints), 50, x + w / 2 + 40, y, kPink);
    n->setName("freeHintCount");
    noOfFreeHintText = n;
  } else {
    text(*b, std::to_string(price), 40, 0, h / kHelpScale / 2 - 30, kBlack);
  }
  // The drawer can never buy a hint: its cover shows from the start.
  auto grey = frame(*sub, "gameScreen", "hintup", x, y, w, h);
  grey->setScale(kHelpScale, kHelpScale);
  grey->setFillColor(0.5, 0.5, 0.5, 1);
  grey->setName("hintCover");
  swallow(*grey);
  grey->setVisible(isDrawer);
  greyScale_Hint = grey;
  auto greyPrice = text(*sub, std::to_string(price), 40, x, y + h / 2 - 20, {0.3, 0.3, 0.3, 1});
  greyPrice->setVisible(isDrawer);
  greyScale_Hint_coins = greyPrice;
}

// Works for both kinds of button: a priced one stays in place beneath its cover, while a free one
// is hidden along with its count. The price label is raised after the cover, or the cover would
// hide it.
void gameClass::showHintCover() {
  showOnTop(greyScale_Hint);
  showOnTop(greyScale_Hint_coins);
  auto freeText = noOfFreeHintText.lock();
  auto button = hintBtn.lock();
  if (freeText && button) {
    freeText->setVisible(false);
    button->setVisible(false);
  }
}

void gameClass::coverHelps() {
  showHintCover();
  showOnTop(greyScale_ExtendBtn);
  showOnTop(greyScale_Extend_coins);
}

// Takes away only the free-hint count. With that pointer empty, a later showHintCover leaves the
// hint button itself visible.
void gameClass::removeTurnHelps() {
  if (auto t = noOfFreeHintText.lock()) t->removeSelf();
  noOfFreeHintText.reset();
}

// Asks the server for a letter and changes nothing until the reply arrives. The reply then spends
// the free hint, counts it, fills in the letter and updates the coins, in that order.
void gameClass::pressHint() {
  playSound("INGAME_HINT");
  analytics("gameScene_Hint");
  if (auto b = hintBtn.lock()) burstAt(*b);
  // Between a turn end and the next build there is no pattern to reveal.
  if (arr.empty() || !word_to_guess.lock()) return;
  // This local check only spares a pointless request; the server can still refuse for lack of
  // coins, which the "NC" reply handles.
  const long long coins = balance();
  const int price = unlocks() ? unlocks()->getPriceToHint() : 100;
  const bool possible = count < limit;
  const int freeHints = rewardCount("hintCount");
  const bool useHint = freeHints > 0;
  if (possible && (price <= coins || useHint)) {
    auto* net = network();
    if (!net) return;
    std::weak_ptr<gameClass> weak = shared_from_this();
    // Copied before the request, since the member may have moved on to another turn by the time
    // the reply comes.
    const std::uint64_t serial = turnSerial_;
    net->request(kHintRoute, json{{"uid", ownUid()}, {"useHint", useHint}},
                 [weak, serial, useHint](const json& reply) {
                   auto self = weak.lock();
                   // A reply after its turn has ended changes nothing.
                   if (!self || self->turnSerial_ != serial || !self->word_to_guess.lock()) return;
                   // Returns before anything is counted or spent, so the player keeps both the
                   // free hint and the chance to ask again.
                   if (reply == "NC") {
                     coinsDialog("none_inparty");
                     return;
                   }
                   // Covers error objects and replies of an unexpected type, which field would
                   // otherwise read as a hint with no position.
                   if (!reply.is_object() || reply.contains("error") || reply.contains("code")) {
                     engine::print("gameClass: hint refused; nothing changes");
                     return;
                   }
                   // The free hint is spent only now that the server has answered with one.
                   if (useHint) spendReward("hintCount");
                   if (auto t = self->noOfFreeHintText.lock())
                     t->setText("x" + std::to_string(rewardCount("hintCount")));
                   // A granted hint uses up the allowance even if its position turns out to be
                   // unusable below.
                   ++self->count;
                   // Looked up again because the pointer fetched before the request may no longer
                   // be valid when the reply runs.
                   if (auto* net2 = network())
                     net2->notify(kGuessRoute, json{{"t", "used a hint"}, {"hintOrExtend", true}});
                   const auto i = number(field(reply, "i"));
                   const std::string ch = textOr(field(reply, "ch"), "");
                   // Positions start at 1 and must be whole numbers inside the word; the range
                   // test comes first so the cast to an integer cannot overflow. For "apple" with
                   // i = 2 and ch = "p", cell 1 becomes "P " and the text reads "_ P _ _ _ ".
                   if (i && *i >= 1 && *i <= static_cast<double>(self->arr.size()) &&
                       *i == static_cast<double>(static_cast<long long>(*i)) && !ch.empty()) {
                     std::string cell = ch;
                     for (char& c : cell)
                       c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                     // The trailing space keeps the letter spaced like the blanks around it.
                     self->arr[static_cast<std::size_t>(*i) - 1] = cell + " ";
                   } else {
                     engine::print("gameClass: hint position outside the word; no letter shown");
                   }
                   if (auto w = self->word_to_guess.lock()) w->setText(self->joinedPattern());
                   if (self->count == self->limit) self->showHintCover();
                   // The server's total replaces the local balance instead of the price being
                   // subtracted, so the two cannot drift apart.
                   if (reply.contains("totalCoins")) {
                     if (auto* p = profile()) p->setCoinsCount(reply["totalCoins"]);
                   }
                 });
    return;
  }
  coinsDialog("not_enough_coins");
}

// Unlike a hint, this waits for no reply: a free extension is spent at once and the action goes
// out through the toolbar.
void gameClass::pressExtend() {
  playSound("INGAME_INCREASETIME");
  if (auto b = extendBtn_.lock()) burstAt(*b);
  analytics("gameScene_extendTime");
  const long long coins = balance();
  const int price = unlocks() ? unlocks()->getPriceToExtendTime() : 50;
  const bool useFreeExtend = freeExtendAtBuild_ > 0;
  if (useFreeExtend) spendReward("extendTimeCount");
  if (price <= coins || useFreeExtend) {
    // The flag tells the receiver whether the extension was free or is to be paid for.
    if (toolbar_) toolbar_->sendAction("ET", useFreeExtend);
    if (auto* net = network())
      net->notify(kGuessRoute, json{{"t", "extended time"}, {"hintOrExtend", true}});
  } else {
    coinsDialog("not_enough_coins");
  }
  // Runs after either outcome, so a built button takes a single press and the cover then stands in
  // its place.
  if (auto b = extendBtn_.lock()) b->setVisible(false);
  if (auto t = noOfFreeExtendText.lock()) t->setVisible(false);
  showOnTop(greyScale_ExtendBtn);
  showOnTop(greyScale_Extend_coins);
}

// ---- The guess field

void gameClass::createKeyBoard(const json&) {
  // Builds the guesser's input: a full-screen touch catcher and keyboard button in the game's
  // group, and the band, text, placeholder and cursor in the sub group. Both groups must exist, or
  // nothing is made.
  auto g = _group.lock();
  auto sub = _subMainGroup.lock();
  if (!g || !sub) return;
  // Clears the previous field first, so calling this twice does not leave a second band or a
  // second blinking cursor behind.
  removeGuessField();
  auto catcher = ed::newRect(*g, cx(), cy(), screenW(), screenH());
  catcher->setFillColor(1, 1, 1, 0);
  // The rectangle is fully transparent, so it is marked explicitly to receive touches.
  catcher->setHitTestable(true);
  catcher->setName("guessTouchCatcher");
  catcher->addTouchListener([](const engine::input::TouchEvent& e) {
    if (e.phase == "ended") {
      // Lifting the finger outside the controls drops the focus from whichever field has it.
      if (auto f = engine::input::TextField::focused()) f->blur();
    }
    return true;
  });
  catcher->addTapListener([](const engine::input::TapEvent&) { return true; });
  // Behind everything else in the group, it gets only the touches that no object above has
  // claimed.
  catcher->toBack();
  touchCatcher_ = catcher;

  auto band = ed::newRect(*sub, cx(), kTopBarH + kBandH / 2, screenW(), kBandH);
  band->setFillColor(0, 0, 0, 0.5);
  band->setName("guessBand");
  swallow(*band);
  _rectangle = band;
  auto view = text(*sub, "", 55, cx(), band->y(), kWhite, screenW() / 2);
  view->setName("guessField");
  _textFieldView = view;
  // The field edits the text object made just above, so that view has to exist first.
  _textField = engine::input::TextField::create(view);
  std::weak_ptr<gameClass> weak = shared_from_this();
  _textField->setListener([weak](const engine::input::TextFieldEvent& e) {
    if (auto self = weak.lock()) self->onField(e);
  });
  _textField->focus();
  auto placeholderText = text(*sub, kTypeHere, 80, cx(), band->y(), kPlaceholder);
  placeholderText->setName("guessPlaceholder");
  _initMsgText = placeholderText;
  auto cursor = text(*sub, "-", 100, cx() - screenW() / 4, band->y(), kCursor);
  cursor->setXScale(2);
  cursor->setName("guessCursor");
  _initMsgCursor = cursor;
  // Blinks for as long as it exists (its transitions go with it).
  std::weak_ptr<ed::Text> weakCursor = cursor;
  // The function reaches itself through a weak pointer. A strong one would make it own itself, and
  // it would never be freed.
  auto loop = std::make_shared<std::function<void()>>();
  *loop = [weakCursor, loopWeak = std::weak_ptr<std::function<void()>>(loop)] {
    auto c = weakCursor.lock();
    // Ends the chain once the cursor is removed, since no further transition is started.
    if (!c || !c->exists()) return;
    engine::transition::Options out;
    // Fading out takes 200 ms and fading in 300 ms, so one blink lasts half a second.
    out.time = 200;
    out.onComplete = [weakCursor, loopWeak](ed::DisplayObject&) {
      auto c2 = weakCursor.lock();
      if (!c2) return;
      engine::transition::Options back;
      back.time = 300;
      back.onComplete = [loopWeak](ed::DisplayObject&) {
        if (auto l = loopWeak.lock()) (*l)();
      };
      engine::transition::to(c2, {.alpha = 1.0}, back);
    };
    engine::transition::to(c, {.alpha = 0.0}, out);
  };
  // The local pointer dies when this method returns; the member keeps the loop alive after that.
  cursorBlink_ = loop;
  (*loop)();

  auto keyboard =
      button(*g, "gameScreen", "keyboardup", "keyboarddown", cx(), screenH() - 80, nullptr, [weak] {
        analytics("gameScene_keyBoard");
        if (auto self = weak.lock(); self && self->_textField) self->_textField->focus();
      });
  keyboard->setName("keyboardButton");
  keyboardBtn_ = keyboard;
  _textField->focus();
}

// Moves the band and its texts to just below the time bar, and does nothing until both bar and
// band exist. A bar at y = 195 with height 24 ends at 207, so the band's centre goes to 257.
void gameClass::placeGuessBand() {
  auto bar = timer_progressBar.lock();
  auto band = _rectangle.lock();
  if (!bar || !band) return;
  const double y = bar->y() + bar->height() / 2 + kBandH / 2;
  band->setY(y);
  for (auto* w : {&_textFieldView, &_initMsgText, &_initMsgCursor}) {
    if (auto t = w->lock()) t->setY(y);
  }
}

// Keeps the placeholder in step with the typed text and sends finished guesses. The server's
// answer is not awaited here; guesses reach the feed through guessed.
void gameClass::onField(const engine::input::TextFieldEvent& e) {
  if (e.phase == "editing") {
    // A single space counts as empty, so the placeholder stays visible until something readable is
    // typed.
    const bool empty = e.text.empty() || e.text == " ";
    if (auto t = _initMsgText.lock()) t->setVisible(empty);
    if (auto c = _initMsgCursor.lock()) c->setVisible(empty);
  } else if (e.phase == "submitted") {
    const std::string guess = trimmed(e.text);
    // A blank guess is not sent, but the field is still cleared and focused for the next one.
    if (!guess.empty()) {
      if (auto* net = network()) net->notify(kGuessRoute, json{{"t", guess}});
    }
    if (_textField) {
      _textField->setText("");
      _textField->focus();
    }
    // Shown directly, so the result does not depend on the clearing above raising an editing
    // event.
    if (auto t = _initMsgText.lock()) t->setVisible(true);
    if (auto c = _initMsgCursor.lock()) c->setVisible(true);
  }
}

// Hides only the typed text and drops the focus; the band, placeholder and cursor stay. Showing it
// again does not bring the focus back.
void gameClass::setKeyBoardVisibility(bool show) {
  if (!_textField) return;
  if (auto v = _textFieldView.lock()) v->setVisible(show);
  if (!show) _textField->blur();
}

// Drops the focus while the field still exists, then releases it and the blink loop before
// removing the views. Every pointer is checked and reset, so a repeated call does nothing.
void gameClass::removeGuessField() {
  if (_textField) _textField->blur();
  _textField.reset();
  cursorBlink_.reset();
  for (auto* w : {&_rectangle, &touchCatcher_, &keyboardBtn_}) {
    if (auto o = w->lock()) o->removeSelf();
    w->reset();
  }
  for (auto* w : {&_textFieldView, &_initMsgText, &_initMsgCursor}) {
    if (auto o = w->lock()) o->removeSelf();
    w->reset();
  }
}

// ---- The feed

std::vector<std::shared_ptr<ed::Text>> gameClass::feedRows() const {
  std::vector<std::shared_ptr<ed::Text>> out;
  for (const auto& r : _textObjectArray)
    out.push_back(r.lock());
  return out;
}

// Turns one server record into a feed line and refreshes the rows. A correct guess hides the
// guessed word behind a fixed sentence, so others cannot read the answer from the feed.
void gameClass::guessed(const json& record) {
  // Only a JSON true passes; a missing key, the number 1 or the string "true" counts as false.
  const bool hint = field(record, "hint") == true;
  const bool extend = field(record, "extendTime") == true;
  const bool correct = field(record, "bool") == true;
  // Notices read as a sentence and guesses as a quotation: "P1 used a hint" against "P1 : cat".
  const std::string separator = hint || extend ? " " : " : ";
  const std::string name = textOr(field(record, "name"), "");
  std::string line;
  const auto uid = idText(field(record, "Uid"));
  if (correct && uid && *uid == ownUid())
    line = "You have guessed!!";
  else if (correct)
    line = name + " have guessed!!";
  else
    line = name + separator + textOr(field(record, "pt"), "");
  // Stored before the group check, so the line is kept even when there is nowhere to show it.
  _textToDisplay.insert(_textToDisplay.begin(), line);
  auto sub = _subMainGroup.lock();
  if (!sub) return;
  // Rows are made at the first record and again whenever the old ones have left the screen.
  if (_textObjectArray.empty() || !_textObjectArray.front().lock()) {
    _textObjectArray.clear();
    // Shifts the rows down by 100 on tall iOS screens: they run from 480 to 800 normally and from
    // 580 to 900 there.
    const bool tall = engine::isIOS() && screenH() >= 2000;
    for (int k = 1; k <= kFeedRows; ++k) {
      auto row = text(*sub, " ", 50, screenW() / 10, (tall ? 500 : 400) + 80.0 * k, kPurple, 0,
                      ed::TextAlign::Left);
      // Anchored at the left edge, so longer lines grow to the right from the same x.
      row->setAnchor(0, 0.5);
      row->setName("feedRow");
      _textObjectArray.push_back(row);
    }
  }
  // With 7 stored lines only the newest 5 are shown; with 2, the remaining rows are left alone.
  const std::size_t rows = std::min<std::size_t>(kFeedRows, _textToDisplay.size());
  for (std::size_t k = 0; k < rows; ++k) {
    auto row = _textObjectArray[k].lock();
    if (!row) continue;
    row->setText(" ");
    // A correct guess rewrites the top row alone and leaves the loop. The next ordinary record
    // redraws every row from the stored lines, which moves this one down and gives it the normal
    // colour.
    if (correct) {
      playSound("INGAME_GUESSED");
      row->setText(line);
      row->setFillColor(kGreen);
      break;
    }
    playSound("CHAT_RECEIVE");
    const std::string& item = _textToDisplay[k];
    row->setText(item);
    // Stored lines carry no flags, so older notices are recognised by their wording; changing
    // either phrase where it is sent would lose their colour here.
    const bool notice = item.find("used a hint") != std::string::npos ||
                        item.find("extended time") != std::string::npos;
    row->setFillColor(notice ? kGreyGreen : kPurple);
  }
}

// Empties both lists, so the next record starts a new history and builds new rows.
void gameClass::removeFeed() {
  for (auto& r : _textObjectArray) {
    if (auto t = r.lock()) t->removeSelf();
  }
  _textObjectArray.clear();
  _textToDisplay.clear();
}

}  // namespace client
