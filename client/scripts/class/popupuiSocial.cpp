// The party, settings, blocked-players, rate-us and unfinished dialogs of the dialog factory.
#include <algorithm>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <engine/storage/Preferences.hpp>

#include "libs/others/JsonFields.hpp"
#include "scripts/class/popupText.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/popupuiParts.hpp"

namespace client {

namespace ed = engine::display;
using namespace popup_parts;

namespace {

constexpr double kListPanelH = 1661;
constexpr double kTopBarH = 170;
constexpr double kRowH = 197;
constexpr double kRowGap = 16;
constexpr double kRowW = 1043;

// Gives nothing when j is not an object, the key is missing or the value is not a string. Server
// replies and stored entries of unexpected shape can therefore be passed in without a check or a
// throw.
std::optional<std::string> stringOf(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A touch that ends on the object runs fn.
void onTouchEnded(ed::DisplayObject& object, std::function<void()> fn) {
  // The focus taken at "began" ties the rest of the touch to this object even when the finger
  // slides off it. It has to be given back on "ended" and on "cancelled" alike, or later events of
  // that touch id would keep coming here.
  object.setHitTestable(true);
  object.addTouchListener([fn = std::move(fn)](const engine::input::TouchEvent& e) {
    if (e.phase == "began") engine::input::current().setFocus(e.target, e.id);
    if (e.phase == "ended" || e.phase == "cancelled") {
      engine::input::current().setFocus(nullptr, e.id);
      auto t = e.target;
      // A finger lifted outside the object's bounds counts as a change of mind, and a cancelled
      // touch never runs fn.
      if (e.phase == "ended" && t && t->contentBounds().contains(e.x, e.y)) fn();
    }
    return true;
  });
}

}  // namespace

// While the invitation is up the chat panel's text field is hidden. Both answers follow the same
// order: report the press, run the caller's function, close the dialog, then bring the field back.
void popupuiClass::partyInvite(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  if (host_.screens->chatPanelUp()) {
    host_.screens->setTextFieldVisiblility(false);
  }
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  label(host_, *g, " you got a game invite from", 70, cx(), cy() - 140, kPanelW - 80, kBlack60);
  label(host_, *g, o.text("fromUserName").value_or(""), 70, cx(), cy() - 50, 0, kRed);
  // Asks again whether the chat panel is up, because the answer's callback runs first and may have
  // changed the screen.
  auto showField = [this] {
    if (host_.screens->chatPanelUp()) {
      host_.screens->setTextFieldVisiblility(true);
    }
  };
  auto yesFun = o.yesFun;
  auto noFun = o.noFun;
  button(host_, *g, "chat", "acceptbuttonup", "acceptbuttondown", cx() - 250, cy() + 200,
         "ALL_BUTTON", [this, own, yesFun, showField] {
           press(host_, "partyinvite_accept");
           if (yesFun) yesFun();
           closeOwn(own);
           showField();
         });
  button(host_, *g, "chat", "declinebuttonup", "declinebuttondown", cx() + 250, cy() + 200,
         "CLOSE_BTN", [this, own, noFun, showField] {
           press(host_, "partyinvite_decline");
           if (noFun) noFun();
           closeOwn(own);
           showField();
         });
}

void popupuiClass::startPartyPopup(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  label(host_, *g, "Do you want to start a game with the players in your current party?", 65, cx(),
        cy() - 160, kPanelW / 1.2, kBlack60);
  // The tick state is shared on the heap because the touch handlers run long after this function
  // has returned: the box flips it and the yes button reads it at the moment of the press.
  auto ticked = std::make_shared<bool>(false);
  auto tick = std::make_shared<std::weak_ptr<ed::DisplayObject>>();
  double boxX = cx() - kPanelW / 2 + 110;
  double boxY = cy() + 40;
  auto box = art(host_, *g, "popups", "randomcheckbox", boxX, boxY);
  auto allow = label(host_, *g, "Allow random players to fill empty spots", 50, 0, boxY, 820,
                     kBlack60, ed::TextAlign::Left);
  // The label is placed by its centre, and its width is known once it exists, so it is made at x 0
  // and then moved. A text 600 wide gets its centre at boxX + 370, which puts its left edge 70 to
  // the right of the box's centre.
  allow->setX(boxX + 70 + allow->width() / 2);
  std::weak_ptr<ed::Group> weakG = g;
  // The group is captured weakly, since a strong copy in this listener would keep it alive for as
  // long as the listener exists.
  onTouchEnded(*box, [this, ticked, tick, weakG, boxX, boxY] {
    auto grp = weakG.lock();
    if (!grp) return;
    *ticked = !*ticked;
    // Ticking makes a new image over the box and unticking removes it. The shared weak pointer
    // remembers the latest one and does not own it.
    if (*ticked) {
      *tick = art(host_, *grp, "popups", "reporttick", boxX, boxY);
    } else if (auto t = tick->lock()) {
      t->removeSelf();
    }
  });
  auto yesFun = o.yesFun;
  auto noFun = o.noFun;
  button(host_, *g, "popups", "yesredup", "yesreddown", cx() - 250, cy() + 230, "ALL_BUTTON",
         [this, own, yesFun, ticked] {
           press(host_, "party_startparty_yes");
           // Passes on whether random players may fill the empty spots; false unless the box was
           // ticked.
           if (yesFun) yesFun(*ticked);
           closeOwn(own);
         });
  button(host_, *g, "popups", "nogreenup", "nogreendown", cx() + 250, cy() + 230, "CLOSE_BTN",
         [this, own, noFun] {
           press(host_, "party_startparty_no");
           if (noFun) noFun();
           closeOwn(own);
         });
}

void popupuiClass::popup_setting(const popUpOptions&) {
  auto g = group();
  GroupRef own = g;
  host_.sound->playSound("ALL_BUTTON");
  dimmer(*g);
  swallow(*art(host_, *g, "chat", "popupbase2", cx(), cy()));
  // Centre of the top bar, so that its upper edge meets the panel's: half the panel up, then half
  // of the bar's 170, which is 85, down again.
  double barY = cy() - kPanelH / 2 + kTopBarH / 2;
  art(host_, *g, "settings", "settingstopbar", cx(), barY);
  button(host_, *g, "settings", "closeup", "closedown", cx() + 514 - 80, barY, "CLOSE_BTN",
         [this, own] {
           // No event of its own was ever named: it keeps the one it always sent.
           press(host_, "mainmenuscene_outoflifes_closebtn");
           closeOwn(own);
         });
  label(host_, *g, "Audio", 70, cx() - 330, cy(), 0, kBlack, ed::TextAlign::Left);
  bool on = host_.profile->getAudio();
  // Both switch images exist from the start at the same spot, and exactly one is visible. Their
  // visibility is the switch's state on screen.
  auto swOn = art(host_, *g, "settings", "switch_on", cx() + 300, cy());
  auto swOff = art(host_, *g, "settings", "switch_off", cx() + 300, cy());
  swOn->setVisible(on);
  swOff->setVisible(!on);
  std::weak_ptr<ed::DisplayObject> wOn = swOn, wOff = swOff;
  // toOn is the new state, not the current one. The images, the stored setting and the sound
  // change together; if either image is gone, none of them changes.
  auto flip = [this, wOn, wOff](bool toOn) {
    auto a = wOn.lock();
    auto b = wOff.lock();
    if (!a || !b) return;
    a->setVisible(toOn);
    b->setVisible(!toOn);
    host_.profile->setAudio(toOn);
    if (toOn) {
      host_.sound->unMuteAll();
    } else {
      host_.sound->muteAll();
    }
  };
  // Only the visible image takes the touch.
  swOn->setHitTestable(false);
  swOff->setHitTestable(false);
  swOn->addTouchListener([flip, wOn](const engine::input::TouchEvent& e) {
    auto self = wOn.lock();
    if (!self || !self->isVisible()) return false;
    if (e.phase == "ended") flip(false);
    return true;
  });
  swOff->addTouchListener([flip, wOff](const engine::input::TouchEvent& e) {
    auto self = wOff.lock();
    if (!self || !self->isVisible()) return false;
    if (e.phase == "ended") flip(true);
    // The touch has to be reported as handled. flip has just made the other image visible at the
    // same spot, and if this "ended" travelled on to it, it would flip the setting straight back.
    return true;
  });
  std::weak_ptr<ed::Group> weakG = g;
  button(host_, *g, "settings", "blockedplayersbuttonup", "blockedplayersbuttondown", cx(),
         cy() + kPanelH / 2 - 110, "ALL_BUTTON", [this, weakG] {
           // The list is built inside the settings group, so it lies over the settings and goes
           // away with them.
           if (auto grp = weakG.lock()) blockedPlayersPopup(grp);
         });
}

// Draws the list from the profile's current data. It is called from the settings and again after
// each unblock reply, so it must be able to replace a list that is already showing.
void popupuiClass::blockedPlayersPopup(const std::shared_ptr<ed::Group>& parent) {
  if (!parent || !parent->exists()) return;
  // The old list goes first, which keeps a redraw from stacking a second list on top of it.
  if (auto old = blockedPlayerGrp.lock()) old->removeSelf();
  auto g = ed::newGroup(*parent);
  g->setName("blockedPlayerGrp");
  blockedPlayerGrp = g;
  dimmer(*g);
  swallow(*art(host_, *g, "settings", "blockedplayersbgpanel", cx(), cy()));
  double top = cy() - kListPanelH / 2;
  double barY = top + kTopBarH / 2 + 10;
  art(host_, *g, "settings", "blockedplayerstopbar", cx(), barY);
  std::weak_ptr<ed::Group> weakList = g;
  button(host_, *g, "settings", "closeup", "closedown", cx() + 514 - 80, barY, "CLOSE_BTN",
         [weakList] {
           if (auto l = weakList.lock()) l->removeSelf();
         });

  // The scroll view: vertical only, no background, the rest of the panel.
  double viewH = kListPanelH - kTopBarH - 60;
  // What the bar and the margins leave of the panel: 1661 - 170 - 60 = 1431.
  auto view = ed::newContainer(*g, kRowW, viewH);
  view->setPosition(cx(), barY + kTopBarH / 2 + viewH / 2 + 10);
  view->setName("blockedScroll");
  auto content = ed::newGroup(*view);
  nlohmann::json store = host_.profile->getfriends();
  // A store without a proper "blocked" array counts as an empty list, and the panel then opens
  // with no rows.
  nlohmann::json blocked =
      store.is_object() && store.contains("blocked") && store["blocked"].is_array()
          ? store["blocked"]
          : nlohmann::json::array();
  // Rows are placed from the middle of the view, so the first centre is -715.5 + 98.5 = -617. Each
  // further row lies 197 + 16 = 213 lower.
  double y = -viewH / 2 + kRowH / 2;
  int n = 0;
  std::weak_ptr<ed::Group> weakParent = parent;
  for (const auto& entry : blocked) {
    ++n;
    auto row = ed::newGroup(*content);
    row->setPosition(0, y);
    art(host_, *row, "settings", "blockedplayerlistframe", 0, 0);
    std::string text = std::to_string(n) + ".  " + stringOf(entry, "nametoview").value_or("");
    auto t = label(host_, *row, text, 70, 0, 0, kRowW * 0.9, kBlack, ed::TextAlign::Left);
    // Lines up the left edges whatever the name's length: the text starts 40 inside the row, at
    // -521.5 + 40 = -481.5.
    t->setX(-kRowW / 2 + 40 + t->width() / 2);
    auto uid = stringOf(entry, "uid");
    double bx = kRowW / 2 - 150;
    std::weak_ptr<ed::Group> weakRow = row;
    button(host_, *row, "settings", "unblock_buttonup", "unblock_buttondown", bx, 0, "ALL_BUTTON",
           [this, uid, weakParent, weakRow, bx] {
             // An entry without a uid is still listed, but there is nothing to send for it, so its
             // button just logs.
             if (!uid) {
               log("popupuiClass: blocked entry without a uid");
               return;
             }
             // One spinner at a time: a press made while another request is waiting takes down the
             // earlier spinner first.
             if (_spinnerObj) _spinnerObj();
             double sx = cx(), sy = cy();
             // The row may have been scrolled, so the button's place is converted to screen
             // coordinates. The screen centre serves when the row is gone.
             if (auto r = weakRow.lock()) {
               auto p = r->localToContent(bx, 0);
               sx = p.x;
               sy = p.y;
             }
             _spinnerObj = host_.spinner->newSpinner({.x = sx, .y = sy, .scale = 0.5});
             host_.server->request(
                 "connector.friendsHandler.removeBlockFriend", nlohmann::json{{"f_UID", *uid}},
                 [this, weakParent](const nlohmann::json& reply) {
                   // The remover is moved out and the member set to null before the call, so the
                   // member is already empty while the remover runs.
                   if (_spinnerObj) {
                     auto remove = std::move(_spinnerObj);
                     _spinnerObj = nullptr;
                     remove();
                   }
                   // The entry is dropped only when the reply names a uid and is no error, and it
                   // is the uid in the reply that decides which one goes.
                   auto removed = stringOf(reply, "f_UID");
                   if (removed && !isErrorReply(reply)) {
                     // The friends are read afresh, not taken from the drawn copy, so changes made
                     // while the request was under way are not overwritten. Entries without a uid
                     // never match and stay.
                     nlohmann::json s = host_.profile->getfriends();
                     if (s.is_object() && s.contains("blocked") && s["blocked"].is_array()) {
                       auto& b = s["blocked"];
                       b.erase(std::remove_if(b.begin(), b.end(),
                                              [&](const nlohmann::json& e) {
                                                return stringOf(e, "uid") == removed;
                                              }),
                               b.end());
                       host_.profile->setfriends(s);
                     }
                   }
                   // Redraws after a failed reply too. The new list starts at the top again with
                   // fresh row numbers, and nothing is drawn if the parent has gone.
                   if (auto p = weakParent.lock()) blockedPlayersPopup(p);
                 });
           });
    y += kRowH + kRowGap;
  }
  // Drag to scroll when the rows do not fit.
  double contentH = n * (kRowH + kRowGap);
  // The lowest y the content may take. Five rows need 1065 and fit, which gives 0 and no
  // scrolling; ten need 2130, which gives 1431 - 2130 = -699.
  double minY = std::min(0.0, viewH - contentH);
  // Holds the finger's y and the content's y at the start of the drag.
  auto drag = std::make_shared<std::pair<double, double>>(0, 0);
  std::weak_ptr<ed::Group> weakContent = content;
  view->setHitTestable(true);
  view->addTouchListener([drag, weakContent, minY](const engine::input::TouchEvent& e) {
    auto c = weakContent.lock();
    if (!c) return true;
    if (e.phase == "began") {
      *drag = {e.y, c->y()};
      engine::input::current().setFocus(e.target, e.id);
    } else if (e.phase == "moved") {
      // Moves by the distance from the start, not from the last event, so clamped steps do not add
      // up to a drift. From finger 900 and content 0, a move to 700 gives -200.
      c->setY(std::clamp(drag->second + (e.y - drag->first), minY, 0.0));
    } else {
      engine::input::current().setFocus(nullptr, e.id);
    }
    return true;
  });
}

// Rate and Never store the same flag, and Later leaves it alone, so the two outcomes differ in the
// profile. The Never button exists on iOS alone.
void popupuiClass::rateUs(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  bool ios = host_.platform->isIOS();
  dimmer(*g);
  swallow(*art(host_, *g, "popups", "BG", cx(), cy()));
  textobj =
      label(host_, *g, "HOPE YOU ARE HAVING FUN !", 70, cx(), cy() - 360, kPanelW - 100, kBlack);
  label(host_, *g, ios ? "Show your support by rating us" : "Support us by rating", 70, cx(),
        cy() - 260, 0, kBlack60);
  art(host_, *g, "popups", "stars", cx(), cy() - 100);
  auto callBack = o.callBack;
  button(host_, *g, "popups", "Rate_up", "Rate_down", cx(), cy() + 130, "ALL_BUTTON",
         [this, own, callBack] {
           host_.profile->setShowRateUs(true);
           host_.platform->openStorePage();
           // The dialog is closed before callBack runs, here and in the other two buttons.
           closeOwn(own);
           if (callBack) callBack();
           press(host_, "rateUs_rateBtn");
         });
  button(host_, *g, "popups", "later_up", "later_down", cx() + 250, cy() + 400, "ALL_BUTTON",
         [this, own, callBack] {
           press(host_, "rateUs_laterBtn");
           closeOwn(own);
           if (callBack) callBack();
         });
  if (ios) {
    button(host_, *g, "popups", "Never_up", "Never_down", cx() - 250, cy() + 400, "ALL_BUTTON",
           [this, own, callBack] {
             host_.profile->setShowRateUs(true);
             closeOwn(own);
             if (callBack) callBack();
             press(host_, "rateUs_neverBtn");
           });
  }
}

void popupuiClass::loginPopUp(const popUpOptions&) {
  auto g = group();
  host_.sound->playSound("ALL_BUTTON");
  dimmer(*g);
  auto panel = art(host_, *g, "login", "LOGIN", cx(), cy());
  swallow(*panel);
  // The close button is placed from the panel's real bounds, 80 in from its top right corner, so
  // it follows the size of the picture.
  auto b = panel->contentBounds();
  button(host_, *g, "settings", "closeup", "closedown", b.xMax - 80, b.yMin + 80, "CLOSE_BTN",
         [] {});
}

void popupuiClass::createPopUpSystem(const popUpOptions&) {
  auto g = group();
  GroupRef own = g;
  dimmer(*g);
  const std::string file = "register/check-popUp6.png";
  // The sizes stay 0 when the file cannot be read or lacks a field, and that is what sends the
  // code below to the log instead of the image.
  double w = 0, h = 0;
  try {
    const nlohmann::json info = host_.art->getPngInfo(file);
    // The picture is shown at twice its pixel size: a 400 by 600 file is drawn 800 by 1200.
    w = fields::number(info, "width").value_or(0) * 2;
    h = fields::number(info, "height").value_or(0) * 2;
  } catch (const std::exception& e) {
    log(std::string("popupuiClass: ") + e.what());
  }
  if (w > 0 && h > 0) {
    auto path = engine::storage::documentsDir(engine::Runtime::current()) / file;
    if (auto img = ed::newImageRect(*g, path.string(), w, h)) {
      img->setPosition(cx(), cy());
      swallow(*img);
    }
  } else {
    log("popupuiClass: no promotional image to show");
  }
  // Added outside the image branch, so the dialog can be left even when no picture could be shown.
  button(host_, *g, "settings", "closeup", "closedown", cx() + 430, cy() - 700, "CLOSE_BTN",
         [this, own] { closeOwn(own); });
}

}  // namespace client
