/*
 * Lets a player report another one from a popup, of which the module keeps a single live instance.
 * The constructor copies the players and draws the frame; playersList() must follow to add the
 * tiles, reasons, text box and buttons. pick() and toggle() record the choices and both end in
 * updateSubmit(), which uncovers the submit button. submit() sends the report, and the reply adds
 * the reported id to a list shared with the caller, then closes the popup and runs onReported.
 * Listeners can outlast the popup object, so those that use it are tied to life_.
 */
#include "scripts/class/reportplayerClass.hpp"

#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace results;

namespace {

const RegisterModule kModule(reportplayerModule::kPath,
                             [] { return std::make_shared<reportplayerModule>(); });

constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr ed::Color kGrey{0.309, 0.309, 0.309, 1};
constexpr const char* kPlaceholder = "Type any additional details here";

// Entries are compared as idOf() text, so a number 42 in the list matches the id "42". Anything
// but an array counts as an empty list.
bool listed(const json& list, const std::string& uid) {
  if (!list.is_array()) return false;
  for (const auto& u : list)
    if (idOf(u) == uid) return true;
  return false;
}

}  // namespace

// The lambda reads live_ when it is called, so it follows each change of popup.
reportplayerModule::reportplayerModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

reportplayerModule& reportplayerModule::get() {
  return *modules().require<reportplayerModule>(kPath);
}

// While a popup is open, the params of a further call are ignored. A new popup has no tiles or
// buttons until playersList() is called on it.
std::shared_ptr<reportplayerClass> reportplayerModule::create(const ReportParams& params) {
  // One left behind inside a closed score popup is gone with it.
  if (live_ && live_->open()) return live_;
  live_ = std::make_shared<reportplayerClass>(params);
  return live_;
}

void reportplayerModule::destroyLive() {
  // The local copy keeps the popup alive through the call, since destroy() makes the module drop
  // its own pointer.
  if (auto popup = live_) popup->destroy();
}

// The reported list is shared, not copied, so an id added by submit() is seen by the caller as
// well. Without one the popup uses a list of its own.
reportplayerClass::reportplayerClass(const ReportParams& params)
    : reportedList_(params.reportedList ? params.reportedList
                                        : std::make_shared<json>(json::array())),
      onReported_(params.onReported) {
  // This rewrites the shared value in place, so the caller's list becomes an array too and the
  // later push_back is valid.
  if (!reportedList_->is_array()) *reportedList_ = json::array();
  const std::string me = ownUid();
  if (params.playerslist && params.playerslist->is_array()) {
    for (const auto& p : *params.playerslist) {
      if (!p.is_object()) continue;
      const std::string uid = idOf(p.value("uid", json()));
      // Players cannot report themselves, so the own entry never reaches a tile.
      if (uid == me) continue;
      json entry = json::object();
      for (const char* key : {"uid", "nametoview", "currentTitle", "trophies", "level", "coins",
                              "currentAvatar", "picture"}) {
        if (p.contains(key)) entry[key] = p[key];
      }
      // Settled once, when the popup is built: a player already in the list gets a tile that
      // cannot be picked.
      entry["isReported"] = listed(*reportedList_, uid);
      playersDetails_.push_back(entry);
    }
  }
  const double W = ed::contentWidth(), H = ed::contentHeight();
  auto g = ed::newGroup(params.group ? ed::Parent(params.group) : ed::Parent(nullptr));
  g->setName("reportplayerClass");
  _group = g;
  backdrop(*g, 0.4);
  auto frame = art(*g, "scoreboard", "scoreboardframe", W / 2, H / 2);
  frame->setHitTestable(true);
  swallow(*frame);
  art(*g, kAtlas, "reporttxtbase", W / 2, H / 2 - 664);
  art(*g, kAtlas, "reporttxt", W / 2, H / 2 - 664);
  art(*g, kAtlas, "pickplayertext", W / 2, H / 2 - 520);
}

