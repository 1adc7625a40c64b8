// The progress-conflict dialog of the account popup: the linked account knows less progress than
// the device has; the player keeps the account's own (typed confirmation) or copies the device's
// onto it. Either way the device then plays as the linked account.
#include <algorithm>
#include <cmath>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <vector>

#include "CustomConfig.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/popupuiParts.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace {

using nlohmann::json;
namespace ed = engine::display;
namespace parts = popup_parts;

constexpr double kTextSize = 50;

const Note note{"loginClass"};

std::string text(const json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A level as the player reads it: 3, not 3.0.
std::string levelText(const json& record, const char* key) {
  const json v = record.is_object() && record.contains(key) ? record[key] : json();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
      return std::to_string(static_cast<long long>(d));
    }
    return v.dump();
  }
  if (v.is_string()) return v.get<std::string>();
  return "?";
}

std::string lowered(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The copy's reply is not read beyond an explicit refusal: an `error`, a `code` other than
// 200, or `updated` false. Anything else, an empty record included, is a done copy.
bool copied(const json& reply) {
  if (!reply.is_object()) return true;
  if (reply.contains("error")) return false;
  if (auto c = reply.find("code");
      c != reply.end() && !(c->is_number() ? *c == 200 : *c == json("200")))
    return false;
  auto u = reply.find("updated");
  return u == reply.end() || !u->is_boolean() || u->get<bool>();
}

struct Fragment {
  std::string text;
  bool red = false;
  bool newLine = false;  // starts on a line of its own
};

double widthOf(const std::string& line, const std::string& font) {
  ed::Text probe(line, font, kTextSize, ed::TextAlign::Left, 0);
  return probe.width();
}

// The fragments as one left-aligned sentence, each fragment its own text, the block centred on
// centreX with its top at `top` and shrunk to `maxWidth` when wider.
std::shared_ptr<ed::Group> sentence(ed::Group& parent, const std::string& font,
                                    const std::vector<Fragment>& fragments, double centreX,
                                    double top, double maxWidth) {
  auto block = ed::newGroup(parent);
  double x = 0, y = 0, lineH = 0, right = 0;
  for (const auto& p : fragments) {
    if (p.newLine) {
      x = 0;
      y += lineH;
    }
    ed::TextOptions o;
    o.parent = *block;
    o.text = p.text;
    o.font = font;
    o.fontSize = kTextSize;
    o.align = ed::TextAlign::Left;
    o.color = p.red ? parts::kRed : parts::kBlack;
    auto t = ed::newText(o);
    t->setFillColor(o.color);
    t->setAnchor(0, 0);
    t->setPosition(x, y);
    const auto lines = 1 + std::count(p.text.begin(), p.text.end(), '\n');
    const double h = t->height() > 0 ? t->height() / static_cast<double>(lines) : kTextSize * 1.2;
    lineH = std::max(lineH, h);
    right = std::max(right, x + t->width());
    if (lines > 1) {
      y += lineH * static_cast<double>(lines - 1);
      x = widthOf(p.text.substr(p.text.rfind('\n') + 1), font);
    } else {
      x += t->width();
    }
  }
  const double scale = right > maxWidth && right > 0 ? maxWidth / right : 1;
  block->setScale(scale, scale);
  block->setPosition(centreX - right * scale / 2, top);
  return block;
}

}  // namespace

std::shared_ptr<ed::Text> loginClass::conflictMessage() const {
  auto m = conflictMessage_.lock();
  return m && m->isVisible() ? m : nullptr;
}

void loginClass::replaceSpinner() {
  removeSpinner();
  _spinnerObj = spinnerModule::get().new_(
      json{{"x", parts::cx()}, {"y", parts::cy()}, {"loadingSpinner", false}});
}

// ---- the conflict dialog

