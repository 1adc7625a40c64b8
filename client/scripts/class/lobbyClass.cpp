/*
 * Draws the waiting room before a match and keeps it in step with the players who join and leave.
 * create draws the panel, the hearts and the status line and starts the hearts timer; COUNTDOWN
 * later writes into that status line. A join or leave builds a new record list from
 * _mainDataFromRemote and hands it to createPlayers, which stores it and draws the whole set of
 * rows again. The module's live_ holds the room, while the room refers to its groups, texts and
 * buttons weakly and locks them before use. The close button and PREGAMESTART both end in destroy,
 * which makes the module let go of the room.
 */
#include "scripts/class/lobbyClass.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/progress_bar.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/gamePlayParts.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/scenes/GameScene.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace game_parts;

namespace {

// Registers the factory under kPath during static initialisation; lobbyModule::get asks for the
// module by the same path.
const RegisterModule kModule(lobbyModule::kPath, [] { return std::make_shared<lobbyModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kWhite{1, 1, 1, 1};
// The panel is centred on cy(), so its edges lie 712 above and below; the title and close button
// sit on the upper edge, the status line on the lower.
constexpr double kPanelH = 1424;
constexpr double kRowGap = 30;

// Picks a lower start for the hearts and rows. On an iOS screen 2480 high the first row's centre
// is at 2480 / 3.1 = 800; the other divisor, 3.6, would give about 689.
bool tallIOS() {
  return engine::isIOS() && screenH() >= 2000;
}

std::optional<std::string> uidOf(const json& v) {
  return idText(v);
}

}  // namespace

// ---- Module

lobbyModule::lobbyModule() : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

// A module that fails to load gives null instead of an exception, so callers such as destroy need
// only a null test.
lobbyModule* lobbyModule::get() {
  try {
    return modules().require<lobbyModule>(kPath).get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// While a room is open the same one comes back and the group passed in is ignored. A new room is
// made only after forget has cleared live_.
std::shared_ptr<LobbyScreen> lobbyModule::new_(DisplayGroupRef group) {
  if (live_) return live_;
  live_ = std::make_shared<lobbyClass>(group);
  return live_;
}

// The pointer test lets a room clear only itself: a late destroy on an old room, still held
// elsewhere, leaves a newer room in place.
void lobbyModule::forget(const lobbyClass* room) {
  if (live_.get() == room) live_.reset();
}

// ---- Making and removing the room

lobbyClass::lobbyClass(const DisplayGroupRef& group) {
  // Without a group from the caller the room is made with a null parent. The frame, hearts and
  // rows all go under this group, so removing it in destroy takes the drawn room away.
  auto g = ed::newGroup(group ? ed::Parent(group) : ed::Parent(nullptr));
  g->setName("lobby");
  _lobbyGroup = g;
  spinnerModule::get().removeAllInstance();
  if (auto* tm = textures()) {
    for (const char* atlas : {"lobby", "outOfLifes", "friends", "mainmenu", "avathar"})
      tm->getTexture(atlas);
  }
}

// destroy cannot be called from here, because shared_from_this throws once the last owner is gone.
// The runtime is looked up through currentOrNull, as it may already have ended, and then there is
// no timer to cancel.
lobbyClass::~lobbyClass() {
  // A room still open when the run ends goes with it.
  if (auto* rt = engine::Runtime::currentOrNull(); rt && timerId) rt->timers().cancel(timerId);
}

// Ends the room from any state: groups already gone fail to lock and are skipped, and the timer
// handle is cleared so that the destructor does not cancel it again.
void lobbyClass::destroy() {
  if (auto r = _FriendsGroup.lock()) r->removeSelf();
  if (auto g = _lobbyGroup.lock()) g->removeSelf();
  _mainDataFromRemote = json::array();
  _mainDataFromRemoteLength.reset();
  numOfPlayersDetails.clear();
  if (timerId) timers().cancel(timerId);
  timerId = {};
  for (auto& h : hearts_)
    h->toStopTransition();
  hearts_.clear();
  auto keep = shared_from_this();  // the module may hold the last reference
  if (auto* m = lobbyModule::get()) m->forget(this);
  if (auto* tm = textures()) tm->destroyTexture("lobby");
}

// ---- Frame, close button and hearts

void lobbyClass::create() {
  if (!frameDrawn_) {
    drawFrame();
    drawHearts();
    frameDrawn_ = true;
  }
  // A second build keeps what is drawn and only restarts the hearts clock.
  if (timerId) timers().cancel(timerId);
  // The timer holds the room weakly; a strong reference in a timer that repeats forever would keep
  // the room alive. shared_from_this needs an existing shared owner, so create cannot run from the
  // constructor.
  std::weak_ptr<lobbyClass> weak = shared_from_this();
  auto owner = _lobbyGroup.lock();
  timerId = timers().performWithDelay(
      kHeartsTimerMs,
      [weak](const engine::TimerEvent&) {
        auto self = weak.lock();
        // lifeAtDraw_ is the number of lives read by drawHearts. With five or more the timer still
        // fires every five seconds but has no heart to fill.
        if (!self || self->lifeAtDraw_ >= 5) return;
        auto* p = profile();
        const json life = p ? p->getValOflifeTimer() : json();
        self->heartStep(field(life, "previousLife"), field(life, "percentage"),
                        field(life, "timeRemainingTOProgress"));
      },
      engine::Timers::kForever, owner);
}

void lobbyClass::drawFrame() {
  auto g = _lobbyGroup.lock();
  if (!g) return;
  auto dim = cover(*g, {0, 0, 0, 0.4});
  dim->setName("lobbyDimmer");
  dim->toBack();
  const double top = cy() - kPanelH / 2;
  frame(*g, "lobby", "Lobbyframe", cx(), cy(), 1080, kPanelH);
  frame(*g, "lobby", "lobbytxtbase", cx(), top, 1016, 154);
  frame(*g, "lobby", "lobbytxt", cx(), top, 300, 80);
  std::weak_ptr<lobbyClass> weak = shared_from_this();
  auto close = button(
      *g, "outOfLifes", "closeup", "closedown", cx() + 1016 / 2.0 - 60, top,
      [] { playSound("CLOSE_BTN"); },
      [weak] {
        analytics("lobby_closeButton");
        json o = {{"fromLobby", true}, {"msg", kLeaveQuestion}};
        popUpOptions options(o);
        // The question can stay open while the room ends by another way, such as the game start.
        // The weak reference then finds nothing and the answer has no effect.
        options.yesFun = DialogFn([weak] {
          if (auto self = weak.lock()) self->leaveByButton();
        });
        options.noFun = DialogFn([] {});
        popupuiClass::createPopUp("popups", options);
      });
  close->setName("lobbyClose");
  _closeBtn = close;
  const double bottom = cy() + kPanelH / 2;
  frame(*g, "lobby", "lobbytimerbase", cx(), bottom, 600, 120);
  auto status = text(*g, kWaiting, 60, cx(), bottom, kWhite);
  status->setName("lobbyStatus");
  // COUNTDOWN replaces this text with the remaining time, so the line has to stay reachable after
  // drawing.
  _waitingText = status;
}

// The room is closed first, without waiting for the server. A party member leaves through the
// party and sends no leaveRoom request; others send one with their own uid and ignore the reply.
void lobbyClass::leaveByButton() {
  playSound("LOBBY_JOIN_LEAVE");
  auto keep = shared_from_this();
  destroy();
  if (auto party = find<PartyDealer>(); party && party->isInParty()) {
    party->leaveParty();
    return;
  }
  if (auto* net = network())
    net->request("connector.roomHandler.leaveRoom", json{{"uid", ownUid()}}, [](const json&) {});
}

void lobbyClass::drawHearts() {
  auto g = _lobbyGroup.lock();
  if (!g) return;
  auto* p = profile();
  // Without a profile five hearts are drawn. The clamp keeps at least one and at most five,
  // whatever count the profile reports.
  const int max = std::clamp(p ? p->getHeartsCount() : 5, 1, 5);
  const double y = cy() - kPanelH / 2 + (tallIOS() ? 170 : 150);
  frame(*g, "mainmenu", "heartsbase", cx(), y, 552, 120);
  auto* tm = textures();
  auto texture = tm ? tm->getTexture("mainmenu") : nullptr;
  const double slot = 96;
  for (int i = 0; i < max; ++i) {
    progress_bar::Params params;
    params.group = g;
    params.texture = texture;
    params.full = "heartfilled";
    params.empty = "heartempty";
    params.useContainer = true;
    // Centres the row for any count, 96 apart: five hearts stand at -192, -96, 0, 96 and 192 from
    // the middle, two at -48 and 48.
    params.x = cx() + (i - (max - 1) / 2.0) * slot;
    params.y = y;
    params.defaultProgress = 0;
    hearts_.push_back(progress_bar::new_(params));
  }
  // No lives record yet (the menu's first poll has not answered): every heart empty.
  const json life = p ? p->getValOflifeTimer() : json();
  const int current = static_cast<int>(number(field(life, "currentLife")).value_or(0));
  lifeAtDraw_ = current;
  // Lives beyond the number of drawn hearts are ignored, so a count above max cannot index past
  // hearts_.
  for (int i = 0; i < current && i < max; ++i)
    hearts_[static_cast<std::size_t>(i)]->setProgress(100, 0, 0);
  // Starts the partly filled heart straight away; without this it would stay empty until the first
  // tick of the five-second timer. The lives record is copied into the callback because the local
  // one is gone by then.
  if (life.is_object() && current < max) {
    std::weak_ptr<lobbyClass> weak = shared_from_this();
    timers().performWithDelay(
        0,
        [weak, life](const engine::TimerEvent&) {
          if (auto self = weak.lock())
            self->heartStep(field(life, "previousLife"), field(life, "percentage"),
                            field(life, "timeRemainingTOProgress"));
        },
        1, g);
  }
}

// Fills the heart that is now recovering. previousLife serves as a zero-based index, so a value of
// 2 moves the third heart. A missing number or an index outside hearts_ changes nothing, and while
// one fill runs further calls are dropped.
void lobbyClass::heartStep(const json& prev, const json& percent, const json& time) {
  auto before = number(prev);
  if (!before || heartRunning_) return;
  const int index = static_cast<int>(*before);
  if (index < 0 || index >= static_cast<int>(hearts_.size())) return;
  // Set before setProgress, because a callback that came during that call would clear the flag
  // first and a later assignment would then block every further step.
  heartRunning_ = true;
  std::weak_ptr<lobbyClass> weak = shared_from_this();
  hearts_[static_cast<std::size_t>(index)]->setProgress(number(percent).value_or(0),
                                                        number(time).value_or(0), 1, [weak] {
                                                          if (auto self = weak.lock())
                                                            self->heartRunning_ = false;
                                                        });
}

bool lobbyClass::heartsTimerRunning() const {
  return timerId && engine::Runtime::current().timers().pending(timerId);
}

// ---- Rows

bool lobbyClass::checkIsFriend(const json& uid) const {
  auto* p = profile();
  if (!p) return false;
  const json& store = p->getfriends();
  const json list = field(store, "friends");
  if (!list.is_array()) return false;
  for (const auto& f : list) {
    if (f.is_object() && f.contains("uid") && f["uid"] == uid) return true;
  }
  return false;
}

// Removes the previous rows as one group, so a redraw starts empty and old friend-request buttons
// go with it.
std::shared_ptr<ed::Group> lobbyClass::checkAndCreateFriendsGroup() {
  if (auto old = _FriendsGroup.lock()) old->removeSelf();
  auto g = _lobbyGroup.lock();
  auto rows = ed::newGroup(g ? ed::Parent(g) : ed::Parent(nullptr));
  rows->setName("lobbyRows");
  _FriendsGroup = rows;
  return rows;
}

void lobbyClass::closeBottomPanels() {
  BottomPanels panels;
  if (auto f = panels.live<FriendsPanel>()) f->destroy();
  if (auto c = panels.liveChat()) c->removeMainGrp();
  if (auto p = panels.live<PartyPanel>()) p->destroy();
  if (auto s = panels.live<ShopPanel>()) s->destroy();
  if (auto p = panels.live<ProfilePanel>()) p->destroy();
}

// lastIndex is the last player's zero-based position, not a count: three players give 2, and an
// empty room gives -1. Each call replaces the stored list, the row group and the row details
// together, because friend-request buttons find their row by position.
void lobbyClass::createPlayers(int lastIndex, const json& list) {
  playSound("LOBBY_JOIN_LEAVE");
  analytics("actn_lobbyScreen", json(lastIndex));
  closeBottomPanels();
  json kept = json::array();
  if (list.is_array()) {
    for (std::size_t i = 0; i < list.size() && i < kMaxPlayers; ++i)
      kept.push_back(list[i]);
  }
  // Seven players can be seated, so the last position is held to 6 even when the caller passes
  // more.
  const int last = std::min(lastIndex, kMaxPlayers - 1);
  _mainDataFromRemote = kept;
  _mainDataFromRemoteLength = last;
  auto rows = checkAndCreateFriendsGroup();
  numOfPlayersDetails.clear();
  const double rowH = frameSize("friends", "playernamebase", {1080, 153}).second;
  double y = screenH() / (tallIOS() ? 3.1 : 3.6);
  for (int i = 0; i <= last; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (at < kept.size() && kept[at].is_object()) {
      numOfPlayersDetails.push_back(drawPlayerRow(*rows, i, kept[at], y));
      y += rowH + kRowGap;
    } else {
      // A position without a usable record takes no space on screen, since y stays put, but needs
      // its empty entry so that later rows keep their index for sendFriendRequest.
      numOfPlayersDetails.emplace_back();  // keeps the table by position
    }
  }
  // Fills up to six places: with lastIndex 1 the rows at 2 to 5 are waiting rows. A sixth or
  // seventh player leaves none.
  for (int i = last + 1; i < kShownPlaces; ++i) {
    numOfPlayersDetails.push_back(drawWaitingRow(*rows, y));
    y += rowH + kRowGap;
  }
}

// Coordinates are relative to the row's centre. With w = 1040 the left edge is -520, which puts
// the avatar at -420, the trophies at -280 and the request button at 430. Missing fields fall back
// to defaults, so a sparse record still gives a full row.
lobbyRowDetails lobbyClass::drawPlayerRow(ed::Group& rows, int position, const json& record,
                                          double y) {
  lobbyRowDetails d;
  auto row = ed::newGroup(rows);
  row->setName("playerRow");
  row->setPosition(cx(), y);
  d.row = row;
  const double w = 1080 - 40;
  auto base = frame(*row, "friends", "playernamebase", 0, 0, w, 153);
  base->setSize(w, base->height());
  d.frame = base;
  const double left = -w / 2;
  d.avatarFrame = frame(*row, "friends", "suggestedframe", left + 100, 0, 163, 164);
  const json avatar = field(record, "currentAvatar");
  // The id is a view into the string held by avatar, so that local must stay alive and unchanged
  // while avatarId is used.
  const std::optional<std::string_view> avatarId =
      avatar.is_string() ? std::optional<std::string_view>(avatar.get_ref<const std::string&>())
                         : std::nullopt;
  const json uid = field(record, "uid");
  const std::string uidText = uidOf(uid).value_or("");
  if (unlockManager::amIChooseedMyPicAsAvatar(avatarId)) {
    // The picture arrives later, into its own group at the avatar's place.
    auto pic = ed::newGroup(row);
    pic->setPosition(left + 100, 0);
    d.avatar = pic;
    if (auto* pics = find<fetchProfilePic>()) {
      fetchProfilePic::Request r;
      r.width = 163 * 0.84;
      r.height = 164 * 0.84;
      r.maskScale = 1.06;
      r.name = uidText;
      r.url = textOr(field(record, "picture"), "");
      r.group = pic;
      pics->fethUrl(r);
    }
  } else {
    std::string name = "d1";
    if (auto* u = unlocks()) name = std::string(u->getAvatarFrame(avatarId));
    auto img = frame(*row, "avathar", name, left + 100, 0, 140, 140);
    img->setSize(163 * 0.85, 164 * 0.85);
    d.avatar = img;
  }
  d.trophyIcon = frame(*row, "friends", "trophyfriends", left + 240, -20, 60, 60);
  d.trophyCount = text(*row, textOr(field(record, "trophies"), "0"), 50, left + 240, 40, kBlack);
  const json title = field(record, "currentTitle");
  std::string titleText = "NO TITLE";
  if (auto* u = unlocks()) {
    titleText = std::string(u->getTitleText(
        title.is_string() ? std::optional<std::string_view>(title.get_ref<const std::string&>())
                          : std::nullopt));
  }
  d.title = text(*row, titleText, 50, left + 330 + w / 4, -40, {0.45, 0.2, 0.6, 1}, w / 2,
                 ed::TextAlign::Left);
  std::string name;
  const json n = field(record, "name");
  if (n.is_string()) {
    name = n.get<std::string>();
  } else if (auto* p = profile()) {
    name = p->getUserNameToView(uid.is_string() ? std::optional(uid.get<std::string>())
                                                : std::nullopt);
  }
  // The box cuts a long name.
  auto box = ed::newContainer(*row, w / 2, 95);
  box->setPosition(left + 330 + w / 4, 30);
  // The container is w / 2 wide and centred on its own origin, so -w / 4 is its left edge (-260 of
  // 520). With the anchor at 0 the name starts there and a long one is cut on the right.
  auto nameText = text(*box, name, 60, -w / 4, 0, kBlack, 0, ed::TextAlign::Left);
  nameText->setAnchor(0, 0.5);
  nameText->setName("lobbyName");
  d.name = nameText;

  // Only a JSON true counts as a friend. Such a row gets no button, and its friendRequest stays
  // empty.
  if (field(record, "friends") == true) return d;
  std::weak_ptr<lobbyClass> weak = shared_from_this();
  auto req = button(*row, "lobby", "friendrequestup", "friendrequestdown", w / 2 - 90, 0, nullptr,
                    [weak, position, uidText] {
                      if (auto self = weak.lock()) self->sendFriendRequest(position, uidText);
                    });
  req->setName("lobbyFriendRequest");
  auto* p = profile();
  // The button is made for every player who is not a friend but shown only if the row is not the
  // user's own and both sides are signed in. The user's own row therefore holds a hidden button,
  // not a null one.
  const bool own = uidText == ownUid();
  const bool signedIn = p && p->isLoggedinUser();
  const bool linked =
      ProfileManager::isHeLoggedinUser(uidText.empty() ? std::nullopt : std::optional(uidText));
  req->setVisible(!own && signedIn && linked);
  d.friendRequest = req;
  return d;
}

// The waiting mark makes friendButtons pass over this row, so its result covers player positions
// only.
lobbyRowDetails lobbyClass::drawWaitingRow(ed::Group& rows, double y) {
  lobbyRowDetails d;
  d.waiting = true;
  auto row = ed::newGroup(rows);
  row->setName("waitingRow");
  row->setPosition(cx(), y);
  d.row = row;
  d.frame = frame(*row, "lobby", "waitingbase", 0, 0, 1080, 154);
  d.picture = frame(*row, "lobby", "waitingpic", -1080 / 2.0 + 120, 0, 130, 130);
  d.text = text(*row, kWaitingRow, 50, 60, 0, kBlack);
  return d;
}

std::vector<std::shared_ptr<ed::Group>> lobbyClass::friendButtons() const {
  std::vector<std::shared_ptr<ed::Group>> out;
  for (const auto& d : numOfPlayersDetails) {
    if (!d.waiting) out.push_back(d.friendRequest.lock());
  }
  return out;
}

// Swaps the tapped button for a sent mark at the same spot before the message goes out, so the row
// offers no second tap. Position is checked against the current details; a negative one turns into
// a huge index and fails the same test.
void lobbyClass::sendFriendRequest(int position, const std::string& uid) {
  analytics("lobby_friendReq");
  const auto at = static_cast<std::size_t>(position);
  lobbyRowDetails* d = at < numOfPlayersDetails.size() ? &numOfPlayersDetails[at] : nullptr;
  if (auto button = d ? d->friendRequest.lock() : nullptr) {
    // Parent and place are read before removeSelf, while the button is still in its row, because
    // the mark is put there.
    auto parent = button->parentShared();
    const double x = button->x(), y = button->y();
    button->removeSelf();
    d->friendRequest.reset();
    if (parent) d->requestSent = frame(*parent, "lobby", "friendrequestsent", x, y, 120, 120);
  }
  auto* db = find<dbDealer>();
  auto* p = profile();
  if (!db) {
    engine::print("lobbyClass: no data-handler client; friend request not sent");
    return;
  }
  json relay = {{"msgType", "fr"},
                {"msg", "Request"},
                {"fromUserName", p ? json(p->getUserName().value_or("")) : json("")},
                {"friendUid", uid}};
  // When the relay answers, the level map is told to update, provided that screen exists by then.
  db->msgDifferentiator(relay, [](const json&) {
    auto map = screenAs<BackGroundModule>("BACKGROUND_CLASS");
    if (auto live = map ? map->getInstace() : nullptr) live->updateLevel();
  });
}

// ---- Pushes

void lobbyClass::onActorJoin(const json& entry) {
  const json uid = field(entry, "uid");
  if (uid.is_null()) {
    engine::print("lobbyClass: join without a uid; ignored");
    return;
  }
  for (std::size_t i = 0; i < _mainDataFromRemote.size() && i < kMaxPlayers; ++i) {
    if (field(_mainDataFromRemote[i], "uid") == uid) return;
  }
  // The stored value is a position, so one more is the new player's place: 1 gives 2 for the third
  // player. With no list yet, or with -1 after the last player left, the place is 0.
  const int count = _mainDataFromRemoteLength ? *_mainDataFromRemoteLength + 1 : 0;
  if (count >= kMaxPlayers) {
    engine::print("lobbyClass: a join beyond seven players; ignored");
    return;
  }
  const json details = field(entry, "details");
  json record = {{"friends", checkIsFriend(uid)},
                 {"trophies", present(details, "trophies") ? details["trophies"] : json(0)},
                 {"uid", uid}};
  // Only keys that were sent are copied; a missing one stays absent, so drawPlayerRow uses its own
  // default for it.
  for (const char* k : {"currentAvatar", "coins", "currentTitle", "level", "picture"}) {
    if (details.is_object() && details.contains(k)) record[k] = details[k];
  }
  if (entry.contains("name")) record["name"] = entry["name"];
  json list = _mainDataFromRemote;
  // Drops records past the last position before adding the new one. With four stored records but
  // last position 1, the list is cut to two and the newcomer becomes the third. The min keeps the
  // iterator within a shorter list.
  list.erase(
      list.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(list.size())),
      list.end());
  list.push_back(record);
  createPlayers(count, list);
}

// Keeps every record with another uid, so players behind the one who left move up a place. If
// nobody remains, size 0 gives -1 and six waiting rows are drawn. An unknown uid still redraws the
// same list.
void lobbyClass::onActorLeave(const json& entry) {
  const json uid = field(entry, "uid");
  json list = json::array();
  for (std::size_t i = 0; i < _mainDataFromRemote.size() && i < kMaxPlayers; ++i) {
    if (field(_mainDataFromRemote[i], "uid") != uid) list.push_back(_mainDataFromRemote[i]);
  }
  createPlayers(static_cast<int>(list.size()) - 1, list);
}

void lobbyClass::COUNTDOWN(const json& body) {
  auto t = number(field(body, "t"));
  if (!t) {
    engine::print("lobbyClass: countdown without a number; ignored");
    return;
  }
  // The sound plays from 10 downwards. The close button stays visible at 5 and disappears at 4, so
  // the room cannot be left by it in the last seconds.
  if (*t <= 10) playSound("ALL_TIMER", countdownVolume());
  if (auto s = _waitingText.lock()) s->setText(textOr(field(body, "t"), ""));
  if (auto c = _closeBtn.lock()) c->setVisible(*t >= 5);
}

// Hands over to the game in a fixed order: the full-screen cover goes up first, then the room and
// the old scenes are removed behind it, and GameScene receives the cover along with the
// parameters. Removing the room before the cover would show the change. A body that is not an
// object is replaced by an empty one, so isInParty can still be added.
void lobbyClass::PREGAMESTART(const json& body) {
  json params = body.is_object() ? body : json::object();
  if (timerId) timers().cancel(timerId);
  timerId = {};
  if (auto* ads = find<Admob>()) ads->hide();
  // Over everything and in no screen's group: it outlives the change of scene.
  auto coverGroup = ed::newGroup(nullptr);
  coverGroup->setName("gameStartCover");
  auto image = frame(*coverGroup, "finalRound", "scoreboardbg", cx(), cy(), screenW(), screenH());
  image->setSize(screenW(), screenH());
  swallow(*image);
  coverGroup->toFront();
  auto party = find<PartyDealer>();
  params["isInParty"] = party && party->isInParty();
  // destroy makes the module drop its reference, so this one keeps the object alive until the
  // method returns.
  auto keep = shared_from_this();
  destroy();
  for (const char* key : {"LOADING_SCENE", "GAME_SCENE", "MAINMENU_SCENE"})
    removeScene(key);
  GameScene::open(params, coverGroup, "fade", 100);
}

}  // namespace client
