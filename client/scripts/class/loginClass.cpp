/*
 * Runs the account popup from creation to teardown, including the step where a player picks a user
 * name. create() stores the new popup in the runtime's slot before build() draws it, and
 * chooseUserName() needs the group that build() made. Edits pass through onField() to the name
 * rules; pressOk() judges the text again, asks the server, and an accepted name leads through the
 * details fetch to the main menu. Button, field and timer callbacks hold the popup weakly, while
 * the user-name and details replies hold it strongly, so they can finish after removeAll().
 */
#include "scripts/class/loginClass.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <exception>

#include "CustomConfig.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/popupuiParts.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {
namespace {

using nlohmann::json;
namespace ed = engine::display;
namespace parts = popup_parts;

// The module holds the live popup: its hosts do not keep it. It belongs to the run, so a popup
// never outlives the runtime whose display and timers it uses.
struct LivePopup {
  explicit LivePopup(engine::Runtime&) {}
  std::shared_ptr<loginClass> popup;
};

// Returns a reference, so callers fill or clear the slot through it. With no current runtime it
// hands out a static slot that is emptied on every call: a read then gives null, and a popup
// stored there is dropped by the next call.
std::shared_ptr<loginClass>& livePopup() {
  if (auto* rt = engine::Runtime::currentOrNull()) return rt->service<LivePopup>().popup;
  static std::shared_ptr<loginClass> none;
  none.reset();
  return none;
}

const RegisterModule kModule(loginClassModule::kPath,
                             [] { return std::make_shared<loginClassModule>(); });

const Note note{"loginClass"};

// Tints a second copy of the OK art, which covers the button while the name is not acceptable.
constexpr ed::Color kGreyCover{0.55, 0.55, 0.55, 1};

}  // namespace

namespace username_rules {

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so each character
// counts once, at its first byte. "né" is the three bytes 6E C3 A9 and gives 2. Malformed text is
// not detected.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Empty text passes, which is why judge() answers it with Length and not Characters. Every byte of
// a multi-byte character is 0x80 or above and fails, so accented letters are refused.
bool allAllowed(const std::string& text) {
  for (unsigned char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Stops at the first byte of the character after the last one wanted. cut("abécd", 3) walks the
// bytes a, b, C3, A9, c, d, finds three characters seen at index 4 and returns "abé". Text of
// `count` characters or fewer comes back whole.
std::string cut(const std::string& utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      if (seen == count) return utf8.substr(0, i);
      ++seen;
    }
  }
  return utf8;
}

// A forbidden character outranks a wrong length: "ab" gives Length, but "a!" gives Characters, and
// so does a long name with a blank in it. A name over kMax made only of allowed characters is
// unacceptable with Message::None; onField() cuts to kMax before it judges.
UserNameVerdict judge(const std::string& name) {
  using M = UserNameVerdict::Message;
  const std::size_t n = characters(name);
  const bool allowed = allAllowed(name);
  UserNameVerdict v;
  v.acceptable = allowed && n >= kMin && n <= kMax;
  if (n < kMin) {
    v.message = allowed ? M::Length : M::Characters;
  } else if (!allowed) {
    v.message = M::Characters;
  }
  return v;
}

}  // namespace username_rules

// ---- the module

loginClassModule::loginClassModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return getInstance(); }) {}

std::shared_ptr<loginClass> loginClassModule::getInstance() {
  return livePopup();
}

std::shared_ptr<LoginClassScreen> loginClassModule::create(const LoginCreateOptions& options) {
  // Only one account popup at a time: an earlier one would keep its groups and listeners.
  if (auto earlier = getInstance()) earlier->removeAll();
  auto popup = std::make_shared<loginClass>(options);
  livePopup() = popup;
  // Has to follow make_shared: build() hands weak_from_this() to its buttons, and inside the
  // constructor that pointer would still be empty.
  popup->build();
  return popup;
}

// ---- the popup

loginClass::loginClass(const LoginCreateOptions& options)
    : callingFrom(options.callingFrom), options_(options) {}