void reportplayerClass::playersList() {
  auto g = _group.lock();
  // Existing tiles mean the contents are built, so a repeated call does not draw them twice.
  if (!g || !tiles_.empty()) return;
  const double W = ed::contentWidth(), H = ed::contentHeight();
  const double row1 = H / 2 - 330, row2 = H / 2 - 40;
  // Three places above and two below, with the lower pair centred under the gaps of the upper row:
  // offsets -340, 0, 340 and then -170, 170.
  const std::array<std::pair<double, double>, kSlots> places{{{W / 2 - 340, row1},
                                                              {W / 2, row1},
                                                              {W / 2 + 340, row1},
                                                              {W / 2 - 170, row2},
                                                              {W / 2 + 170, row2}}};
  auto alive = life_.watch();
  // The loop runs over places, not players. Three players fill places 0 to 2 and leave 3 and 4
  // with the empty art; players past the fifth get no tile.
  for (std::size_t k = 0; k < kSlots; ++k) {
    auto [x, y] = places[k];
    if (k >= playersDetails_.size()) {
      art(*g, kAtlas, "reportplayerempty", x, y);
      continue;
    }
    const json& entry = playersDetails_[k];
    Tile tile;
    tile.uid = idOf(entry.value("uid", json()));
    tile.reported = entry.value("isReported", false);
    auto tg = ed::newGroup(g);
    tg->setPosition(x, y);
    tg->setName("tile " + tile.uid);
    tile.group = tg;
    auto base = art(*tg, kAtlas, "unselectedplayer", 0, 0);
    auto sel = art(*tg, kAtlas, "selectedplayer", 0, 0);
    sel->setVisible(false);
    tile.selected = sel;
    art(*tg, "friends", "suggestedframe", 0, -30);
    avatar(tg, entry, 0, -30, 163 * 0.84, 0.45);
    std::string name = entry.contains("nametoview") && entry["nametoview"].is_string()
                           ? entry["nametoview"].get<std::string>()
                           : tile.uid;
    tile.name = label(*tg, name, 40, 0, 95, kGrey);
    // A reported tile gets its mark and no listener. It still goes into tiles_, so indexes stay in
    // step with the places.
    if (tile.reported) {
      art(*tg, kAtlas, "alreadyreported", 0, 0);
    } else {
      // Taken before the push_back below, so it is the index this tile will have.
      const std::size_t index = tiles_.size();
      base->setHitTestable(true);
      // The listener belongs to the display object, which may outlive the popup, so the token is
      // tested before this is used.
      base->addTouchListener([alive, this, index](const engine::input::TouchEvent& e) {
        if (e.phase == "ended" && engine::Liveness::alive(alive)) pick(index);
        return true;
      });
    }
    tiles_.push_back(std::move(tile));
  }

  // Reasons.
  const double reasonsY = H / 2 + 220;
  const std::array<std::pair<const char*, const char*>, 2> reasons{
      {{"abusivedrawingup", "abusivedrawingdown"}, {"abusivemsgup", "abusivemsgdown"}}};
  for (int r = 0; r < 2; ++r) {
    const double x = r == 0 ? W / 2 - 250 : W / 2 + 250;
    // toggle() counts reasons from 1. Reason 1 sets flags_[0], sent as report_drawing, and reason
    // 2 sets flags_[1], sent as report_msg.
    auto toggleBtn = button(*g, kAtlas, reasons[r].first, reasons[r].second, x, reasonsY, "",
                            life_.bind([this, r] { toggle(r + 1); }));
    auto tick = art(*g, kAtlas, "reporttick", x - 130, reasonsY);
    tick->setVisible(false);
    ticks_[static_cast<std::size_t>(r)] = tick;
  }

  // Details box.
  const double boxY = H / 2 + 420;
  art(*g, kAtlas, "moretxtarea", W / 2, boxY);
  ed::TextOptions o;
  o.parent = g;
  o.x = W / 2;
  o.y = boxY;
  o.fontSize = 50;
  o.font = resultsHost().art->fontFile();
  o.color = kWhite;
  auto view = ed::newText(o);
  view->setHitTestable(true);
  detailsBox_ = engine::input::TextField::create(view);
  placeholder_ =
      std::static_pointer_cast<ed::DisplayObject>(label(*g, kPlaceholder, 40, W / 2, boxY, kWhite));
  // The listener is stored in the text field itself, so a strong pointer captured there would keep
  // the field alive for good.
  std::weak_ptr<engine::input::TextField> weakBox = detailsBox_;
  detailsBox_->setListener(life_.bind([this, weakBox](const engine::input::TextFieldEvent& e) {
    if (!open()) return;
    if (e.phase == "began") {
      if (auto p = placeholder_.lock()) p->setVisible(false);
      // A touch anywhere drops the keyboard and still reaches what lies beneath.
      if (auto grp = _group.lock()) {
        // An invisible rectangle over the whole screen catches the next touch, drops the focus and
        // removes itself. Its listener returns false so that the same touch also works on the
        // button or tile below.
        auto area = ed::newRect(grp, ed::contentWidth() / 2, ed::contentHeight() / 2,
                                ed::contentWidth(), ed::contentHeight());
        area->setFillColor(0, 0, 0, 0);
        area->setHitTestable(true);
        area->setName("keyboardDrop");
        std::weak_ptr<ed::Rect> weakArea = area;
        area->addTouchListener([weakBox, weakArea](const engine::input::TouchEvent& t) {
          if (t.phase == "began") {
            if (auto box = weakBox.lock()) box->blur();
            if (auto a = weakArea.lock()) a->removeSelf();
          }
          return false;
        });
      }
    } else if (e.phase == "editing") {
      // details_ stays unset until the field first reports text, and submit() then leaves the
      // message out of the report.
      details_ = e.text;
      if (auto p = placeholder_.lock()) p->setVisible(e.text.empty());
    } else {
      details_ = e.text;
    }
  }));

  // Submit, its greyed cover, and Cancel.
  const double buttonsY = H / 2 + 640;
  submit_ = button(*g, kAtlas, "submitup", "submitdown", W / 2 + 200, buttonsY, "ALL_BUTTON",
                   life_.bind([this] { submit(); }));
  // Created after the submit button and so drawn over it. It takes the touches until
  // updateSubmit() hides it.
  auto cover = art(*g, kAtlas, "submitup", W / 2 + 200, buttonsY);
  cover->setFillColor(0.5, 0.5, 0.5, 1);
  cover->setAlpha(0.9);
  cover->setName("submitCover");
  swallow(*cover);
  submitCover_ = cover;
  cancel_ = button(*g, kAtlas, "cancelup", "canceldown", W / 2 - 200, buttonsY, "CLOSE_BTN",
                   life_.bind([this] {
                     press("gamescene_playerReport_cancel");
                     hide();
                   }));
}

