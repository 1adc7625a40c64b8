/*
 * Builds the party screen, fills its member slots and runs its life from creation to teardown.
 * create() registers the one live instance and builds it hidden; positionOfGroup(), show() and
 * transitionFromBottomtoTop() then bring it in, and the chat field is made only when that slide
 * ends. destroy() slides the screen out and finishes in clearAll(), while dropWithMenu() goes
 * there directly. Display objects are held by references that can go dead when the menu removes
 * its group, so methods lock them before use, and callbacks hold the screen weakly. The chat field
 * is hidden while a popup or dialog is open and shown again afterwards.
 */
#include "scripts/class/partyUiClass.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/transition/Transition.hpp>

#include "Globals.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/LifeRecord.hpp"
#include "libs/others/Note.hpp"
#include "scripts/class/addFriendToPartypopup.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/class/socialParts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;
using namespace social_parts;

namespace {

const RegisterModule kModule(partyUiClassModule::kPath,
                             [] { return std::make_shared<partyUiClassModule>(); });

// Holds the owning reference to the live screen. It is returned by reference so that create(),
// getInstace() and clearAll() can replace or reset it, and it outlasts a single run, which is why
// getInstace() checks the group.
std::shared_ptr<partyUiClass>& liveOne() {
  static std::shared_ptr<partyUiClass> one;
  return one;
}

const Note note{"partyUiClass"};

engine::Timers& timers() {
  return engine::Runtime::current().timers();
}

constexpr ed::Color kLightBlue{0.35, 0.75, 0.95, 1};
constexpr double kHeaderH = 399;

}  // namespace

std::shared_ptr<partyUiClass> partyUiClass::getInstace() {
  auto& one = liveOne();
  // A screen whose group went away without a teardown is gone too, also one caught sliding
  // out when the menu's group (or the whole run) went.
  if (one && !one->_group.exists()) one.reset();
  return one;
}

// The instance is registered before build() runs, and it is already owned by a shared_ptr, so the
// weak references that build() hands to its buttons are valid. toMainmenu is set even when null is
// returned.
std::shared_ptr<partyUiClass> partyUiClass::create(const PanelGroup& group) {
  toMainmenu = true;
  if (getInstace()) return nullptr;
  if (!group || !group->exists()) {
    note("no group to build in");
    return nullptr;
  }
  std::shared_ptr<partyUiClass> screen(new partyUiClass());
  liveOne() = screen;
  screen->build(group);
  return screen;
}

partyUiClass::~partyUiClass() = default;

// Gives timers the screen's group as their owner; it is empty once the group is gone.
std::weak_ptr<const engine::Lifetime> partyUiClass::owner() const {
  return _group.lock();
}

std::string partyUiClass::ownUid() const {
  const auto& h = socialHost();
  return h.profile->getUserID().value_or("");
}

// Only an id that begins with 'P' counts as logged in: "P12" does, "G12" and an empty id don't.
// The chat, the title and adding friends depend on it.
bool partyUiClass::loggedIn() const {
  const std::string uid = ownUid();
  return !uid.empty() && uid[0] == 'P';
}

// Builds from back to front, as later children are drawn over earlier ones. The group stays hidden
// until show().
void partyUiClass::build(const PanelGroup& parent) {
  const auto& h = socialHost();
  auto g = ed::newGroup(*parent);
  g->setName("partyScreen");
  g->setVisible(false);
  _group = g;
  auto inner = ed::newGroup(*g);
  inner->setName("party_group");
  party_group = inner;
  // Set before the header and the message box, since both place their parts relative to it.
  top_ = h.screens->adspaceBottom();

  auto bg = art(h, *inner, "friends", "menubg", screenW() / 2, screenH() / 2, screenW(), screenH());
  // The background covers the whole screen and takes the touches, so they don't reach what lies
  // behind the panel.
  swallow(*bg);
  buildHeader(*inner);
  buildMessageBox(*inner);

  // The chat: 1 / 1.7 of the screen tall, centred at 1 / 1.5 of it.
  conversation_ = std::make_unique<chat_bubbles::ChatConversation>(
      h.art, h.sound, chat_bubbles::ChatVariant::partyChat(), *inner, screenW() / 2,
      screenH() / 1.5, screenW(), screenH() / 1.7, 40, 10);

  // The invite button with its prompt, in the lower part of the screen.
  const double inviteY = screenH() * 0.82;
  fbInviteBtn = button(h, *inner, "party", "invitefriendsup", "invitefriendsdown", screenW() / 2,
                       inviteY, "", [] { socialHost().screens->inviteFriends(); });
  inviteText_ = label(h, *inner, kInvitePrompt, 60, screenW() / 2, inviteY - 130, kGrey);

  // A guest gets the login panel in place of the message box and the invite. The hidden objects
  // still exist, so code that locks them works as usual.
  if (!loggedIn()) {
    if (auto b = messageBox_.lock()) b->setVisible(false);
    if (auto b = fbInviteBtn.lock()) b->setVisible(false);
    if (auto t = inviteText_.lock()) t->setVisible(false);
    loginPerks();
  }
}