// Picks one of three layouts by callingFrom: a full-screen background for "loadingScn", a framed
// panel for "backGroundClass", and otherwise the base panel. Only the last one's close button runs
// the host's cb. The shared group is made first because every layout, and later the user-name
// step, hangs under it.
void loginClass::build() {
  const auto& options = options_;
  cb_ = options.cb;
  msgToDisplay = options.msg;
  auto& host = popupuiClass::host();
  auto group = ed::newGroup(options.group ? ed::Parent(options.group) : ed::Parent(nullptr));
  group->setName("loginPopup");
  _group = group;
  extraBold = host.art->fontFile();
  host.art->loadAtlas("login");
  host.art->loadAtlas("mainmenu");
  if (callingFrom == "loadingScn") {
    auto bg = parts::art(host, *group, "mainmenu", "BG", parts::cx(), parts::cy());
    bg->setSize(parts::screenW(), parts::screenH());
    bg->setHitTestable(true);
    parts::swallow(*bg);
    return;
  }
  if (callingFrom == "backGroundClass") {
    parts::dimmer(*group, 0.6);
    auto holder = ed::newGroup(group);
    holder->setName("_loginGroupForPopup");
    _loginGroupForPopup = holder;
    auto frame = parts::art(host, *holder, "login", "LOGIN", parts::cx(), parts::cy());
    parts::swallow(*frame);
    popupFrame_ = frame;
    parts::button(host, *holder, "scoreboard", "scorecloseup", "scoreclosedown",
                  parts::cx() + frame->contentWidth() / 2 - 40,
                  parts::cy() - frame->contentHeight() / 2 + 40, "", [weak = weak_from_this()] {
                    if (auto self = weak.lock()) self->removeAll();
                  });
    return;
  }
  parts::dimmer(*group, 0.6);
  auto panel = ed::newGroup(group);
  _loginGroupForEndGame = panel;
  auto base = parts::art(host, *panel, "login", "popupbase", parts::cx(), parts::cy());
  parts::swallow(*base);
  popUpBase = base;
  const double right = parts::cx() + base->contentWidth() / 2;
  const double top = parts::cy() - base->contentHeight() / 2;
  parts::button(host, *panel, "scoreboard", "scorecloseup", "scoreclosedown", right - 40, top + 40,
                "CLOSE_BTN", [weak = weak_from_this()] {
                  auto self = weak.lock();
                  if (!self) return;
                  popup_parts::press(popupuiClass::host(), "login_closeBtn");
                  // Copied out and called after removeAll(), so the host's callback finds this
                  // popup already torn down.
                  auto cb = self->cb_;
                  self->removeAll();
                  if (cb) cb();
                });
}

// Timers hold only weak references to the popup and find nothing to do once it is gone.
loginClass::~loginClass() = default;

void loginClass::removeSpinner() {
  if (_spinnerObj) _spinnerObj->removeSelf();
  _spinnerObj.reset();
}

void loginClass::removeLogin() {
  if (auto g = _loginGroupForEndGame.lock()) g->removeSelf();
  _loginGroupForEndGame.reset();
  popUpBase.reset();
}

// Leaves attempt_ and replyTimer_ alone, so a user-name check under way can still be answered or
// time out after the teardown.
void loginClass::removeAll() {
  // The live slot may be the last owner; without this pointer, clearing the slot below could
  // destroy the popup before removeLogin() runs.
  auto keep = shared_from_this();
  // A flow that still waits goes on without the popup (its reply still runs its steps), but it no
  // longer holds the outside-activity flag, its timers or the screen's listeners.
  if (linkWaiting_ && linkVariant_ != LinkVariant::Popup) {
    if (auto* p = find<ProfileManager>()) p->setFaceNGmailIsLive(false);
  }
  linkWaiting_ = false;
  stopLinkTimers();
  restoreListeners();
  if (field_) field_->blur();
  if (auto g = _group.lock()) g->removeSelf();
  removeSpinner();
  // A late reply can bring an old popup here when create() has already stored a newer one; the
  // comparison keeps the newer one in its slot.
  if (livePopup().get() == this) livePopup().reset();
  removeLogin();
}

void loginClass::_gotoMainMenuScene() {
  removeSpinner();
  if (auto endGame = find<EndGameScreen>()) endGame->destroy();
  // Read before removeAll(), which may release the popup's last owner.
  auto destroy = options_.destroyGroup;
  removeAll();
  engine::scene::GotoOptions o;
  o.params = json{{"from", "login_page"}};
  if (destroy) handOverToScene("MAINMENU_SCENE", "group", destroy);
  gotoScene("MAINMENU_SCENE", o);
}

