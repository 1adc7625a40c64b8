/*
 * Builds the game's dialogs, one at a time, in a group on the overlay. create() removes the old
 * dialog, makes the new group, loads the atlas and then runs the builder that the table gives for
 * the kind and flags; the friend confirmation skips the table and draws into a new group directly.
 * The factory refers to the group and its text only weakly. Button callbacks hold their own group
 * weakly as well, so a late one closes its own dialog and not a newer one. They also capture the
 * factory itself, which therefore has to outlive them.
 */
#include "scripts/class/popupuiClass.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

#include "scripts/class/popupText.hpp"
#include "scripts/class/popupuiParts.hpp"

namespace client {

namespace ed = engine::display;
using namespace popup_parts;

// Only a real JSON true counts: a missing key, the number 1 or the string "true" all answer false,
// as does a record that is not an object.
bool popUpOptions::flag(const char* key) const {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> popUpOptions::text(const char* key) const {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> popUpOptions::number(const char* key) const {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

using P = popupuiClass;
// Order matters, because selectBuilder takes the first row that fits. A "popups" request with both
// toPurchase and okPopUp set gets purchasePopup, whose row comes earlier. A row without flags fits
// on its kind alone, so a later row of the same kind would not be reached.
const std::array<P::BuilderRow, 11> P::kBuilderTable{{
    {"skiplevel",
     {},
     PopupBuilder::createSkipLevelPopUp,
     "createSkipLevelPopUp",
     &P::createSkipLevelPopUp},
    {"outOfLifes",
     {},
     PopupBuilder::createOutOfLifesPopUp,
     "createOutOfLifesPopUp",
     &P::createOutOfLifesPopUp},
    {"popups",
     {"fromLobby", "fromParty", "fromScoreBoard"},
     PopupBuilder::QuitPopUP,
     "QuitPopUP",
     &P::QuitPopUP},
    {"chat", {}, PopupBuilder::partyInvite, "partyInvite", &P::partyInvite},
    {"popups",
     {"startParty"},
     PopupBuilder::startPartyPopup,
     "startPartyPopup",
     &P::startPartyPopup},
    {"popups", {"toPurchase"}, PopupBuilder::purchasePopup, "purchasePopup", &P::purchasePopup},
    {"popups", {"okPopUp"}, PopupBuilder::okpopup, "okpopup", &P::okpopup},
    {"popups", {"setting"}, PopupBuilder::popup_setting, "popup_setting", &P::popup_setting},
    {"popups", {"rate_us"}, PopupBuilder::rateUs, "rateUs", &P::rateUs},
    {"popups", {"login"}, PopupBuilder::loginPopUp, "loginPopUp", &P::loginPopUp},
    {"popups",
     {"popUpSystem"},
     PopupBuilder::createPopUpSystem,
     "createPopUpSystem",
     &P::createPopUpSystem},
}};

namespace {

const popupuiClass::BuilderRow* rowOf(PopupBuilder builder) {
  for (const auto& row : popupuiClass::kBuilderTable) {
    if (row.builder == builder) return &row;
  }
  return nullptr;
}

}  // namespace

// A row with flags needs just one of them to be true, so fromParty alone is enough for QuitPopUP.
// Unused flag slots are null and are skipped. A "popups" request with none of the listed flags
// ends as None.
PopupBuilder selectBuilder(std::string_view kind, const popUpOptions& options) {
  for (const auto& row : popupuiClass::kBuilderTable) {
    if (kind != row.kind) continue;
    bool anyFlag = false;
    bool holds = false;
    for (const char* f : row.flags) {
      if (!f) continue;
      anyFlag = true;
      if (options.flag(f)) holds = true;
    }
    if (!anyFlag || holds) return row.builder;
  }
  return PopupBuilder::None;
}

const char* builderName(PopupBuilder builder) {
  const auto* row = rowOf(builder);
  return row ? row->name : "";
}

// The dot cycle of one text object: it ends with that object.
struct popupuiClass::DotCycle {
  // Weak, so a running cycle does not keep a removed text alive.
  std::weak_ptr<ed::Text> text;
  // Number of dots the cycle has put at the end of the current text, from 0 to 4.
  int _counter = 0;
};

// The host is fetched once, here. A maker installed later does not reach this factory; setHost
// does.
popupuiClass::popupuiClass(engine::Runtime& runtime) : runtime_(runtime), host_(appPopupHost()) {}

popupuiClass::~popupuiClass() = default;

// Null without a runtime, without a factory, or before the first create() has finished. destroy()
// leaves current_ set, so an answer here does not prove that a dialog is on screen.
popupuiClass* popupuiClass::getInstace() {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* f = rt->findService<popupuiClass>();
  return f && f->current_ ? f : nullptr;
}

void popupuiClass::createPopUp(const std::string& kind, const popUpOptions& options) {
  engine::Runtime::current().service<popupuiClass>().create(kind, options);
}

void popupuiClass::setHost(PopupHost host) {
  engine::Runtime::current().service<popupuiClass>().host_ = std::move(host);
}

PopupHost& popupuiClass::host() {
  return engine::Runtime::current().service<popupuiClass>().host_;
}

std::shared_ptr<ed::Text> popupuiClass::textObject() const {
  return group() ? textobj.lock() : nullptr;
}

// The group must exist before the builder runs, since builders draw into group(). current_ is set
// last, so getInstace() still answers null while the very first dialog is being built.
void popupuiClass::create(const std::string& kind, const popUpOptions& options) {
  if (current_) destroy();
  auto g = newDialogGroup();
  texture_Name_ = kind;
  host_.art->loadAtlas(kind);
  lastBuilder_ = selectBuilder(kind, options);
  // None: an empty group that shows and blocks nothing.
  if (const auto* row = rowOf(lastBuilder_)) (this->*row->build)(options);
  current_ = true;
}

// Forgetting the old text here keeps changeText from writing into a previous dialog; a builder
// that wants its text changeable sets textobj again.
std::shared_ptr<ed::Group> popupuiClass::newDialogGroup() {
  // One dialog at a time, whoever asks.
  if (auto old = popUpGrp.lock()) old->removeSelf();
  auto g = ed::newGroup(ed::getOverlay());
  g->setName("popUpGrp");
  popUpGrp = g;
  textobj.reset();
  return g;
}

// Calling it with no dialog up changes nothing, since the weak reference then yields no group.
void popupuiClass::destroy() {
  if (auto g = popUpGrp.lock()) g->removeSelf();
  popUpGrp.reset();
  textobj.reset();
}

bool popupuiClass::isCurrent(const GroupRef& own) const {
  auto mine = own.lock();
  return mine && mine == popUpGrp.lock();
}

// A callback may have opened another dialog before its own is closed. The own group is then no
// longer the current one, so only that group is removed, and popUpGrp and textobj keep pointing at
// the new dialog.
void popupuiClass::closeOwn(const GroupRef& own) {
  auto mine = own.lock();
  if (!mine) return;
  if (mine == popUpGrp.lock()) {
    destroy();
  } else {
    mine->removeSelf();
  }
}

// The options must carry okPopUp, as those from noticeOptions do; the kind alone does not select
// the message dialog.
void popupuiClass::showMessage(const nlohmann::json& options, DialogFn okFun) {
  popUpOptions o(options);
  o.okFun = std::move(okFun);
  create("popups", o);
}

void popupuiClass::changeText(const std::string& text) {
  auto t = textObject();
  if (!t) return;
  // The new text has no dots yet. With the counter left at 4, the next step would cut three
  // characters off the new text itself.
  if (dots_ && dots_->text.lock() == t) dots_->_counter = 0;
  t->setText(text);
}

void popupuiClass::startDots(const std::shared_ptr<ed::Text>& text) {
  auto cycle = std::make_shared<DotCycle>();
  cycle->text = text;
  dots_ = cycle;
  auto step = std::make_shared<std::function<void()>>();
  // The step refers to itself weakly; a strong reference stored inside its own function would keep
  // it alive forever.
  std::weak_ptr<std::function<void()>> weakStep = step;
  *step = [this, cycle, weakStep] {
    auto t = cycle->text.lock();
    if (!t || !t->exists()) return;
    std::string s = t->text();
    // The text grows from one dot to four. At four, three are cut and the counter goes to 0, then
    // to 1 below, which matches the single dot left. So "Wait...." becomes "Wait." and grows
    // again.
    if (cycle->_counter == 4) {
      cycle->_counter = 0;
      s.resize(s.size() >= 3 ? s.size() - 3 : 0);
    } else {
      s += ".";
    }
    t->setText(s);
    ++cycle->_counter;
    auto next = weakStep.lock();
    if (!next) return;
    // Each step arms a single timer for the next one, so the cycle stops as soon as a step returns
    // early.
    runtime_.timers().performWithDelay(
        500, [next](const engine::TimerEvent&) { (*next)(); }, 1,
        std::weak_ptr<const engine::Lifetime>(t));
  };
  // The pending timer holds the step; the text's removal cancels it and so ends the cycle.
  (*step)();
}

// Draws the message dialog. The headline appears only if the record has one, while a missing body
// is logged and drawn empty. The body label becomes textobj, which is what changeText later
// rewrites.
void popupuiClass::okpopup(const popUpOptions& o) {
  auto g = group();
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  if (auto head = o.text("headLinetext")) {
    label(host_, *g, *head, o.number("FontSize_head").value_or(70), cx(), cy() - kPanelH / 2 + 110,
          kPanelW * 2 / 3, kBlack60);
  }
  auto body = o.text("text");
  if (!body) log("popupuiClass: message dialog without text");
  auto t = label(host_, *g, body.value_or(""), o.number("FontSize_text").value_or(70), cx(),
                 cy() - 40, kPanelW / 1.15, kBlack60);
  textobj = t;
  if (o.flag("isDisconnected")) startDots(t);
  // Copied out of the options because the button outlives this call, and with it the reference o.
  auto okFun = o.okFun;
  auto msgg = o.text("msgg");
  button(host_, *g, "popups", "okayup", "okaydown", cx(), cy() + kPanelH / 2 - 130, "ALL_BUTTON",
         [this, okFun, msgg] {
           // Without okFun the button does nothing. With it, closing the dialog is left to okFun,
           // as nothing here removes the group.
           if (!okFun) return;
           press(host_, "general_okpopup", msgg ? nlohmann::json(*msgg) : nlohmann::json());
           okFun();
         });
}

void popupuiClass::purchasePopup(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  label(host_, *g, o.text("text").value_or(""), 70, cx(), cy() - 130, kPanelW / 1.15, kBlack60);
  art(host_, *g, "popups", "coinslot", cx(), cy() + 40);
  double coins = o.number("coins").value_or(1000);
  // The whole-number cast drops any fraction and keeps the label free of a decimal point: 1500.0
  // would otherwise be written as "1500.0", not "1500".
  label(host_, *g, nlohmann::json(static_cast<long long>(coins)).dump(), 70, cx(), cy() + 40, 0,
        kWhite);
  auto yesFun = o.yesFun;
  auto noFun = o.noFun;
  button(host_, *g, "skiplevel", "noup", "nodown", cx() - 250, cy() + 230, "CLOSE_BTN",
         [this, own, noFun] {
           if (noFun) {
             press(host_, "purchasepopup_nobtn");
             noFun();
           }
           // The close comes 1 ms later from a timer, so the group still exists while noFun runs
           // and the button's handler returns. If noFun opened another dialog, closeOwn leaves
           // that one alone.
           runtime_.timers().performWithDelay(
               1, [this, own](const engine::TimerEvent&) { closeOwn(own); });
         });
  button(host_, *g, "skiplevel", "yesup", "yesdown", cx() + 250, cy() + 230, "", [this, yesFun] {
    // Yes does not close the dialog; yesFun has to. Without yesFun the button has no effect.
    if (!yesFun) return;
    press(host_, "purchasepopup_yesbtn");
    yesFun();
  });
}

// Both buttons run their callback first and close afterwards, even when no callback was given. A
// dialog opened by the callback survives, because closeOwn compares groups.
void popupuiClass::QuitPopUP(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  label(host_, *g, o.text("msg").value_or(popup_text::kQuitGame), 70, cx(), cy() - 90,
        kPanelW / 1.15, kBlack60);
  auto yesFun = o.yesFun;
  auto noFun = o.noFun;
  button(host_, *g, "popups", "yesredup", "yesreddown", cx() - 250, cy() + 200, "",
         [this, own, yesFun] {
           press(host_, "quitgamepopup_yesbtn");
           if (yesFun) yesFun();
           closeOwn(own);
         });
  button(host_, *g, "popups", "nogreenup", "nogreendown", cx() + 250, cy() + 200, "CLOSE_BTN",
         [this, own, noFun] {
           press(host_, "quitgamepopup_nobtn");
           if (noFun) noFun();
           closeOwn(own);
         });
}

// Goes through the runtime's service, not getInstace(), so it works before any dialog was created.
void popupuiClass::friendConfirmFor(const nlohmann::json& player, bool block) {
  engine::Runtime::current().service<popupuiClass>().friendConfirm(player, block);
}

void popupuiClass::blockFriendPopUp(const nlohmann::json& player) {
  friendConfirm(player, true);
}

void popupuiClass::unFriendPopUp(const nlohmann::json& player) {
  friendConfirm(player, false);
}

namespace {

std::optional<std::string> stringField(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Drops every entry with that uid from one list of the friends store.
void dropUid(nlohmann::json& store, const char* list, const std::string& uid) {
  if (!store.is_object() || !store.contains(list) || !store[list].is_array()) return;
  auto& a = store[list];
  for (auto it = a.begin(); it != a.end();) {
    // An entry without a string uid compares unequal to every uid, so it stays in the list.
    // erase() returns the following entry, which is why the iterator advances only in the other
    // branch.
    if (stringField(*it, "uid") == uid) {
      it = a.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void popupuiClass::friendConfirm(const nlohmann::json& player, bool block) {
  // Not a factory request: the current-dialog reference stays as it was.
  auto g = newDialogGroup();
  GroupRef own = g;
  texture_Name_ = "chat";
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  label(host_, *g, "Are you sure you want to", 70, cx(), cy() - 150, 0, kBlack);
  std::string name = popup_text::shortName(stringField(player, "nametoview").value_or(""),
                                           popup_text::kPartnerNameBytes);
  // Short names get wider padding on both sides: "Anna" gives "   block Anna?   ". The size is
  // that of the shortened name, including its "..".
  bool shortOne = name.size() <= 7;
  std::string verb = block ? "block" : "unfriend";
  std::string before = shortOne ? "   " + verb + " " : " " + verb + " ";
  std::string after = shortOne ? "?   " : "? ";
  auto t1 = label(host_, *g, before, 70, 0, cy() - 60, 0, kBlack, ed::TextAlign::Left);
  auto t2 = label(host_, *g, name, 70, 0, cy() - 60, 0, kRed, ed::TextAlign::Left);
  auto t3 = label(host_, *g, after, 70, 0, cy() - 60, 0, kBlack, ed::TextAlign::Left);
  // The three labels are measured first and then laid end to end around the centre, each placed by
  // its own middle. Widths of 200, 150 and 50 total 400, so they land at cx-100, cx+75 and cx+175.
  double total = t1->width() + t2->width() + t3->width();
  double left = cx() - total / 2;
  t1->setX(left + t1->width() / 2);
  t2->setX(left + t1->width() + t2->width() / 2);
  t3->setX(left + t1->width() + t2->width() + t3->width() / 2);

  auto uid = stringField(player, "uid");
  button(host_, *g, "skiplevel", "yesup", "yesdown", cx() - 250, cy() + 200, "ALL_BUTTON",
         [this, own, uid, block] {
           press(host_, block ? "mainmenuscene_blockFriend_yesbtn" : "unFriend_yesbtn");
           // The dialog is shown even for a partner without a uid; the request is what gets
           // refused, and the dialog stays open.
           if (!uid) {
             log("popupuiClass: chat partner without a uid");
             return;
           }
           // _spinnerObj is the function that removes the spinner. A repeated press removes the
           // running spinner before a new one takes its place.
           if (_spinnerObj) _spinnerObj();
           _spinnerObj = host_.spinner->newSpinner({.x = cx(), .y = cy(), .scale = 0.5});
           auto done = [this, own, block](const nlohmann::json& reply) {
             if (_spinnerObj) {
               // The member is emptied before the removal runs. The explicit null is needed
               // because a moved-from std::function has no specified content.
               auto remove = std::move(_spinnerObj);
               _spinnerObj = nullptr;
               remove();
             }
             auto afterChange = [this, own] {
               closeOwn(own);
               host_.screens->removeMainGrp();
               if (host_.screens->friendsScreenUp()) {
                 host_.screens->friendsTransition();
                 host_.screens->friendsList();
               }
             };
             // The store is read when the reply arrives, not at the press, so changes made in
             // between are kept. This also runs if the dialog has gone by then; closeOwn then has
             // nothing to do.
             nlohmann::json store = host_.profile->getfriends();
             if (!store.is_object()) store = nlohmann::json::object();
             if (block) {
               // The reply itself becomes the blocked entry, so it must carry a uid. That uid
               // leaves the friends list and is added to the blocked list only if it is not there
               // yet.
               if (auto blocked = stringField(reply, "uid"); blocked && !isErrorReply(reply)) {
                 dropUid(store, "friends", *blocked);
                 if (!store.contains("blocked") || !store["blocked"].is_array()) {
                   store["blocked"] = nlohmann::json::array();
                 }
                 bool present = false;
                 for (const auto& e : store["blocked"]) {
                   if (stringField(e, "uid") == blocked) present = true;
                 }
                 if (!present) store["blocked"].push_back(reply);
                 host_.profile->setfriends(store);
               }
               // Runs whatever the reply said, so a failed block closes the dialog with the store
               // unchanged.
               afterChange();
             } else {
               // An unfriend reply names the player under f_UID, where a block reply uses uid.
               auto removed = stringField(reply, "f_UID");
               if (!removed || isErrorReply(reply)) return;  // the dialog stays
               dropUid(store, "friends", *removed);
               host_.profile->setfriends(store);
               afterChange();
             }
           };
           host_.server->request(
               block ? "connector.friendsHandler.blockFriend" : "connector.friendsHandler.unFriend",
               nlohmann::json{{"f_UID", *uid}}, done);
         });
  // No sends nothing to the server: it closes this dialog and then calls showTextFeild, which the
  // Yes path does not do.
  button(host_, *g, "skiplevel", "noup", "nodown", cx() + 250, cy() + 200, "CLOSE_BTN",
         [this, own, block] {
           press(host_, block ? "mainmenuscene_blockFriend_nobtn" : "unFriend_nobtn");
           closeOwn(own);
           host_.screens->showTextFeild();
         });
}

}  // namespace client