void partyUiClass::buildHeader(ed::Group& g) {
  const auto& h = socialHost();
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  art(h, g, "party", "topbar_party", screenW() / 2, top_ + kHeaderH / 2);
  const double rowY = top_ + 90;
  auto exit = button(h, g, "party", "exitpartyup", "exitpartydown", 0, rowY, "ALL_BUTTON", [weak] {
    socialHost().analytics->buttonPress("mainmenu_party_exit", nullptr);
    if (auto self = weak.lock()) self->confirmExit();
  });
  const double exitW = exit->contentWidth();
  // The button was made at x 0 because its width is known only once it is drawn; now its left edge
  // can be put at 20.
  exit->setX(exitW / 2 + 20);
  exit_ = exit;
  // The player's own avatar in a frame of the exit button's size.
  json me = json::object();
  if (auto a = h.profile->getcurrentavatar()) me["currentAvatar"] = *a;
  if (auto u = h.profile->getProfileURL()) me["picture"] = *u;
  // Everything to the right follows from the exit button's width. With exitW 160 on a 1080 wide
  // screen, the button is centred at 100, the frame at 280, and the title starts at 380 with 560
  // of room, which ends at 940, before the close button centred at 1010.
  const double frameX = exitW + 20 + 100;
  avatarInFrame(h, g, "friends", "playerframe", avatarOf(h, me, ownUid()), frameX, rowY);
  // The display name: the user name of a linked account, "Guest" otherwise.
  std::string name = "Guest";
  if (loggedIn()) name = h.profile->getUserName().value_or("Guest");
  const double titleX = frameX + 100;
  title_ = label(h, g, partyClass::cutBytes(name, kTitleBytes) + kTitleSuffix, 50, titleX, rowY,
                 kWhite, ed::TextAlign::Left, screenW() - titleX - 140);
  if (auto t = title_.lock()) t->setName("partyTitle");
  close_ = button(h, g, "friends", "menucloseup", "menuclosedown", screenW() - 70, rowY,
                  "CLOSE_BTN", [weak] {
                    socialHost().analytics->buttonPress("mainmenu_party_menuclose", nullptr);
                    if (auto self = weak.lock()) self->destroy();
                  });
}

// Adds the login button and, below it, one row for each entry of kLoginPerks, 140 apart. The panel
// is a child of party_group, so it goes away with the screen.
void partyUiClass::loginPerks() {
  const auto& h = socialHost();
  auto inner = party_group.lock();
  if (!inner) return;
  auto panel = ed::newGroup(*inner);
  panel->setName("loginPerks");
  perks_ = panel;
  double y = top_ + kHeaderH + 120;
  button(h, *panel, "login", "loginup", "logindown", screenW() / 2, y, "ALL_BUTTON",
         [] { socialHost().screens->openLogin(kChatLoginMsg, "endGameCalss"); });
  y += 180;
  for (const auto& [icon, text] : kLoginPerks) {
    auto i = art(h, *panel, "login", icon, 110, y);
    // Wide icons are scaled evenly down to 180, so they stay clear of the text at x 220; an icon
    // of 240 gets 0.75.
    if (i->contentWidth() > 180) i->setScale(180 / i->contentWidth(), 180 / i->contentWidth());
    label(h, *panel, text, 50, 220, y, ed::Color{0, 0, 0, 0.5}, ed::TextAlign::Left);
    y += 140;
  }
}

// ---- Slots

std::shared_ptr<ed::Group> partyUiClass::slotButton(std::size_t i) const {
  return i < slotButtons_.size() ? slotButtons_[i].lock() : nullptr;
}