// The content of the details reply is not read here; its arrival alone triggers the scene change.
// Both an accepted user name and a finished account switch come through this method.
void loginClass::_fetchDetailsandGotoMainMenu() {
  removeSpinner();
  _spinnerObj = spinnerModule::get().new_(
      json{{"x", parts::cx()}, {"y", parts::cy()}, {"loadingSpinner", false}});
  auto* db = find<dbDealer>();
  if (!db) {
    note("no data-handler client; cannot fetch the details");
    return;
  }
  // Held by the callback: the popup may already be torn down when the details come.
  auto self = shared_from_this();
  db->fetchDetails([self](const json&) { self->_gotoMainMenuScene(); });
}

// ---- the user-name step

void loginClass::chooseUserName(const json& params) {
  chooseUserName(params, nullptr);
}

void loginClass::chooseUserName(const json& params, std::function<void()> done) {
  auto group = _group.lock();
  if (!group) {
    note("the popup is gone; no user-name step");
    return;
  }
  // A missing or non-string uid becomes an empty string, and pressOk() sends it like that.
  uid_ = params.is_object() && params.contains("uid") && params["uid"].is_string()
             ? params["uid"].get<std::string>()
             : std::string();
  onChosen_ = std::move(done);
  spinnerModule::get().removeAllInstance();
  _spinnerObj.reset();
  auto& host = popupuiClass::host();
  auto step = ed::newGroup(group);
  step->setName("_userNameBtnGroup");
  _userNameBtnGroup = step;
  parts::dimmer(*step, 0.6);
  auto panel = ed::newGroup(step);
  panel_ = panel;
  const double x = parts::cx(), y = parts::cy();
  auto base = parts::art(host, *panel, "login", "popupbase", x, y);
  parts::swallow(*base);
  const double h = base->contentHeight();
  parts::art(host, *panel, "login", "chooseusernametxt", x, y - h * 0.3);
  parts::art(host, *panel, "login", "textbox", x, y - h * 0.08);
  ed::TextOptions to;
  to.parent = panel;
  to.x = x;
  to.y = y - h * 0.08;
  to.fontSize = 40;
  to.align = ed::TextAlign::Center;
  to.color = parts::kBlack;
  auto view = ed::newText(to);
  view->setName("userNameField");
  field_ = engine::input::TextField::create(view);
  // The popup owns field_, so a strong pointer in the field's listener would let the two keep each
  // other alive.
  std::weak_ptr<loginClass> weak = weak_from_this();
  field_->setListener([weak](const engine::input::TextFieldEvent& e) {
    if (auto self = weak.lock()) self->onField(e);
  });
  auto msg =
      parts::label(host, *panel, "", 50, x, y + h * 0.08, base->contentWidth() * 0.9, parts::kRed);
  msg->setVisible(false);
  message_ = msg;
  auto ok = parts::button(host, *panel, "login", "okayup", "okaydown", x, y + h * 0.28,
                          "ALL_BUTTON", [weak] {
                            if (auto self = weak.lock()) self->pressOk();
                          });
  okBtn_ = std::static_pointer_cast<ed::DisplayObject>(ok);
  // Sits exactly over the OK button and starts out visible. show() hides it once a name is
  // acceptable, and pressOk() reads its visibility as the lock on the button.
  auto cover = parts::art(host, *panel, "login", "okayup", x, y + h * 0.28);
  cover->setFillColor(kGreyCover);
  parts::swallow(*cover);
  cover_ = cover;
  // Clears what an earlier run of this step left behind, to match the empty field and the visible
  // cover.
  name_.clear();
  acceptable_ = false;
}

// Sets an absolute offset, so repeated calls during typing do not add up. With screenH 1050 and cy
// 525, up gives 1050 / 3.5 - 525 = -225, and the panel's centre moves from 525 to 300.
void loginClass::movePanel(bool up) {
  auto panel = panel_.lock();
  if (!panel) return;
  panel->setY(up ? parts::screenH() / 3.5 - parts::cy() : 0);
}