void loginClass::loadPreviousLevel(const json& conflict) {
  auto group = _group.lock();
  if (!group) {
    note("the popup is gone; no conflict dialog");
    return;
  }
  if (text(conflict, "uid").empty() || text(conflict, "sK").empty()) {
    // Nothing to switch to: the popup goes rather than leave its dimmer up.
    note("the conflict names no linked account or key; closing the popup");
    removeAll();
    return;
  }
  conflict_ = conflict;
  auto* profile = find<ProfileManager>();
  conflictGuid_ = profile ? profile->getUserID().value_or("") : std::string();
  removeLoadPreviousLevel();

  auto& host = popupuiClass::host();
  auto dialog = ed::newGroup(group);
  dialog->setName("loadPreviousGrp");
  loadPreviousGrp = dialog;
  parts::dimmer(*dialog, 0.6);
  const double x = parts::cx(), y = parts::cy();
  auto base = parts::art(host, *dialog, "login", "popupbase", x, y);
  parts::swallow(*base);
  const double w = base->contentWidth(), h = base->contentHeight();

  const std::string previous = levelText(conflict_, "previousLevel");
  const std::string current = levelText(conflict_, "currentLevel");
  sentence(
      *dialog, extraBold,
      {{"You have progressed upto "},
       {" lvl " + previous + " ", true},
       {" in your "},
       {"previous login. Do you want to replace\n   it with current progress[   ", false, true},
       {" lvl " + current, true},
       {" ] ?"}},
      x, y - h * 0.4, w * 0.94);

  auto warning = parts::label(host, *dialog,
                              " Warning: \"Replace with current progress\" will \n"
                              "                      delete your old progress",
                              kTextSize, x, y + h * 0.06, 0, parts::kRed);
  warning->setName("conflictWarning");
  if (warning->width() > w * 0.94) {
    const double s = w * 0.94 / warning->width();
    warning->setScale(s, s);
  }

  std::weak_ptr<loginClass> weak = weak_from_this();
  parts::button(host, *dialog, "login", "loadoldup", "loadolddown", x - w * 0.25, y + h * 0.32,
                "ALL_BUTTON", [weak] {
                  auto self = weak.lock();
                  if (!self) return;
                  parts::press(popupuiClass::host(), "login_loadOldprogress");
                  const json c = self->conflict_;
                  const json prev = c.contains("previousLevel") ? c["previousLevel"] : json();
                  self->loginPopOne(text(c, "uid"), prev.is_number() ? prev.get<double>() : 0, c);
                });
  parts::button(host, *dialog, "login", "loadnewup", "loadnewdown", x + w * 0.25, y + h * 0.32,
                "ALL_BUTTON", [weak] {
                  if (auto self = weak.lock()) self->pressLoadNew();
                });

  // Where a failed copy or switch is told; under the panel, on the dimmer.
  auto msg = parts::label(host, *dialog, "", 45, x, y + h / 2 + 90, w, parts::kWhite);
  msg->setName("conflictMessage");
  msg->setVisible(false);
  conflictMessage_ = msg;
}

void loginClass::removeLoadPreviousLevel() {
  if (auto g = loadPreviousGrp.lock()) g->removeSelf();
  loadPreviousGrp.reset();
  conflictMessage_.reset();
}

// ---- the typed confirmation of load old

void loginClass::loginPopOne(const std::string& uid, double, const json& conflict) {
  auto group = _group.lock();
  if (!group) {
    note("the popup is gone; no confirmation");
    return;
  }
  if (conflict.is_object()) conflict_ = conflict;
  if (!uid.empty()) conflict_["uid"] = uid;
  removePopOne();

  auto& host = popupuiClass::host();
  auto dialog = ed::newGroup(group);
  dialog->setName("_loginPopOneGrp");
  _loginPopOneGrp = dialog;
  parts::dimmer(*dialog, 0.6);
  const double x = parts::cx(), y = parts::cy();
  auto base = parts::art(host, *dialog, "login", "popupbase", x, y);
  parts::swallow(*base);
  const double w = base->contentWidth(), h = base->contentHeight();

  // The progress to be deleted comes first.
  const std::string current = levelText(conflict_, "currentLevel");
  const std::string previous = levelText(conflict_, "previousLevel");
  sentence(*dialog, extraBold,
           {{"Are you absolutely sure you want to delete \n your progress upto "},
            {"lvl " + current + "  ", true},
            {"  and replace with"},
            {"  old progress [ ", false, true},
            {" lvl " + previous + " ", true},
            {" ] ?"}},
           x, y - h * 0.42, w * 0.94);

  const double fieldY = y - h * 0.06;
  parts::art(host, *dialog, "login", "textbox", x, fieldY);
  ed::TextOptions to;
  to.parent = dialog;
  to.x = x;
  to.y = fieldY;
  to.font = extraBold;
  to.fontSize = kTextSize;
  to.align = ed::TextAlign::Center;
  to.color = parts::kBlack;
  auto view = ed::newText(to);
  view->setName("confirmField");
  confirmField_ = engine::input::TextField::create(view);
  confirmText_.clear();
  std::weak_ptr<loginClass> weak = weak_from_this();
  confirmField_->setListener([weak](const engine::input::TextFieldEvent& e) {
    auto self = weak.lock();
    if (!self) return;
    if (e.phase == "editing" || e.phase == "ended" || e.phase == "submitted") {
      self->confirmText_ = e.text;
    }
  });

  ed::TextOptions io;
  io.parent = dialog;
  io.text = "Please type Confirm and press ok button to \n                       complete action  ";
  io.x = x;
  io.y = y + h * 0.1;
  io.width = 1000;
  io.fontSize = 45;
  io.align = ed::TextAlign::Left;
  io.color = parts::kBlack;
  auto instruction = ed::newText(io);
  instruction->setFillColor(io.color);

  parts::button(host, *dialog, "login", "okayup", "okayup", x - w * 0.25, y + h * 0.36,
                "ALL_BUTTON", [weak] {
                  if (auto self = weak.lock()) self->pressConfirmOk();
                });
  parts::button(host, *dialog, "login", "cancelup", "canceldown", x + w * 0.25, y + h * 0.36,
                "CLOSE_BTN", [weak] {
                  auto self = weak.lock();
                  if (!self) return;
                  parts::press(popupuiClass::host(), "login_cancelBtn");
                  self->removePopOne();
                });
}