// Rebuilds the whole row from the party's current members, so it can be called after each change.
// The group passed in is where the add-friends popup will be opened, not where the slots are
// drawn.
void partyUiClass::addFriendsBtn(const PanelGroup& group) {
  if (auto old = local_grp.lock()) old->removeSelf();
  // Both lists are indexed by slot position and must be emptied and filled together.
  slots_.clear();
  slotButtons_.clear();
  auto inner = party_group.lock();
  if (!inner) return;
  auto slots = ed::newGroup(*inner);
  slots->setName("local_grp");
  local_grp = slots;
  std::vector<json> members;
  if (auto party = partyClass::getInstance()) {
    for (const auto& m : party->GetCurrentPartyDetails())
      members.push_back(m ? m->toJson() : json());
  }
  const std::string me = ownUid();
  auto holds = [&](std::size_t i) { return i < members.size() && members[i].is_object(); };
  // Six positions, evenly over the screen's width so the sixth stays on screen too.
  const double step = screenW() / kSlots;
  // A little below the header's middle: 399 / 2 + 399 / 7 is 256.5 under top_.
  const double y = top_ + kHeaderH / 2 + kHeaderH / 7;
  std::size_t cursor = 0;
  for (int pos = 0; pos < kSlots; ++pos) {
    // The player's own entry takes no slot, as the header shows it. With members A, me, B the
    // slots become A, B and four add-more buttons: at the second position the cursor steps over
    // "me" and lands on B.
    if (holds(cursor) && members[cursor].value("uid", "") == me) ++cursor;
    // Half a step in centres each cell in its share: a width of 1080 gives steps of 180 and
    // centres at 90, 270 and so on up to 990.
    const double x = step * (pos + 0.5);
    auto cell = ed::newGroup(*slots);
    cell->setPosition(x, y);
    if (holds(cursor)) {
      cell->setName("member");
      drawMember(*cell, members[cursor]);
      slots_.push_back(members[cursor].value("uid", ""));
      // An empty reference keeps slotButtons_ in step with slots_; for an add-more cell
      // drawAddMore() pushes the real button.
      slotButtons_.emplace_back();
      ++cursor;
    } else {
      cell->setName("addMoreSlot");
      drawAddMore(*cell, group);
      slots_.push_back(std::nullopt);
    }
    // Each cell keeps within its sixth of the width.
    const double w = cell->contentWidth();
    // The scale is even, so names and pictures keep their shape. With a step of 180 the limit is
    // 172.8, and a cell 216 wide gets 0.8.
    if (w > step * 0.96) cell->setScale(step * 0.96 / w, step * 0.96 / w);
  }
}

// Draws around the cell's own origin, because the caller has already placed the cell. A member
// without a name is labelled with the uid.
void partyUiClass::drawMember(ed::Group& cell, const json& member) {
  const auto& h = socialHost();
  const double x = 0, y = 0;
  const std::string uid = member.value("uid", "");
  json record = json::object();
  if (member.contains("currentAvatar")) record["currentAvatar"] = member["currentAvatar"];
  if (member.contains("picture")) record["picture"] = member["picture"];
  avatarInFrame(h, cell, "friends", "playerframe", avatarOf(h, record, uid), x, y);
  const std::string name = fields::text(member, "name").value_or(uid);
  label(h, cell, partyClass::cutBytes(name, kSlotNameBytes), 35, x, y + 105, kLightBlue);
}

void partyUiClass::drawAddMore(ed::Group& g, const PanelGroup& popupGroup) {
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  // Held weakly, so the button doesn't keep the popup's parent group alive.
  std::weak_ptr<ed::Group> target = popupGroup;
  auto b = button(socialHost(), g, "party", "addmoreup", "addmoredown", 0, 0, "ALL_BUTTON",
                  [weak, target] {
                    socialHost().analytics->buttonPress("mainmenu_party_addMoreFriends", nullptr);
                    if (auto self = weak.lock()) self->addMore(target.lock());
                  });
  b->setName("addmore");
  slotButtons_.push_back(b);
}

// Adding a friend takes a login and at least one life. A guest is sent to the login screen;
// without lives the out-of-lives dialog opens instead of the popup.
void partyUiClass::addMore(const PanelGroup& popupGroup) {
  auto& h = socialHost();
  if (!loggedIn()) {
    if (textbox) textbox->blur();
    h.screens->openLogin(kAddLoginMsg, "partyUIClass");
    return;
  }
  auto life = fields::lifeRecord(h.profile->getprofiledata());
  // This return comes before the field is hidden, so nothing has to be undone.
  if (!life) return;
  hideTextField();
  auto count = fields::number(*life, "count");
  // A record without a count is treated like a count of 0.
  if (count && *count >= 1) {
    addFriendToPartypopup::create(popupGroup, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->showTextField();
    });
    return;
  }
  h.dialogs->createPopUp("outOfLifes", popUpOptions(json::object()));
  // The field comes back once that dialog is closed.
  showFieldAfterDialog();
}