// The cover follows acceptable and the line follows message, separately. pressOk() writes kTaken
// into the same line, so the next judged edit hides or replaces it.
void loginClass::show(const UserNameVerdict& v) {
  auto msg = message_.lock();
  auto cover = cover_.lock();
  using M = UserNameVerdict::Message;
  if (cover) cover->setVisible(!v.acceptable);
  if (!msg) return;
  msg->setVisible(v.message != M::None);
  if (v.message == M::Length) msg->setText(kLength);
  if (v.message == M::Characters) msg->setText(kCharacters);
}

// Updates acceptable_ and the display from one verdict, so the flag and the cover agree.
void loginClass::judgeAndShow(const std::string& text) {
  const auto v = username_rules::judge(text);
  acceptable_ = v.acceptable;
  show(v);
}

// Only "editing" judges the text. "ended" and "submitted" lower the panel and keep the text
// without sending anything; pressOk() reads the field afresh.
void loginClass::onField(const engine::input::TextFieldEvent& e) {
  if (e.phase == "began") {
    movePanel(true);
  } else if (e.phase == "editing") {
    movePanel(true);
    name_ = e.text;
    if (username_rules::characters(name_) > username_rules::kMax) {
      // Cut at a character boundary and judge what is left.
      name_ = username_rules::cut(name_, username_rules::kMax);
      field_->setText(name_);
    }
    judgeAndShow(name_);
  } else if (e.phase == "ended" || e.phase == "submitted") {
    movePanel(false);
    if (field_) field_->blur();
    name_ = e.text;
  }
}

void loginClass::pressOk() {
  auto cover = cover_.lock();
  if (cover && cover->isVisible()) return;
  auto& host = popupuiClass::host();
  parts::press(host, "login_okBtn");
  // Judged again: the field may have changed since the last edit was judged.
  if (field_) name_ = field_->text();
  judgeAndShow(name_);
  if (!acceptable_) return;
  if (auto msg = message_.lock()) msg->setVisible(false);
  removeSpinner();
  auto ok = okBtn_.lock();
  _spinnerObj = spinnerModule::get().new_(
      json{{"x", ok ? ok->x() : parts::cx()}, {"y", ok ? ok->y() : parts::cy()}});
  // Numbers this check so that only its own answer counts. If run 1 times out, attempt_ becomes 2
  // and a late answer carrying 1 is dropped; the next press is run 3.
  const std::uint64_t run = ++attempt_;
  std::weak_ptr<loginClass> weak = weak_from_this();
  auto& timers = engine::Runtime::current().timers();
  // A new press takes over from a check still waiting, so the old timer must not linger beside the
  // new one.
  if (replyTimer_) timers.cancel(*replyTimer_);
  replyTimer_ = timers.performWithDelay(kUsernameReplyTimeoutMs, [weak, run](const auto&) {
    auto self = weak.lock();
    if (!self || self->attempt_ != run) return;
    note("no answer to the user-name check; OK is usable again");
    ++self->attempt_;  // a late answer to this check does nothing
    self->removeSpinner();
  });
  // A copy, because the field can change while the server decides; the name stored later is the
  // one that was checked.
  const std::string name = name_;
  json body{{"username", name}, {"uid", uid_}, {"platform", engine::isIOS() ? "ios" : "android"}};
  // A reply after the popup's teardown still stores the name and goes on.
  auto held = shared_from_this();
  host.server->request(
      "connector.gameHandler.usernameAuth", body, [held, run, name](const json& reply) {
        auto& self = held;
        if (self->attempt_ != run) return;
        if (self->replyTimer_) engine::Runtime::current().timers().cancel(*self->replyTimer_);
        self->replyTimer_.reset();
        self->removeSpinner();
        // The type is tested first because get<bool>() throws on anything but a boolean. Without a
        // verdict the spinner is already gone and OK can be pressed again.
        if (!reply.is_object() || !reply.contains("valid") || !reply["valid"].is_boolean()) {
          note("user-name check answered without a verdict");
          return;
        }
        if (!reply["valid"].get<bool>()) {
          if (auto msg = self->message_.lock()) {
            msg->setText(kTaken);
            msg->setVisible(true);
          }
          return;
        }
        if (self->field_) self->field_->blur();
        if (auto* p = find<ProfileManager>()) p->setUserName(name);
        auto done = self->onChosen_;
        self->_fetchDetailsandGotoMainMenu();
        // Runs as soon as the details have been asked for, without waiting for them to arrive.
        if (done) done();
      });
}

}  // namespace client
