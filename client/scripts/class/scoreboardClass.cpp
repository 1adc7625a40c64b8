/*
 * Shows the score popup over a running game and carries out its block, friend request, report and
 * leave actions. openScorePopup hands the game's lists to the module, which closes any live popup
 * and builds a new one; the constructor writes scores into the shared player records and draws the
 * frame, and CreatePlayerList must follow to draw the rows. Row buttons carry an index into rows_
 * and look the row up when pressed. Server replies can outlast the popup, so they hold only weak
 * display references or go through the module.
 */
#include "scripts/class/scoreboardClass.hpp"

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/reportplayerClass.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace results;

namespace {

const RegisterModule kModule(scoreboardModule::kPath,
                             [] { return std::make_shared<scoreboardModule>(); });

constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr ed::Color kDark{0.15, 0.15, 0.2, 1};
constexpr const char* kLeaveText =
    "Do you want to leave the game? You may not get rewards if you leave now.";

// Null stands for a missing uid or an entry that is no object.
json uidOf(const json& e) {
  return e.is_object() && e.contains("uid") ? e["uid"] : json();
}
// Only a JSON true counts; 1, "true" and a missing key all give false.
bool flagOf(const json& e, const char* key) {
  return e.is_object() && e.contains(key) && e[key] == true;
}

// The friends store with the blocked player (its friendRecord) moved from friends to blocked.
void moveToBlocked(ProfilePort& profile, const json& record) {
  // Edits a copy that setfriends writes back at the end, so the store's other fields are carried
  // over. The record must hold a uid, which block() checks before calling: indexing a const json
  // with a missing key is undefined.
  json store = profile.getfriends();
  if (!store.is_object()) store = json::object();
  json kept = json::array();
  if (store.contains("friends") && store["friends"].is_array()) {
    for (const auto& f : store["friends"]) {
      if (!(f.is_object() && f.value("uid", json()) == record["uid"])) kept.push_back(f);
    }
  }
  store["friends"] = kept;
  json blocked =
      store.contains("blocked") && store["blocked"].is_array() ? store["blocked"] : json::array();
  // Blocking the same uid again adds no second entry.
  bool listed = false;
  for (const auto& f : blocked)
    listed = listed || (f.is_object() && f.value("uid", json()) == record["uid"]);
  if (!listed) blocked.push_back(record);
  store["blocked"] = blocked;
  profile.setfriends(store);
}

}  // namespace

// The lookup reads live_ on each call, so it follows popups that are created later.
scoreboardModule::scoreboardModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

scoreboardModule& scoreboardModule::get() {
  return *modules().require<scoreboardModule>(kPath);
}

std::shared_ptr<scoreboardClass> scoreboardModule::create(const ScorePopupParams& params) {
  // Two popups would stack their dimmers and leave the first one unreachable.
  destroyLive();
  live_ = std::make_shared<scoreboardClass>(params);
  return live_;
}

void scoreboardModule::destroyLive() {
  // The local copy keeps the popup alive while destroy() makes the module drop live_.
  if (auto popup = live_) popup->destroy();
}

// The lists are passed as shared pointers, so what the popup writes into the records is seen by
// their other holders. The scores are only read.
void openScorePopup(ResultsGame& game, const std::shared_ptr<ed::Group>& group) {
  ScorePopupParams p;
  p.group = group;
  p.playerslist = game.userDetails();
  p.reportedList = game.reportedPlayers();
  p.scores = game.getScore();
  scoreboardModule::get().create(p)->CreatePlayerList();
}

