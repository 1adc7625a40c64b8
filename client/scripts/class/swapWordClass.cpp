/*
 * Shows the panel on which the next drawing player picks a word, and sends the pick to the server.
 * The module owns one live panel, and new_ tears down the previous one first. create draws the
 * rows from the pushed words and prices; a released button leads to choose, which sends the
 * request and applies the returned rewards and coins to the profile. timerFunction shows the
 * countdown and closes the choice when it runs out. Display objects are held weakly, so each use
 * locks them first.
 */
#include "scripts/class/swapWordClass.hpp"

#include <cctype>
#include <engine/core/Console.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/gamePlayParts.hpp"
#include "scripts/class/reportplayerClass.hpp"
#include "scripts/class/scoreboardClass.hpp"
#include "scripts/class/spineCustomLib.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace game_parts;

namespace {

const RegisterModule kModule(swapWordModule::kPath,
                             [] { return std::make_shared<swapWordModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr const char* kEffectFolder = "images/spine_assets/yourTurn/";
constexpr double kPlateW = 560;
constexpr double kButtonH = 120;

std::string upper(std::string s) {
  // toupper is undefined for negative char values, so each byte is made unsigned first.
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

swapWordModule::swapWordModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

swapWordModule* swapWordModule::get() {
  // A failed lookup becomes null, which lets removeAll skip the forget step instead of throwing.
  try {
    return modules().require<swapWordModule>(kPath).get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<swapWordClass> swapWordModule::new_(const DisplayGroupRef& group) {
  // The copy keeps the old panel alive while its removeAll calls forget, which resets live_.
  if (auto old = live_) old->removeAll();
  live_ = std::make_shared<swapWordClass>(group);
  return live_;
}

void swapWordModule::forget(const swapWordClass* panel) {
  // The pointer comparison stops a late teardown of an older panel from clearing a newer one.
  if (live_.get() == panel) live_.reset();
}

// The panel is drawn in create, not here, because makeButton uses shared_from_this, which works
// only once a shared_ptr owns the object.
swapWordClass::swapWordClass(const DisplayGroupRef& group) : _swapWordGroup(group) {
  analytics("action_swapWord");
  if (auto* tm = textures()) {
    for (const char* atlas : {"swapWord", "scoreboard", "finalRound"})
      tm->getTexture(atlas);
  }
}

swapWordClass::~swapWordClass() {
  // The effect's frame listener keeps it alive, so releasing _Animation would not be enough to
  // stop it.
  if (_Animation) _Animation->destroySpine();
}

void swapWordClass::create(const json& push) {
  if (auto report = screenAs<reportplayerModule>()) report->destroyLive();
  if (auto board = screenAs<scoreboardModule>()) board->destroyLive();
  _canPress = true;
  auto* p = profile();
  int k = 0;
  // Without a profile or a usable count, k stays 0 and the words are offered at their prices.
  if (p) k = static_cast<int>(number(field(p->getRewards(), "swapWordCount")).value_or(0));
  const bool freeSwaps = k > 0;
  // A push that is not an object becomes an empty one, so the rows are still built, with blank
  // words.
  words_ = push.is_object() ? push : json::object();

  auto parent = _swapWordGroup.lock();
  auto g = ed::newGroup(parent ? ed::Parent(parent) : ed::Parent(nullptr));
  g->setName("swapWordPanel");
  panel_ = g;
  auto dim = cover(*g, {0, 0, 0, 0.4});
  auto bg = frame(*g, "scoreboard", "scoreboardbg", cx(), cy(), screenW(), screenH());
  bg->setSize(screenW(), screenH());
  swallow(*bg);
  (void)dim;
  frame(*g, "scoreboard", "bgpanel", cx(), cy(), 1071, 1326);
  const double top = cy() - 1326 / 2.0;
  frame(*g, "swapWord", "coinbase", cx() + 300, top + 90, 246, 77);
  frame(*g, "swapWord", "coin", cx() + 200, top + 90, 70, 70);
  const auto coins = p ? p->getCoinsCount() : std::nullopt;
  auto coinText = text(*g, coins ? std::to_string(*coins) : "0", 50, cx() + 320, top + 90, kWhite);
  coinText->setName("swapCoins");
  _coinscountTxt = coinText;
  if (freeSwaps) {
    frame(*g, "swapWord", "freeswaps", cx() - 300, top + 90, 200, 80);
    // From 100 swaps on the count has three digits, so the badge drops from size 55 to 40.
    auto badge = text(*g, "x" + std::to_string(k), k >= 100 ? 40 : 55, cx() - 40, top + 90,
                      {0.972, 0, 0.529, 1});
    badge->setName("swapFreeCount");
    swaps_ = badge;
  }
  frame(*g, "swapWord", "headingbar", cx(), top + 250, 1013, 168);
  frame(*g, "swapWord", "ChooseWord", cx(), top + 250, 400, 90);
  frame(*g, "interScoreboard", "icon_drew", cx() - 380, top + 250, 90, 90)->setScale(1.5, 1.5);
  // This needs panel_ to be set already, because the effect is placed inside that group.
  yourTurnToDrawAnim(cx(), top - 60, 1);

  // Rows hang from the panel's top edge. With cy() at 960, top is 297, the free word sits at 737,
  // the other three follow 170 apart, and the countdown row lands at 1417, above the panel's
  // bottom at 1623.
  const double firstY = top + 440;
  const double step = 170;
  buttons_.clear();
  makeButton(*g, 0, 0, textOr(field(words_, "dw"), ""), json(), false, firstY);
  const char* wordKeys[] = {"fw", "sw", "tw"};
  const char* priceKeys[] = {"fc", "sc", "tc"};
  for (int i = 0; i < 3; ++i) {
    // The id tells choose how the word is paid for: the second paid row gets "free2" when swaps
    // are left, otherwise the number 2.
    const json id = freeSwaps ? json("free" + std::to_string(i + 1)) : json(i + 1);
    makeButton(*g, i + 1, id, textOr(field(words_, wordKeys[i]), ""), field(words_, priceKeys[i]),
               freeSwaps, firstY + step * (i + 1));
  }
  const double rowY = firstY + step * 4;
  frame(*g, "swapWord", "startsinbg", cx(), rowY, 500, 100);
  frame(*g, "swapWord", "Startsin", cx() - 60, rowY, 220, 60);
  auto countdown = text(*g, "20", 60, cx() + 190, rowY, kWhite);
  countdown->setName("swapCountdown");
  startsInTime = countdown;
}

void swapWordClass::makeButton(ed::Group& parent, int index, const json& id,
                               const std::string& word, const json& price, bool freeSwaps,
                               double y) {
  const bool isFree = index == 0;
  // A weak reference keeps the button's callback from holding the panel alive after teardown.
  std::weak_ptr<swapWordClass> weak = shared_from_this();
  // Indexed by row, so this table must have an entry for each index that create passes, 0 to 3.
  static const char* kEvents[] = {"swapWord_freeword", "swapWord_purchaseWord1",
                                  "swapWord_purchaseWord2", "swapWord_purchaseWord3"};
  const std::string event = kEvents[index];
  // A row: the word (and its price) on a plate, the button at its right.
  auto plate = ed::newRoundedRect(parent, cx() - 170, y, kPlateW, kButtonH, 24);
  plate->setFillColor(1, 1, 1, 0.92);
  text(parent, upper(word), 60, cx() - 170 - kPlateW / 2 + 40, y, kBlack, 0, ed::TextAlign::Left)
      ->setAnchor(0, 0.5);
  const double priceX = cx() - 170 + kPlateW / 2 - 70;
  if (isFree) {
    text(parent, "Free!", 50, priceX, y, {0.2, 0.6, 0.2, 1});
  } else {
    const double shift = freeSwaps ? kButtonH / 4 : 0;
    auto priceText = text(parent, textOr(price, ""), 50, priceX, y + shift, kBlack);
    priceText->setName("swapPrice");
    if (freeSwaps) {
      text(parent, "free", 40, priceX, y - 30, {0.972, 0, 0.529, 1});
      frame(parent, "swapWord", "pricecutline", priceX, y + shift, 100, 8)->setSize(90, 8);
    }
  }
  auto b = button(
      parent, "swapWord", isFree ? "freewordup" : "wordcostup",
      isFree ? "freeworddown" : "wordcostdown", cx() + 300, y,
      [isFree] { playSound(isFree ? "ALL_BUTTON" : "INGAME_WORDSWAP"); },
      [weak, event, id] {
        auto self = weak.lock();
        if (!self || !self->enabled_) return;
        analytics(event);
        self->choose(id);
      });
  b->setName("swapWord" + std::to_string(index));
  buttons_.push_back(b);
}

std::vector<std::shared_ptr<ed::Group>> swapWordClass::buttons() const {
  std::vector<std::shared_ptr<ed::Group>> out;
  // A button that no longer exists yields a null entry, so positions still match the row indexes.
  for (const auto& b : buttons_)
    out.push_back(b.lock());
  return out;
}

void swapWordClass::choose(const json& id) {
  // The countdown clears _canPress, and asked_ is set by the first accepted pick, so a panel sends
  // at most one request.
  if (!_canPress || asked_) return;
  std::string word;
  json cID;
  if (id == 0) {
    word = textOr(field(words_, "dw"), "");
    cID = 0;
  } else {
    static const char* kWords[] = {"fw", "sw", "tw"};
    int n = 0;
    if (id.is_number_integer()) {
      n = id.get<int>();
      cID = n;
    } else {
      // The last character carries the row: "free2" gives 2, which selects "sw" below. The server
      // is sent only "free" as cID, and the word itself tells which one was taken.
      n = textOr(id, "").back() - '0';
      cID = "free";
    }
    // n is used as n - 1 in a table of three, so other values must stop here, before anything is
    // sent.
    if (n < 1 || n > 3) return;
    word = textOr(field(words_, kWords[n - 1]), "");
  }
  engine::print("swapWordClass: button " + id.dump() + " cID " + cID.dump());
  // Set before the request goes out, so a second release while the reply is pending is ignored.
  asked_ = true;
  spinnerModule::get().removeAllInstance();
  spinner_ = spinnerModule::get().new_(json::object(), panel_.lock());
  auto* net = network();
  if (!net) return;
  std::weak_ptr<swapWordClass> weak = shared_from_this();
  // The reply may arrive after the panel has gone. The profile is updated regardless, and only the
  // steps that touch the panel depend on the weak reference.
  net->request(kRoute, json{{"dw", word}, {"p", true}, {"cID", cID}}, [weak](const json& reply) {
    auto* p = profile();
    if (p && reply.is_object() && reply.contains("rewards") && reply["rewards"].is_object())
      p->setRewards(reply["rewards"]);
    // Here the whole reply is the string "NC", not an object, so the reward and coin updates are
    // skipped for it.
    if (reply == "NC") {
      noCoinsDialog(kNoCoins, "not_enough_coins");
    }
    spinnerModule::get().removeAllInstance();
    auto self = weak.lock();
    if (p && reply.is_object() && reply.contains("totalCoins")) {
      p->setCoinsCount(reply["totalCoins"]);
      // The text is read back from the profile, so the new total must be stored there first.
      if (self) self->refreshCoinsValue();
    }
    if (self) self->enabled_ = false;
  });
}

void swapWordClass::HideSwapWordClass() {
  // The panel is only hidden, so its texts keep updating and ShowSwapWordClass can bring it back
  // as it was.
  if (auto g = panel_.lock()) g->setVisible(false);
}

void swapWordClass::ShowSwapWordClass() {
  if (auto g = panel_.lock()) g->setVisible(true);
}

void swapWordClass::timerFunction(const json& seconds) {
  const auto t = number(seconds);
  if (!t) {
    engine::print("swapWordClass: countdown without a number; ignored");
    return;
  }
  // At 1 a pick is still accepted; at 0 it is not, though the sound and the text still follow.
  if (*t < 1) _canPress = false;
  playSound("ALL_TIMER", countdownVolume());
  if (auto c = startsInTime.lock()) c->setText(textOr(seconds, ""));
}

void swapWordClass::refreshCoinsValue() {
  auto* p = profile();
  const auto coins = p ? p->getCoinsCount() : std::nullopt;
  if (auto c = _coinscountTxt.lock()) c->setText(coins ? std::to_string(*coins) : "0");
}

void swapWordClass::yourTurnToDrawAnim(double x, double y, double scale) {
  auto g = panel_.lock();
  if (!g) return;
  // Loading throws when the effect's files cannot be read. The panel then works without the
  // animation.
  try {
    _Animation = spineCustomLib::create(
        {{"x", x}, {"y", y}, {"scale", scale}, {"name", "yourturn"}, {"filePath", kEffectFolder}},
        g);
  } catch (const std::exception& e) {
    engine::print(std::string("swapWordClass: no turn effect: ") + e.what());
    return;
  }
  _Animation->updateWorld();
  // The callback is stored inside the effect's own state, so a shared pointer here would make the
  // effect own itself.
  std::weak_ptr<spineCustomLib> weak = _Animation;
  spineCustomLib::AnimationOptions idle;
  idle.animation = "idle";
  idle.delay = 100;
  // idle plays once, and its completion starts the looping blink.
  idle.onComplete = [weak] {
    if (auto a = weak.lock()) {
      spineCustomLib::AnimationOptions blink;
      blink.animation = "blinkanimation";
      blink.loop = true;
      blink.delay = 100;
      a->playAnimation(blink);
    }
  };
  _Animation->playAnimation(idle);
}

void swapWordClass::removeAll() {
  // forget may drop the module's pointer, which can be the last owner, so this one keeps the
  // object alive until the function returns.
  auto keep = shared_from_this();
  if (auto g = panel_.lock()) g->removeSelf();
  if (_Animation) _Animation->destroySpine();
  _Animation.reset();
  if (auto c = _coinscountTxt.lock()) c->removeSelf();
  if (auto* m = swapWordModule::get()) m->forget(this);
}

}  // namespace client