void reportplayerClass::pick(std::size_t index) {
  if (index >= tiles_.size() || tiles_[index].reported) return;
  // All tiles are reset first, which keeps at most one player selected.
  for (auto& t : tiles_) {
    if (auto s = t.selected.lock()) s->setVisible(false);
    if (auto n = t.name.lock()) n->setFillColor(kGrey);
  }
  if (auto s = tiles_[index].selected.lock()) s->setVisible(true);
  if (auto n = tiles_[index].name.lock()) n->setFillColor(kWhite);
  selectedUid_ = tiles_[index].uid;
  updateSubmit();
}

void reportplayerClass::toggle(int reason) {
  if (reason < 1 || reason > 2) return;
  bool& flag = flags_[reason - 1];
  flag = !flag;
  if (auto t = ticks_[static_cast<std::size_t>(reason - 1)].lock()) t->setVisible(flag);
  updateSubmit();
}

void reportplayerClass::updateSubmit() {
  // The cover stays until a player is chosen, even with a reason ticked; pick() comes back here,
  // so either order works. Unticking the last reason brings the cover back.
  if (!selectedUid_) return;
  if (auto c = submitCover_.lock()) c->setVisible(!(flags_[0] || flags_[1]));
}

bool reportplayerClass::submitUsable() const {
  auto c = submitCover_.lock();
  auto s = submit_.lock();
  // The button must show and its cover must not. After submit() both are hidden, so this is false
  // while the report is under way.
  return s && s->isVisible() && c && !c->isVisible();
}

void reportplayerClass::submit() {
  // The conditions are tested again here, so a direct call cannot send a report without a player
  // and a reason.
  if (!selectedUid_ || !(flags_[0] || flags_[1])) return;
  press("gamescene_playerReport_submit");
  auto& h = resultsHost();
  if (_spinnerObj) _spinnerObj();
  double y = ed::contentHeight() / 2;
  // The button's place on screen is read so that the spinner appears at its height.
  if (auto s = submit_.lock()) y = s->localToContent(0, 0).y;
  _spinnerObj = h.spinner->newSpinner({.x = ed::contentWidth() / 2, .y = y});
  // With submit and cancel hidden, neither can be tapped while the reply is awaited.
  if (auto s = submit_.lock()) s->setVisible(false);
  if (auto c = cancel_.lock()) c->setVisible(false);
  if (auto c = submitCover_.lock()) c->setVisible(false);
  json msg = {{"reporter_id", ownUid()},
              {"reported_id", *selectedUid_},
              {"report_drawing", flags_[0]},
              {"report_msg", flags_[1]}};
  if (details_) msg["message"] = *details_;
  // The reply may come after the popup has gone, so what it needs is copied out of the members
  // first.
  auto list = reportedList_;
  auto spinner = _spinnerObj;
  const std::string reported = *selectedUid_;
  auto alive = life_.watch();
  auto onReported = onReported_;
  h.data->userReport(msg, [list, spinner, reported, alive, onReported, this](const json&) {
    // The id is added even when the popup is closed by now, so a later popup given the same list
    // marks this player as reported.
    list->push_back(reported);
    if (spinner) spinner();
    // Closes only what is still open of this popup and its score popup.
    if (!engine::Liveness::alive(alive) || !open()) return;
    // destroy() may free the popup, which is why the captured copy of onReported is called next
    // and not the member.
    destroy();
    if (onReported) onReported();
  });
}

void reportplayerClass::destroy() {
  auto g = _group.lock();
  // A second call finds the group gone and does nothing.
  if (!g) return;
  if (detailsBox_) detailsBox_->blur();
  g->removeSelf();
  _group.reset();
  selectedUid_.reset();
  // Holds the popup until this function returns; clear() lets go of the module's pointer, which
  // may be the last one.
  auto self = reportplayerModule::get().getInstance();
  reportplayerModule::get().clear(this);
}

}  // namespace client