void loginClass::removePopOne() {
  if (confirmField_) confirmField_->blur();
  confirmField_.reset();
  if (auto g = _loginPopOneGrp.lock()) g->removeSelf();
  _loginPopOneGrp.reset();
}

void loginClass::pressConfirmOk() {
  // Exactly the word, in any case: blanks around it do not count.
  if (lowered(confirmText_) != "confirm") return;
  if (confirmField_) confirmField_->blur();
  switchToLinked();
  removePopOne();
}

// ---- load new: copy the device's progress, then switch

void loginClass::pressLoadNew() {
  parts::press(popupuiClass::host(), "login_loadNewprogress");
  replaceSpinner();
  if (auto m = conflictMessage_.lock()) m->setVisible(false);
  const std::uint64_t run = ++conflictRun_;
  armConflictTimer(kProgressCopyTimeoutMs, "the progress copy", kCopyFailed);
  auto* db = find<dbDealer>();
  if (!db) {
    note("no data-handler client; the progress cannot be copied");
    ++conflictRun_;
    conflictFailed(kCopyFailed);
    return;
  }
  // Held by the callback: a reply after the popup's teardown still completes the switch.
  auto held = shared_from_this();
  db->updateCurrentProgress(
      json{{"uid", text(conflict_, "uid")}, {"guid", conflictGuid_}}, [held, run](const json& r) {
        auto& self = *held;
        if (self.conflictRun_ != run) {
          note("a late answer to the progress copy; ignored");
          return;
        }
        if (!copied(r)) {
          // The device's progress is not on the linked account: switching now would lose it.
          note("the server did not copy the progress; the conflict dialog stays");
          ++self.conflictRun_;
          self.conflictFailed(kCopyFailed);
          return;
        }
        self.switchToLinked();
        self.removeLoadPreviousLevel();
      });
}

// ---- the switch, both paths

void loginClass::switchToLinked() {
  const std::uint64_t run = ++conflictRun_;
  // The spinner stays until the link answers, so neither path can be started twice meanwhile.
  replaceSpinner();
  armConflictTimer(kAccountSwitchTimeoutMs, "the account switch", kSwitchFailed);
  auto* net = find<PomeloNetworker>();
  if (!net) {
    note("no server link; the account cannot be switched");
    return;
  }
  const std::string uid = text(conflict_, "uid");
  const std::string key = text(conflict_, "sK");
  auto held = shared_from_this();
  net->updateUID(uid, [held, run, uid, key](const json&) {
    auto& self = *held;
    if (self.conflictRun_ != run) {
      note("a late answer to the account switch; ignored");
      return;
    }
    ++self.conflictRun_;
    if (auto* p = find<ProfileManager>()) {
      p->setUserID(uid);
      p->setsecretKey(key);
    }
    self._fetchDetailsandGotoMainMenu();
  });
}

void loginClass::armConflictTimer(double ms, const char* what, const char* message) {
  const std::uint64_t run = conflictRun_;
  std::weak_ptr<loginClass> weak = weak_from_this();
  // Tied to the popup's group: once the popup is torn down there is nothing to bring back.
  engine::Runtime::current().timers().performWithDelay(
      ms,
      [weak, run, what, message](const engine::TimerEvent&) {
        auto self = weak.lock();
        if (!self || self->conflictRun_ != run) return;
        ++self->conflictRun_;  // its answer, should it still come, does nothing
        auto* p = find<ProfileManager>();
        if (p && p->getUserID().value_or("") != self->conflictGuid_) {
          // The account was reset meanwhile (a key mismatch): nothing left to settle.
          note(std::string("no answer to ") + what + " and the account was reset; closing");
          self->removeAll();
          return;
        }
        note(std::string("no answer to ") + what + "; the conflict dialog is back");
        self->conflictFailed(message);
      },
      1, _group.lock());
}

void loginClass::conflictFailed(const char* message) {
  removeSpinner();
  if (!loadPreviousGrp.exists()) loadPreviousLevel(conflict_);
  if (auto m = conflictMessage_.lock()) {
    m->setText(message);
    m->setVisible(true);
  }
}

}  // namespace client