// Null lists become new empty arrays, so neither pointer is null later. A list that holds
// something other than an array is reset in place, which its other holders see too.
scoreboardClass::scoreboardClass(const ScorePopupParams& params)
    : _playerslist(params.playerslist ? params.playerslist : std::make_shared<json>(json::array())),
      _reportedList(params.reportedList ? params.reportedList
                                        : std::make_shared<json>(json::array())) {
  if (!_playerslist->is_array()) *_playerslist = json::array();
  if (!_reportedList->is_array()) *_reportedList = json::array();
  const bool linked = playerIsLinked();
  if (params.scores.is_array()) {
    for (const auto& entry : params.scores) {
      const json uid = uidOf(entry);
      // A null uid must be skipped, since it would equal the null that stands in for records
      // without a uid and give them this score.
      if (uid.is_null()) continue;
      for (auto& record : *_playerslist) {
        // Raw JSON values are compared, so the number 5 does not match the string "5". The scan
        // goes on after a match, so duplicate records get the score too.
        if (!record.is_object() || record.value("uid", json()) != uid) continue;
        record["score"] = entry.contains("score") ? entry["score"] : json(0);
        if (linked && isFriend(uid)) record["isFriend"] = true;
      }
    }
  }

  const double W = ed::contentWidth(), H = ed::contentHeight();
  auto g = ed::newGroup(params.group ? ed::Parent(params.group) : ed::Parent(nullptr));
  g->setName("scoreboardClass");
  _group = g;
  backdrop(*g, 0.4);
  auto base = art(*g, kAtlas, "scoreboardframe", W / 2, H / 2);
  swallow(*base);
  base->setHitTestable(true);
  _scoreboard_popup_base = base;
  // 774 is half of the 1548 that the report button adds back to reach the lower edge. With H =
  // 1920, top is 186, the header row lies at 296 and the report button at 1624.
  const double top = H / 2 - 774;
  art(*g, kAtlas, "scoreboardtxtbase", W / 2, top + 110);
  art(*g, kAtlas, "scoreboardtxt", W / 2 - 120, top + 110);
  button(*g, kAtlas, "leaveup", "leavedown", W / 2 + 330, top + 110, "ALL_BUTTON",
         life_.bind([this] { leave(); }));
  button(*g, kAtlas, "scorecloseup", "scoreclosedown", W - 70, top + 30, "CLOSE_BTN",
         life_.bind([this] {
           press("gameScene_scoreBoard_closeBtn");
           destroy();
         }));
  button(*g, kAtlas, "reportplayerup", "reportplayerdown", W / 2, top + 1548 - 110, "ALL_BUTTON",
         life_.bind([this] { report(); }));
}

// Can be called again to redraw: the old list is removed and rows_ emptied, so slots start from 0.
// After destroy() it does nothing, as _group is empty.
void scoreboardClass::CreatePlayerList() {
  auto g = _group.lock();
  if (!g) return;
  if (auto old = _playerListGroup.lock()) old->removeSelf();
  rows_.clear();
  auto list = ed::newGroup(g);
  list->setName("playerList");
  _playerListGroup = list;
  const double W = ed::contentWidth(), H = ed::contentHeight();
  const double top = H / 2 - 774 + 300;
  const std::string me = ownUid();
  const bool linked = isLinked(me);
  for (std::size_t i = 0; i < _playerslist->size(); ++i) {
    const json& record = (*_playerslist)[i];
    if (!record.is_object()) continue;
    Row row;
    row.uid = idOf(uidOf(record));
    // Without the empty check, a player with no uid would own each row whose uid is empty too.
    const bool own = !me.empty() && row.uid == me;
    auto rg = ed::newGroup(list);
    rg->setPosition(0, top + kRowHeight * static_cast<double>(i));
    rg->setName("row " + row.uid);
    row.group = rg;
    art(*rg, kAtlas, own ? "myframe" : "otherplayerbase", W / 2, 0);
    label(*rg, std::to_string(i + 1) + ".", 50, 60, 0, kDark);
    art(*rg, kAtlas, "playerframe", 190, 0);
    avatar(rg, record, 190, 0, 130, 0.5);
    art(*rg, kAtlas, "titlebase", 430, -40);
    label(*rg, resultsHost().unlocks->getTitleText(fields::text(record, "currentTitle")), 32, 430,
          -40, kWhite);
    row.name = label(*rg, cutBytes(nameOf(record), kNameBytes), 44, 430, 30, kDark);
    // A record that has no score yet stands at the starting score.
    auto score = number(record.value("score", json())).value_or(0);
    row.score = label(*rg, scoreText(score) + " pts", 44, 660, 0, kDark);

    // The slot counts drawn rows, while i also counts skipped records. If the second of three
    // records is no object, the third shows "3." at top + 380 but has slot 1.
    const std::size_t slot = rows_.size();
    auto blocksent = art(*rg, kAtlas, "blocksent", 830, 0);
    blocksent->setVisible(false);
    row.blocksent = blocksent;
    row.block = button(*rg, kAtlas, "blockup", "blockdown", 830, 0, "ALL_BUTTON",
                       life_.bind([this, slot] { block(slot); }));
    auto frsent = art(*rg, "lobby", "friendrequestsent", 990, 0);
    frsent->setVisible(false);
    row.friendrequestsent = frsent;
    row.friendRequest = button(*rg, kAtlas, "friendrequestup", "friendrequestdown", 990, 0,
                               "ALL_BUTTON", life_.bind([this, slot] { friendRequest(slot); }));
    auto fr = row.friendRequest.lock();
    // From here on the checks only hide, so none can undo another. The request button stays for a
    // linked player facing a linked account that is neither a friend nor the player.
    if (flagOf(record, "isFriend")) {
      fr->setVisible(false);
    } else if (!isLinked(row.uid)) {
      fr->setVisible(false);
      frsent->setVisible(false);
    }
    if (!linked) {
      fr->setVisible(false);
      frsent->setVisible(false);
    }
    if (flagOf(record, "isBlocked")) row.block.lock()->setVisible(false);
    if (own) {
      fr->setVisible(false);
      row.block.lock()->setVisible(false);
    }
    rows_.push_back(std::move(row));
  }
}