// Looks every kDialogWatchMs whether a dialog is still up, as this dialog is opened without a
// callback to the screen. The old watch is cancelled first, so only one runs at a time.
void partyUiClass::showFieldAfterDialog() {
  timers().cancel(dialogWatch_);
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  dialogWatch_ = timers().performWithDelay(
      kDialogWatchMs,
      [weak](const engine::TimerEvent&) {
        auto self = weak.lock();
        if (!self) return;
        const auto& h = socialHost();
        if (h.dialogs->dialogUp()) return;
        timers().cancel(self->dialogWatch_);
        // An open add-friends popup shows the field itself when it closes, so the field stays
        // hidden until then.
        if (!self->closing_ && !addFriendToPartypopup::getInstace()) self->showTextField();
      },
      engine::Timers::kForever, owner());
}

// ---- Leaving

void partyUiClass::confirmExit() {
  auto& h = socialHost();
  hideTextField();
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  popUpOptions o(json{{"fromParty", true}, {"msg", kLeaveMsg}});
  // The party is left even if the screen has gone while the dialog was open; only the closing
  // slide needs the screen.
  o.yesFun = DialogFn([weak] {
    auto& host = socialHost();
    host.sound->playSound("ALL_BUTTON");
    auto party = partyClass::getInstance();
    if (party && party->isInParty()) {
      const auto uids = party->getCurrentPartyUserIDs();
      // The notice goes out before leaveParty(), while the party can still name its members. A
      // player alone in the party has nobody to tell.
      if (uids.size() > 1) {
        const std::string own = host.profile->getUserName().value_or("");
        auto avatar = host.profile->getcurrentavatar();
        host.data->partyMessage(json{{"msgType", "pm"},
                                     {"msg", own + kLeftNotice},
                                     {"friendsUid", uids},
                                     {"fromUserName", own},
                                     {"friendAvatar", avatar ? json(*avatar) : json()},
                                     {"leftOrJoined", true}});
      }
      party->leaveParty();
    }
    if (auto self = weak.lock()) self->destroy();
  });
  o.noFun = DialogFn([weak] {
    if (auto self = weak.lock()) self->showTextField();
  });
  h.dialogs->createPopUp("popups", o);
}

// ---- Slides and teardown

void partyUiClass::positionOfGroup() {
  panel_slide::placeBelow(_group.lock());
}

void partyUiClass::show() {
  if (auto g = _group.lock()) g->setVisible(true);
}

void partyUiClass::transitionFromBottomtoTop() {
  socialHost().screens->tofrontForFriend();
  auto g = _group.lock();
  if (!g) return;
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  panel_slide::up(g, [weak](ed::DisplayObject&) {
    // The screen may have started closing during the slide, or the player may be a guest; neither
    // gets a field.
    auto self = weak.lock();
    if (self && self->_group.exists() && !self->closing_ && self->loggedIn())
      self->createTextfeild();
  });
}

void partyUiClass::destroy() {
  toMainmenu = false;
  hideTextField();
  if (textbox) textbox->blur();
  // A second call during the closing slide stops here, so the slide and the teardown aren't
  // started twice.
  if (closing_) return;
  auto g = _group.lock();
  if (!g) {
    clearAll();  // the menu's group went first: the instance still ends
    return;
  }
  closing_ = true;
  std::weak_ptr<partyUiClass> weak = weak_from_this();
  // Cancelling the slide-up would skip its end; both run, the field waits for a live group.
  panel_slide::down(g, [weak](ed::DisplayObject&) {
    if (auto self = weak.lock()) self->clearAll();
  });
}

// Teardown without a slide.
void partyUiClass::dropWithMenu() {
  hideTextField();
  clearAll();
}

void partyUiClass::clearAll() {
  auto keep = shared_from_this();  // the live reference may be the last one
  // Teardown can come after the run has ended, so the runtime is asked for in the form that may
  // return null.
  if (auto rt = engine::Runtime::currentOrNull()) rt->timers().cancel(dialogWatch_);
  removeFocusAreas();
  if (textbox) {
    textbox->blur();
    textbox.reset();
  }
  destroyChat();
  if (auto g = _group.lock()) g->removeSelf();
  // Compares before resetting, so a screen that is no longer the live one can't drop its
  // successor.
  if (liveOne().get() == this) liveOne().reset();
}

partyUiClassModule::partyUiClassModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return partyUiClass::getInstace(); }) {}

}  // namespace client