// The button is hidden at once so that it cannot be pressed again while the request runs; a reply
// without a uid brings it back.
void scoreboardClass::block(std::size_t slot) {
  if (slot >= rows_.size()) return;
  Row& row = rows_[slot];
  press("gameScene_scoreBoard_blockBtn");
  auto b = row.block.lock();
  if (!b) return;
  b->setVisible(false);
  auto& h = resultsHost();
  auto where = b->localToContent(0, 0);
  std::function<void()> spinner = h.spinner->newSpinner({.x = where.x, .y = where.y});
  // The reply gets weak copies instead of the slot or the Row, because CreatePlayerList may have
  // rebuilt rows_ by then.
  auto blockBtn = row.block;
  auto mark = row.blocksent;
  h.server->request("connector.friendsHandler.blockFriend", json{{"f_UID", row.uid}},
                    [spinner, blockBtn, mark](const json& reply) {
                      if (spinner) spinner();
                      const bool ok =
                          reply.is_object() && reply.contains("uid") && !reply["uid"].is_null();
                      if (!ok) {
                        if (auto btn = blockBtn.lock()) btn->setVisible(true);
                        return;
                      }
                      // The reply itself is the record stored in the blocked list.
                      moveToBlocked(*resultsHost().profile, reply);
                      if (auto m = mark.lock()) m->setVisible(true);
                    });
}

// Unlike block(), this shows the sent mark immediately and waits for no reply.
void scoreboardClass::friendRequest(std::size_t slot) {
  if (slot >= rows_.size()) return;
  Row& row = rows_[slot];
  press("gameScene_scoreBoard_frndRqstBtn");
  if (auto b = row.friendRequest.lock()) b->setVisible(false);
  if (auto m = row.friendrequestsent.lock()) m->setVisible(true);
  resultsHost().data->msgDifferentiator(json{
      {"msgType", "fr"}, {"msg", "Request"}, {"fromUserName", ownName()}, {"friendUid", row.uid}});
}

void scoreboardClass::report() {
  press("gameScene_scoreBoard_reportBtn");
  auto g = _group.lock();
  if (!g) return;
  ReportParams p;
  p.group = g;
  p.playerslist = _playerslist;
  p.reportedList = _reportedList;
  // Goes through the module instead of capturing this, so it also works once this popup has gone.
  p.onReported = [] { scoreboardModule::get().destroyLive(); };
  reportplayerModule::get().create(p)->playersList();
}

void scoreboardClass::leave() {
  press("gameScene_scoreBoard_LeaveBtn");
  // The dialog can outlive the popup, so the yes handler tests this token before it touches
  // _spinnerObj.
  auto token = life_.watch();
  popUpOptions o(json{{"fromScoreBoard", true}, {"msg", kLeaveText}});
  o.yesFun = DialogFn([token, this] {
    press("gameScene_scoreBoard_Leave_YesBtn");
    sound("ALL_BUTTON");
    auto& host = resultsHost();
    const bool alive = engine::Liveness::alive(token);
    if (alive && _spinnerObj) _spinnerObj();
    std::function<void()> spinner = host.spinner->newSpinner({});
    if (alive) _spinnerObj = spinner;
    // The popup may be gone when the reply comes: the reply needs nothing of it.
    host.server->request("connector.gameHandler.forceQuitGame", json::object(),
                         [spinner](const json&) {
                           if (spinner) spinner();
                           // The reply's content is not examined, so any reply leaves the game.
                           // The popup closes first because destroy() still calls the running game
                           // to show its keyboard, which should come before GameOver.
                           scoreboardModule::get().destroyLive();
                           auto& screens = *resultsHost().screens;
                           if (auto game = screens.game()) game->GameOver();
                           screens.gotoScene("MAINMENU_SCENE", "", 0, nullptr);
                         });
  });
  o.noFun = DialogFn([] { press("gameScene_scoreBoard_Leave_noBtn"); });
  resultsHost().dialogs->createPopUp("popups", o);
}

// A second call stops at the empty _group, so the keyboard is restored once per popup.
void scoreboardClass::destroy() {
  auto g = _group.lock();
  if (!g) return;
  g->removeSelf();
  _group.reset();
  // Keeps this object until the end of the call: the module may hold its last reference.
  auto self = scoreboardModule::get().getInstace();
  // Clears the module's pointer only if it still refers to this popup.
  scoreboardModule::get().clear(this);
  if (auto game = resultsHost().screens->game()) game->setKeyBoardVisibility(true);
}

}  // namespace client
